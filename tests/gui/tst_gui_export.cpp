// The export button's path: a fresh workbook each time, handed to the desktop, or saved
// elsewhere when nothing can open it; errors reach the error report and leave no file.

#include "common/RecordingReporter.h"
#include "gui/GuiExport.h"
#include "report/ResultGrid.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Hashes the whole file with SHA-256, or returns an empty array when the file cannot be opened; a
// real digest is 32 bytes, so a missing file never matches a hash taken from one that existed.
QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A file counts as a workbook when its first two bytes are "PK", the signature of the ZIP
// container an .xlsx is stored in; a file that is missing, empty or one byte long fails.
bool isWorkbook(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(2) == "PK";
}
} // namespace

// Every slot runs between init and cleanup. Together they give each test a new temporary export
// folder, an opener that only records paths, and a save dialog that must not appear, so no test
// sees another's files or hooks.
class TestGuiExport : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void eachExportIsANewFileOpenedByTheDesktop();
    void withoutOpenerTheUserCanSaveAs_data();
    void withoutOpenerTheUserCanSaveAs();
    void errorsAreReportedAndLeaveNoFile_data();
    void errorsAreReportedAndLeaveNoFile();
    void theWorkbookEndsUpOpenedOrSaved_data();
    void theWorkbookEndsUpOpenedOrSaved();
    void suggestedNameIsTheCaptionAndPeriod_data();
    void suggestedNameIsTheCaptionAndPeriod();
    void exportsAreKeptUnderNamesOfTheirOwn_data();
    void exportsAreKeptUnderNamesOfTheirOwn();
    void exportFolderIsInTheDocuments_data();
    void exportFolderIsInTheDocuments();
    void theProgramsStartRemovesNoExport();

private:
    // Created in init and deleted in cleanup; deleting it removes the temporary folder with every
    // workbook written into it.
    QTemporaryDir* m_dir = nullptr;
    // Paths handed to the recording opener, in the order the exports made them.
    QStringList m_opened;
    // Kept across tests; init rewrites its name and the cells that tests change, so a change made
    // in one test is undone before the next.
    ResultGrid m_grid{3, 5};
};

// The default chooser calls qFatal, which aborts the whole run rather than failing one check, so
// any test that expects the dialog installs its own chooser first.
void TestGuiExport::init() {
    m_dir = new QTemporaryDir;
    m_opened.clear();
    // The folder is created right after it is set because the export does not create a folder set
    // this way: the "export folder missing" row shows that a missing one is an error.
    SetExportFolder(m_dir->filePath(QStringLiteral("exports")));
    QDir().mkpath(m_dir->filePath(QStringLiteral("exports")));
    // Returning true stands for the desktop having taken the file, so the export must not offer
    // the save dialog afterwards.
    SetWorkbookOpener([this](const QString& path) {
        m_opened.append(path);
        return true;
    });
    SetSaveAsChooser([](QWidget*, const QString&) -> QString {
        qFatal("the save dialog must not be shown");
        return {};
    });
    // "sg" is also the suggested file name when no base name is passed, as the last row of
    // suggestedNameIsTheCaptionAndPeriod_data expects.
    m_grid.setName(QStringLiteral("sg"));
    m_grid.setCell(0, 0, QStringLiteral("序号"));
    m_grid.setCell(1, 1, QStringLiteral("9787111111111"));
}

// Empty hooks and an empty folder bring back the desktop's own opener and the default export
// folder, as exportFolderIsInTheDocuments relies on, before the next test's init installs its own.
void TestGuiExport::cleanup() {
    SetWorkbookOpener({});
    SetSaveAsChooser({});
    SetExportFolder({});
    delete m_dir;
}

// Both exports of the same grid must reach the opener in order and as two different .xlsx files in
// the export folder. Changing a cell between them must leave the first file unchanged byte for
// byte.
void TestGuiExport::eachExportIsANewFileOpenedByTheDesktop() {
    RecordingReporter rec;
    const QString first = ExportGridsToExcel({&m_grid}, nullptr);
    QVERIFY(isWorkbook(first));
    const QByteArray firstHash = fileHash(first);
    m_grid.setCell(1, 1, QStringLiteral("changed"));
    const QString second = ExportGridsToExcel({&m_grid}, nullptr);
    QVERIFY(isWorkbook(second));
    QVERIFY(first != second);
    QCOMPARE(m_opened, (QStringList{first, second}));
    QCOMPARE(fileHash(first), firstHash); // the first export is left as it was
    // The changed cell must change the second file's contents, which also shows it is not a copy
    // of the first.
    QVERIFY(fileHash(second) != firstHash);
    QVERIFY(first.endsWith(QStringLiteral(".xlsx")));
    QCOMPARE(QFileInfo(first).absolutePath(), QDir(m_dir->filePath("exports")).absolutePath());
    // An export the desktop opened gives the user no message at all, neither an error nor an info.
    QVERIFY(rec.errors.isEmpty());
    QVERIFY(rec.infos.isEmpty());
}

// choose is whether the user accepts the dialog with the target path; targetExists puts a file at
// that path first.
void TestGuiExport::withoutOpenerTheUserCanSaveAs_data() {
    QTest::addColumn<bool>("choose");
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("saved to a new file") << true << false;
    QTest::newRow("replaces a file the user picked") << true << true;
    QTest::newRow("declined: the user is told where it is") << false << false;
}

// The opener fails every time, so the save dialog is offered with a name ending in sg.xlsx.
// Accepting moves the workbook to the chosen path, and declining leaves it in the export folder.
// In both cases one info names where it is, in native separators.
void TestGuiExport::withoutOpenerTheUserCanSaveAs() {
    QFETCH(bool, choose);
    QFETCH(bool, targetExists);
    RecordingReporter rec;
    const QString target = m_dir->filePath(QStringLiteral("mine.xlsx"));
    // The old file holds "old", which isWorkbook rejects, so a passing check below shows the
    // chosen file was replaced.
    if (targetExists) {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    QString suggested;
    SetWorkbookOpener([](const QString&) { return false; });
    SetSaveAsChooser([&](QWidget*, const QString& s) {
        suggested = s;
        // An empty path means the user declined the dialog.
        return choose ? target : QString();
    });
    const QString written = ExportGridsToExcel({&m_grid}, nullptr);
    QVERIFY(isWorkbook(written));
    QVERIFY(suggested.endsWith(QStringLiteral("sg.xlsx")));
    QVERIFY(rec.errors.isEmpty());
    QCOMPARE(rec.infos.size(), 1); // where the workbook is
    // The info starts with this fixed prefix and a bar; only the text after it is expected to name
    // the path.
    QVERIFY(rec.infos[0].startsWith(QStringLiteral("温馨提示|")));
    QVERIFY(rec.infos[0].contains(QDir::toNativeSeparators(written)));
    if (choose) {
        QCOMPARE(written, target);
        // Saved elsewhere: the copy in the export folder is gone.
        QVERIFY(QDir(m_dir->filePath("exports")).isEmpty());
    } else {
        QCOMPARE(QFileInfo(written).absolutePath(),
                 QDir(m_dir->filePath("exports")).absolutePath());
    }
}

// Two failures: a grid name with brackets is refused as a sheet name, and the export folder is set
// to one that was never created.
void TestGuiExport::errorsAreReportedAndLeaveNoFile_data() {
    QTest::addColumn<QString>("gridName");
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("sheet name not allowed") << "a[1]" << true;
    QTest::newRow("export folder missing") << "sg" << false;
}

// Either failure must return an empty path and report exactly one error. The opener must not be
// called, and init's export folder must stay empty, so no partly written workbook remains there.
void TestGuiExport::errorsAreReportedAndLeaveNoFile() {
    QFETCH(QString, gridName);
    QFETCH(bool, folderExists);
    RecordingReporter rec;
    // This folder under the temporary directory is never created, and the export must not create
    // it.
    if (!folderExists)
        SetExportFolder(m_dir->filePath(QStringLiteral("missing")));
    m_grid.setName(gridName);
    QCOMPARE(ExportGridsToExcel({&m_grid}, nullptr), QString());
    QCOMPARE(rec.errors.size(), 1);
    QVERIFY(m_opened.isEmpty());
    QVERIFY(QDir(m_dir->filePath("exports")).isEmpty());
}

// The desktop's own opener, with stand-ins for xdg-mime and xdg-open on the PATH: an .xlsx is
// trusted to open only when an installed application is associated with the type and the
// opener does not report a failure; otherwise the user saves it.
void TestGuiExport::theWorkbookEndsUpOpenedOrSaved_data() {
    // In the data rows, opened is true only in the last row. There the association names
    // calc.desktop, which exists under share/applications, and xdg-open exits with 0. gone.desktop
    // has no file, so it counts as no application.
    QTest::addColumn<bool>("tools");          // xdg-mime and xdg-open are installed
    QTest::addColumn<QString>("association"); // what xdg-mime names for .xlsx
    QTest::addColumn<int>("openerExit");      // xdg-open's exit status
    QTest::addColumn<bool>("opened");
    QTest::newRow("no opener at all") << false << "" << 0 << false;
    QTest::newRow("no application for .xlsx") << true << "" << 0 << false;
    QTest::newRow("associated application not installed") << true << "gone.desktop" << 0 << false;
    QTest::newRow("opener fails") << true << "calc.desktop" << 3 << false;
    QTest::newRow("opener works") << true << "calc.desktop" << 0 << true;
}

// A desktop is built in the temporary folder: a calc.desktop entry, an xdg-mime script that prints
// the row's association, and an xdg-open script that appends its argument to opened.txt and exits
// with the row's status. Then the export runs with the desktop's own opener.
void TestGuiExport::theWorkbookEndsUpOpenedOrSaved() {
    QFETCH(bool, tools);
    QFETCH(QString, association);
    QFETCH(int, openerExit);
    QFETCH(bool, opened);

    const QDir dir(m_dir->path());
    const QString bin = dir.filePath(QStringLiteral("bin"));
    const QString openedList = dir.filePath(QStringLiteral("opened.txt"));
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("share/applications"))));
    QFile desktop(dir.filePath(QStringLiteral("share/applications/calc.desktop")));
    QVERIFY(desktop.open(QIODevice::WriteOnly));
    // The entry's command is true, which ignores the file, so nothing real is started even when
    // the workbook is handed over.
    desktop.write("[Desktop Entry]\nType=Application\nName=Calc\nExec=true %f\n");
    desktop.close();
    // Writes a /bin/sh script into bin and adds the owner's execute bit, so a PATH lookup can run
    // it.
    auto script = [&](const QString& name, const QByteArray& body) {
        QFile f(QDir(bin).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    };
    if (tools) {
        // The script ignores its arguments and prints the association; an empty association prints
        // an empty line.
        script(QStringLiteral("xdg-mime"), "echo '" + association.toUtf8() + "'\n");
        // opened.txt exists only once xdg-open has been called, so whether it opens tells whether
        // the workbook was handed over.
        script(QStringLiteral("xdg-open"), "echo \"$1\" >> '" + QFile::encodeName(openedList) +
                                               "'\nexit " + QByteArray::number(openerExit) + "\n");
    }
    // The values are saved so they can be restored right after the export, before any check can
    // return early and leave the process with PATH and the data folders pointing into a deleted
    // directory.
    const QByteArray oldPath = qgetenv("PATH");
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
    // bin comes first so the scripts are found before any xdg tools installed in /usr/bin or /bin.
    qputenv("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
    // Desktop entries are found only under share; XDG_DATA_DIRS names a folder that does not
    // exist, so applications installed on the machine cannot satisfy the association.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("share"))));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("none"))));
    // With no scripts written, bin is empty, so no xdg tool can be found anywhere.
    if (!tools) // only the stand-ins' folder may hold the tools
        qputenv("PATH", QFile::encodeName(bin));

    RecordingReporter rec;
    // This also replaces init's recording opener, so m_opened stays empty and opened.txt is the
    // only record of a handover.
    SetWorkbookOpener({}); // the desktop's own
    const QString target = dir.filePath(QStringLiteral("saved.xlsx"));
    int asked = 0;
    // The chooser counts its calls and always picks target, so every unopened workbook ends up at
    // saved.xlsx.
    SetSaveAsChooser([&](QWidget*, const QString&) {
        ++asked;
        return target;
    });
    const QString path = ExportGridsToExcel({&m_grid}, nullptr);
    qputenv("PATH", oldPath);
    qputenv("XDG_DATA_HOME", oldHome);
    qputenv("XDG_DATA_DIRS", oldDirs);

    QVERIFY(rec.errors.isEmpty());
    QVERIFY(isWorkbook(path)); // never lost
    QFile list(openedList);
    // handedOver is true only if the xdg-open script ran.
    const bool handedOver = list.open(QIODevice::ReadOnly);
    if (opened) {
        QCOMPARE(asked, 0);
        QCOMPARE(QString::fromLocal8Bit(list.readAll()).trimmed(), path);
        QVERIFY(rec.infos.isEmpty());
    } else {
        QCOMPARE(asked, 1);
        // For example, in the "opener fails" row calc.desktop is installed, so xdg-open runs and
        // exits with 3: handedOver is true, asked is 1 and the workbook is at saved.xlsx.
        QCOMPARE(path, target);
        QCOMPARE(rec.infos.size(), 1);
        QVERIFY(rec.infos[0].contains(QDir::toNativeSeparators(target)));
        // The opener is not even tried without an installed application for the type.
        QCOMPARE(handedOver, openerExit != 0);
    }
}

// Worked example for the third row: in "../a/b:c" the first dot, both slashes and the colon each
// become '_' while the second dot stays, giving "_._a_b_c.xlsx". The last row shows that an empty
// base name falls back to the grid's name.
void TestGuiExport::suggestedNameIsTheCaptionAndPeriod_data() {
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("caption and period") << "按借还日期分类_2026-11-13至2026-12-13"
                                        << "按借还日期分类_2026-11-13至2026-12-13.xlsx";
    QTest::newRow("caption with brackets") << "借阅数量分布(未还图书)"
                                           << "借阅数量分布(未还图书).xlsx";
    QTest::newRow("no path through the name") << "../a/b:c"
                                              << "_._a_b_c.xlsx";
    QTest::newRow("no name: the grid's") << ""
                                         << "sg.xlsx";
}

// The chooser declines, so the workbook stays in the export folder; only the file name of the
// suggestion is compared, not the folder in front of it.
void TestGuiExport::suggestedNameIsTheCaptionAndPeriod() {
    QFETCH(QString, baseName);
    QFETCH(QString, fileName);
    RecordingReporter rec;
    QString suggested;
    SetWorkbookOpener([](const QString&) { return false; });
    SetSaveAsChooser([&](QWidget*, const QString& s) {
        suggested = s;
        return QString();
    });
    ExportGridsToExcel({&m_grid}, nullptr, baseName);
    QCOMPARE(QFileInfo(suggested).fileName(), fileName);
}

// The export folder is the user's: a workbook is written under a name no file has, so that an
// export the user saved in place, or a file another copy of the program has just made, is never
// written over; nothing in the folder is ever removed.
void TestGuiExport::exportsAreKeptUnderNamesOfTheirOwn_data() {
    QTest::addColumn<QStringList>("before"); // files in the export folder before the export
    QTest::addColumn<QString>("written");    // the export's file name
    QTest::newRow("empty folder") << QStringList{} << "按月份.xlsx";
    QTest::newRow("an export saved in place by the user")
        << QStringList{"按月份.xlsx"} << "按月份 (2).xlsx";
    QTest::newRow("another copy of the program's exports")
        << QStringList{"按月份.xlsx", "按月份 (2).xlsx", "按月份 (3).xlsx"} << "按月份 (4).xlsx";
    // Numbering starts at " (2)", and the plain name is used whenever it is free, even when
    // numbered files exist. Files with another base name or another suffix never count as taken.
    QTest::newRow("a gap is used") << QStringList{"按月份 (2).xlsx"} << "按月份.xlsx";
    QTest::newRow("other reports' files")
        << QStringList{"按年份.xlsx", "按月份.csv"} << "按月份.xlsx";
}

// Each file placed beforehand holds its own name as content, so any file written over shows up as
// a content mismatch. One more file than before shows that exactly one was added and none was
// removed.
void TestGuiExport::exportsAreKeptUnderNamesOfTheirOwn() {
    QFETCH(QStringList, before);
    QFETCH(QString, written);
    RecordingReporter rec;
    const QDir folder(m_dir->filePath(QStringLiteral("exports")));
    for (const QString& name : before) {
        QFile f(folder.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(name.toUtf8()); // the user's own content
    }
    const QString path = ExportGridsToExcel({&m_grid}, nullptr, QStringLiteral("按月份"));
    QCOMPARE(path, folder.filePath(written));
    QVERIFY(isWorkbook(path));
    QCOMPARE(m_opened, QStringList{path});
    for (const QString& name : before) {
        QFile f(folder.filePath(name));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(name));
        QCOMPARE(f.readAll(), name.toUtf8());
    }
    QCOMPARE(folder.entryList(QDir::Files).size(), before.size() + 1);
    QVERIFY(rec.errors.isEmpty());
}

// Without a folder set by a test, exports go to "统计助手导出" in the desktop's documents folder
// (XDG_DOCUMENTS_DIR), or in the home folder when there is no documents folder.
void TestGuiExport::exportFolderIsInTheDocuments_data() {
    QTest::addColumn<QString>("documents"); // XDG_DOCUMENTS_DIR relative to HOME; "" for none
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("folder"); // relative to HOME
    QTest::newRow("documents folder named by the desktop") << "文档" << true << "文档/统计助手导出";
    QTest::newRow("the default documents folder") << "" << true << "Documents/统计助手导出";
    QTest::newRow("no documents folder") << "文档" << false << "统计助手导出";
}

// HOME and XDG_CONFIG_HOME are moved into the temporary folder, and user-dirs.dirs names the
// documents folder. In the "no documents folder" row that folder is named but never created, so
// the home folder is used instead. Neither row creates the export folder, so the export must
// create the default folder itself.
void TestGuiExport::exportFolderIsInTheDocuments() {
    QFETCH(QString, documents);
    QFETCH(bool, exists);
    QFETCH(QString, folder);
    const QDir home(m_dir->filePath(QStringLiteral("home")));
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral(".config"))));
    if (!documents.isEmpty()) {
        QFile dirs(home.filePath(QStringLiteral(".config/user-dirs.dirs")));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/" + documents.toUtf8() + "\"\n");
    }
    if (exists)
        QVERIFY(home.mkpath(documents.isEmpty() ? QStringLiteral("Documents") : documents));
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    // The guard restores the variables on every way out of the test, including a failed check.
    // XDG_CONFIG_HOME is unset again, not set to empty, when it had no value before.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    });

    // The folder is checked directly and again through a real export once SetExportFolder({}) has
    // dropped init's folder.
    QCOMPARE(DefaultExportFolder(), home.filePath(folder));
    RecordingReporter rec;
    SetExportFolder({});
    const QString path = ExportGridsToExcel({&m_grid}, nullptr, QStringLiteral("欠款查询"));
    QCOMPARE(path, home.filePath(folder + QStringLiteral("/欠款查询.xlsx")));
    QVERIFY(isWorkbook(path));
    QVERIFY(rec.errors.isEmpty());
}

// A restart: the program, started while exports of earlier sessions lie in the export folder
// (and in the cache folder older versions used), opens its main window and removes none.
void TestGuiExport::theProgramsStartRemovesNoExport() {
    // Files are placed in both folders of a temporary home, and the program is started with that
    // home, offscreen. The test waits until its log shows the main window's title, kills it, and
    // then requires every file to still exist.
    const QDir home(m_dir->filePath(QStringLiteral("home")));
    const QStringList kept{QStringLiteral("Documents/统计助手导出/欠款查询.xlsx"),
                           QStringLiteral("Documents/统计助手导出/sg (2).xlsx"),
                           QStringLiteral(".cache/tambrix-stats/exports/sg-Ab12Cd.xlsx")};
    for (const QString& name : kept) {
        QVERIFY(QDir().mkpath(QFileInfo(home.filePath(name)).path()));
        QFile f(home.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("saved by the user");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    // The offscreen platform lets the program show its window with no display attached.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The accessibility cache names the main window when it is shown: the start is over.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.accessibility.cache=true"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    // The program under test, at the path the TAMBRIX_BIN macro holds, started with no arguments.
    program.start(QStringLiteral(TAMBRIX_BIN), QStringList());
    QVERIFY(program.waitForStarted());
    QByteArray log;
    const QByteArray shown = QStringLiteral("统计助手 V").toUtf8();
    // The wait ends at the title, when the program exits, or after about 60 seconds: 600 waits of
    // at most 100 ms each.
    for (int i = 0; i < 600 && !log.contains(shown) && program.state() == QProcess::Running; ++i) {
        program.waitForReadyRead(100);
        log += program.readAll();
    }
    // Killing is enough, since only the start matters; waitForFinished reaps the process before
    // the checks run.
    program.kill();
    program.waitForFinished();
    // On failure the last 500 bytes of the program's output are shown.
    QVERIFY2(log.contains(shown), log.right(500).constData());
    for (const QString& name : kept)
        QVERIFY2(QFile::exists(home.filePath(name)), qPrintable(name));
}

QTEST_MAIN(TestGuiExport)
#include "tst_gui_export.moc"
