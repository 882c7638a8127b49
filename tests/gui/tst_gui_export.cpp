// The export button's path: a fresh workbook each time, handed to the desktop, or saved
// elsewhere when nothing can open it; errors reach the error report and leave no file.

#include "common/RecordingReporter.h"
#include "gui/GuiExport.h"
#include "report/ResultGrid.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

bool isWorkbook(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(2) == "PK";
}
} // namespace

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

private:
    QTemporaryDir* m_dir = nullptr;
    QStringList m_opened;
    ResultGrid m_grid{3, 5};
};

void TestGuiExport::init() {
    m_dir = new QTemporaryDir;
    m_opened.clear();
    SetExportFolder(m_dir->filePath(QStringLiteral("exports")));
    QDir().mkpath(m_dir->filePath(QStringLiteral("exports")));
    SetWorkbookOpener([this](const QString& path) {
        m_opened.append(path);
        return true;
    });
    SetSaveAsChooser([](QWidget*, const QString&) -> QString {
        qFatal("the save dialog must not be shown");
        return {};
    });
    m_grid.setName(QStringLiteral("sg"));
    m_grid.setCell(0, 0, QStringLiteral("序号"));
    m_grid.setCell(1, 1, QStringLiteral("9787111111111"));
}

void TestGuiExport::cleanup() {
    SetWorkbookOpener({});
    SetSaveAsChooser({});
    SetExportFolder({});
    delete m_dir;
}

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
    QVERIFY(fileHash(second) != firstHash);
    QVERIFY(first.endsWith(QStringLiteral(".xlsx")));
    QCOMPARE(QFileInfo(first).absolutePath(), QDir(m_dir->filePath("exports")).absolutePath());
    QVERIFY(rec.errors.isEmpty());
    QVERIFY(rec.infos.isEmpty());
}

void TestGuiExport::withoutOpenerTheUserCanSaveAs_data() {
    QTest::addColumn<bool>("choose");
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("saved to a new file") << true << false;
    QTest::newRow("replaces a file the user picked") << true << true;
    QTest::newRow("declined: the user is told where it is") << false << false;
}

void TestGuiExport::withoutOpenerTheUserCanSaveAs() {
    QFETCH(bool, choose);
    QFETCH(bool, targetExists);
    RecordingReporter rec;
    const QString target = m_dir->filePath(QStringLiteral("mine.xlsx"));
    if (targetExists) {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    QString suggested;
    SetWorkbookOpener([](const QString&) { return false; });
    SetSaveAsChooser([&](QWidget*, const QString& s) {
        suggested = s;
        return choose ? target : QString();
    });
    const QString written = ExportGridsToExcel({&m_grid}, nullptr);
    QVERIFY(isWorkbook(written));
    QVERIFY(suggested.endsWith(QStringLiteral("sg.xlsx")));
    QVERIFY(rec.errors.isEmpty());
    if (choose) {
        QCOMPARE(fileHash(target), fileHash(written));
        QVERIFY(rec.infos.isEmpty());
    } else {
        QCOMPARE(rec.infos.size(), 1);
        QVERIFY(rec.infos[0].contains(QDir::toNativeSeparators(written)));
    }
}

void TestGuiExport::errorsAreReportedAndLeaveNoFile_data() {
    QTest::addColumn<QString>("gridName");
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("sheet name not allowed") << "a[1]" << true;
    QTest::newRow("export folder missing") << "sg" << false;
}

void TestGuiExport::errorsAreReportedAndLeaveNoFile() {
    QFETCH(QString, gridName);
    QFETCH(bool, folderExists);
    RecordingReporter rec;
    if (!folderExists)
        SetExportFolder(m_dir->filePath(QStringLiteral("missing")));
    m_grid.setName(gridName);
    QCOMPARE(ExportGridsToExcel({&m_grid}, nullptr), QString());
    QCOMPARE(rec.errors.size(), 1);
    QVERIFY(m_opened.isEmpty());
    QVERIFY(QDir(m_dir->filePath("exports")).isEmpty());
}

QTEST_MAIN(TestGuiExport)
#include "tst_gui_export.moc"
