#include "gui/GuiExport.h"

#include "core/Errors.h"
#include "core/Reporter.h"
#include "gui/GuiDesktopOpen.h"
#include "gui/GuiSaveDialog.h"
#include "report/ReportDocument.h"
#include "report/ResultGrid.h"
#include "report/Workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <exception>

namespace {

WorkbookOpener g_opener;
SaveAsChooser g_chooser;
QString g_folder;

const QString kXlsxType =
    QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");

bool openWithDesktop(const QString& path) {
    if (g_opener)
        return g_opener(path);
    return OpenWithDesktopApplication(path);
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
    part.chop(1);
    return part;
}

// The base name as a file name: characters that no file name may hold become '_'.
QString fileNameOf(const QString& baseName, const QList<const ResultGrid*>& grids) {
    QString name = baseName.trimmed();
    for (QChar& ch : name)
        if (ch.unicode() < 32 || QStringLiteral("\\/:*?\"<>|").contains(ch))
            ch = QLatin1Char('_');
    if (name.startsWith(QLatin1Char('.'))) // no hidden file, no "." or ".."
        name[0] = QLatin1Char('_');
    if (name.isEmpty())
        name = namePart(grids);
    return name.isEmpty() ? QStringLiteral("export") : name;
}

QString exportFolder() {
    return g_folder.isEmpty() ? DefaultExportFolder() : g_folder;
}

constexpr int kMaxNameTries = 10000; // "name (2).xlsx" ... "name (10000).xlsx"

// Claims a name in the export folder that no file has: name.xlsx, else "name (2).xlsx" and so
// on. The empty file is created exclusively (owner-only on POSIX), so that two copies of the
// program never claim the same name; the workbook then replaces it. Returns its path.
QString freshWorkbookPath(const QString& name) {
    const QString folder = exportFolder();
    if (g_folder.isEmpty())
        QDir().mkpath(folder);
    const QDir dir(folder);
    QString error;
    for (int n = 1; n <= kMaxNameTries; ++n) {
        const QString path = dir.filePath(n == 1 ? name + QStringLiteral(".xlsx")
                                                 : QStringLiteral("%1 (%2).xlsx").arg(name).arg(n));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return path;
        error = file.errorString();
        const QFileInfo taken(path);
        if (!taken.exists() && !taken.isSymLink()) // not a name that is taken: the folder is
            break;                                 // the trouble
    }
    throw EWorkbookError(
        QStringLiteral("无法在 %1 中建立文件：%2").arg(QDir::toNativeSeparators(folder), error));
}

// Copies the workbook to the chosen path; the target is replaced only once the copy is whole.
void copyWorkbook(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw EWorkbookError(QStringLiteral("无法读取 %1：%2")
                                 .arg(QDir::toNativeSeparators(from), in.errorString()));
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        throw EWorkbookError(
            QStringLiteral("无法写入 %1：%2").arg(QDir::toNativeSeparators(to), out.errorString()));
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            break;
    }
    if (in.error() != QFile::NoError || !out.commit())
        throw EWorkbookError(
            QStringLiteral("无法写入 %1：%2").arg(QDir::toNativeSeparators(to), out.errorString()));
}

// Offers "另存为"; returns where the workbook ends up.
QString offerSaveAs(const QString& path, const QString& name, QWidget* parent) {
    const QString suggested = QDir(DocumentsFolder()).filePath(name + QStringLiteral(".xlsx"));
    const QString target = chooseSaveAs(parent, suggested);
    if (target.isEmpty()) {
        Reporter().infoBox(QStringLiteral("温馨提示"),
                           QStringLiteral("没有程序可以打开导出的工作簿，也没有另存。"
                                          "它保存在：\n") +
                               QDir::toNativeSeparators(path));
        return path;
    }
    if (QFileInfo(target).absoluteFilePath() != QFileInfo(path).absoluteFilePath()) {
        copyWorkbook(path, target);
        QFile::remove(path);
    }
    Reporter().infoBox(QStringLiteral("温馨提示"),
                       QStringLiteral("工作簿已保存到：\n") + QDir::toNativeSeparators(target));
    return target;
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

bool OpenWithDesktopApplication(const QString& path) {
    return OpenWithDesktop(path, kXlsxType);
}

QString DefaultExportFolder() {
    return QDir(DocumentsFolder()).filePath(QStringLiteral("统计助手导出"));
}

namespace {
// Writes a new workbook into the export folder and hands it on: opened by the desktop, or saved
// where the user says. Returns where the workbook ends up.
QString exportWorkbook(const QList<const ResultGrid*>& grids, const QString& baseName,
                       const std::function<void(const QString&)>& write, QWidget* parent) {
    QString path;
    try {
        const QString name = fileNameOf(baseName, grids);
        path = freshWorkbookPath(name);
        try {
            write(path);
        } catch (...) {
            QFile::remove(path);
            path.clear();
            throw;
        }
        if (!openWithDesktop(path))
            path = offerSaveAs(path, name, parent);
    } catch (const ETambrixError& e) {
        ReportUnhandledError(e.message());
    } catch (const std::exception& e) {
        ReportUnhandledError(QString::fromLocal8Bit(e.what()));
    }
    return path;
}
} // namespace

QString ExportGridsToExcel(const QList<const ResultGrid*>& grids, QWidget* parent,
                           const QString& baseName) {
    return exportWorkbook(
        grids, baseName, [&grids](const QString& path) { WriteGridsToWorkbook(grids, path); },
        parent);
}

QString ExportReportToExcel(const ReportDocument& document, QWidget* parent,
                            const QString& baseName) {
    return exportWorkbook(
        {document.grid}, baseName,
        [&document](const QString& path) { WriteReportWorkbook({document}, path); }, parent);
}
