#pragma once
// Saving a file the user keeps (a PDF, the statistics pack): the dialog starts in the documents
// folder, where the user looks for such files, whatever folder the program was started from.

#include <QString>

class QWidget;

// Where the user's own files go: the desktop's documents folder (XDG_DOCUMENTS_DIR, by default
// ~/Documents) when it exists, else the home folder. Save dialogs and the export folder start
// here.
QString DocumentsFolder();

// The save dialog with the file name suggested in the documents folder; the path chosen, or
// empty text when the user declines.
QString ChooseSavePath(QWidget* parent, const QString& caption, const QString& fileName,
                       const QString& filter);
