#pragma once
// Saving a file the user keeps (a PDF, the statistics pack): the dialog starts in the documents
// folder, where the user looks for such files, whatever folder the program was started from.

#include <QString>

class QWidget;

// The documents folder (QStandardPaths), or the home folder where there is none.
QString DocumentsFolder();

// The save dialog with the file name suggested in the documents folder; the path chosen, or
// empty text when the user declines.
QString ChooseSavePath(QWidget* parent, const QString& caption, const QString& fileName,
                       const QString& filter);
