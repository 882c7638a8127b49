/*
 * Points save dialogs at the documents folder, or the home folder when that location is empty or
 * absent on disk.
 */
#include "gui/GuiSaveDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

QString DocumentsFolder() {
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !docs.isEmpty() && QDir(docs).exists() ? docs : QDir::homePath();
}

QString ChooseSavePath(QWidget* parent, const QString& caption, const QString& fileName,
                       const QString& filter) {
    // Joining the folder and the bare name preselects both the folder and the name in the dialog.
    return QFileDialog::getSaveFileName(parent, caption, QDir(DocumentsFolder()).filePath(fileName),
                                        filter);
}
