#include "gui/GuiExport.h"

#include "core/Errors.h"
#include "core/Reporter.h"
#include "report/ReportDocument.h"
#include "report/ResultGrid.h"
#include "report/Workbook.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include <exception>

namespace {

WorkbookOpener g_opener;
SaveAsChooser g_chooser;
QString g_folder;

bool openWithDesktop(const QString& path) {
    if (g_opener)
        return g_opener(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString chooseSaveAs(QWidget* parent, const QString& suggested) {
    if (g_chooser)
        return g_chooser(parent, suggested);
    return QFileDialog::getSaveFileName(parent, QStringLiteral("另存为"), suggested,
                                        QStringLiteral("Excel 2007(*.xlsx)"));
}

// A part of a file name made of the grid names: letters, digits, '-' and '_' only.
QString namePart(const QList<const ResultGrid*>& grids) {
    QString part;
    for (const ResultGrid* g : grids) {
        for (QChar ch : g->name())
            if (ch.isLetterOrNumber() && ch.unicode() < 128)
                part += ch;
        part += QLatin1Char('-');
    }
    return part;
}

// Creates an empty file under a fresh name (owner-only on POSIX) and returns its path.
QString freshWorkbookPath(const QList<const ResultGrid*>& grids) {
    const QString folder = g_folder.isEmpty() ? QDir::tempPath() : g_folder;
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral("tambrix-") + namePart(grids) +
                                              QStringLiteral("XXXXXX.xlsx")));
    file.setAutoRemove(false);
    if (!file.open())
        throw EWorkbookError(QStringLiteral("Cannot create a file in %1: %2")
                                 .arg(QDir::toNativeSeparators(folder), file.errorString()));
    const QString path = file.fileName();
    file.close();
    return path;
}

// Copies the workbook to the chosen path; the target is replaced only once the copy is whole.
void copyWorkbook(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw EWorkbookError(QStringLiteral("Cannot read %1: %2")
                                 .arg(QDir::toNativeSeparators(from), in.errorString()));
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        throw EWorkbookError(QStringLiteral("Cannot write %1: %2")
                                 .arg(QDir::toNativeSeparators(to), out.errorString()));
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            break;
    }
    if (in.error() != QFile::NoError || !out.commit())
        throw EWorkbookError(QStringLiteral("Cannot write %1: %2")
                                 .arg(QDir::toNativeSeparators(to), out.errorString()));
}

void offerSaveAs(const QString& path, const QList<const ResultGrid*>& grids, QWidget* parent) {
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString baseName = namePart(grids);
    baseName.chop(1);
    if (baseName.isEmpty())
        baseName = QStringLiteral("export");
    const QString suggested =
        QDir(docs.isEmpty() ? QDir::homePath() : docs).filePath(baseName + QStringLiteral(".xlsx"));
    const QString target = chooseSaveAs(parent, suggested);
    if (target.isEmpty()) {
        Reporter().infoBox(QStringLiteral("温馨提示"),
                           QStringLiteral("没有程序可以打开导出的工作簿，它保存在：\n") +
                               QDir::toNativeSeparators(path));
        return;
    }
    if (QFileInfo(target).absoluteFilePath() != QFileInfo(path).absoluteFilePath())
        copyWorkbook(path, target);
}

} // namespace

void SetWorkbookOpener(WorkbookOpener opener) {
    g_opener = std::move(opener);
}

void SetSaveAsChooser(SaveAsChooser chooser) {
    g_chooser = std::move(chooser);
}

void SetExportFolder(const QString& folder) {
    g_folder = folder;
}

namespace {
QString exportWorkbook(const QList<const ResultGrid*>& grids,
                       const std::function<void(const QString&)>& write, QWidget* parent) {
    QString path;
    try {
        path = freshWorkbookPath(grids);
        try {
            write(path);
        } catch (...) {
            QFile::remove(path);
            path.clear();
            throw;
        }
        if (!openWithDesktop(path))
            offerSaveAs(path, grids, parent);
    } catch (const ETambrixError& e) {
        ReportUnhandledError(e.message());
    } catch (const std::exception& e) {
        ReportUnhandledError(QString::fromLocal8Bit(e.what()));
    }
    return path;
}
} // namespace

QString ExportGridsToExcel(const QList<const ResultGrid*>& grids, QWidget* parent) {
    return exportWorkbook(
        grids, [&grids](const QString& path) { WriteGridsToWorkbook(grids, path); }, parent);
}

QString ExportReportToExcel(const ReportDocument& document, QWidget* parent) {
    return exportWorkbook(
        {document.grid},
        [&document](const QString& path) { WriteReportWorkbook({document}, path); }, parent);
}
