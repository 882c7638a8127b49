// The two batch windows opened from the report tree and driven with workbooks: their shape,
// the import and the run with grid and counters, the stop button, closing during a run,
// errors, the export.

#include "GuiTestBase.h"

#include "batch/GuiBatchWindow.h"
#include "common/DemoFixture.h"
#include "gui/GuiExport.h"
#include "gui/GuiGridView.h"
#include "report/ResultGrid.h"
#include "report/Workbook.h"
#include "workbook/WorkbookReader.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

// Tree leaf captions that clickLeaf matches; opens() also checks that each window takes its leaf's
// caption as its title.
const char kBookLeaf[] = "由登录号查询图书信息";
const char kHoldingsLeaf[] = "查询Excel中未馆藏图书";

// TAMBRIX_TEST_DATA is joined to the slash at compile time, so it must be a string literal; the
// result is an absolute path into the test data folder.
QString fixture(const QString& name) {
    return QStringLiteral(TAMBRIX_TEST_DATA "/") + name;
}

// Turns a grid into one string per row, with the cells joined by '|', so that QCOMPARE can check a
// whole grid at once. Row 0 is the header row. An empty cell leaves nothing between two bars, so
// "||||" is a row of five empty cells.
QStringList rowsOf(const ResultGrid& grid) {
    QStringList out;
    for (int r = 0; r < grid.rowCount(); ++r)
        out.append(grid.rowTexts(r).join(QLatin1Char('|')));
    return out;
}

// The catalogue: record 2 has two call numbers.
const char kCatalogue[] =
    "insert into B_Brief (CtrlNo, F200, F01x) values "
    " ('1', '计算机网络', '978-7-111-11111-1'), ('2', '数据结构', '9787302000000'),"
    " ('3', 'O''Reilly 指南', '7-5053-1234-5');"
    "insert into B_CallNo (CtrlNo, CallNo, CallNoLibId) values "
    " ('1', 'TP393/12', 'ZG'), ('2', 'TP311/8', 'ZG'), ('2', 'TP311/8a', 'FG'),"
    " ('3', 'H31/5', 'ZG');"
    "insert into B_Barcode (CtrlNo, Barcode) values ('1', 'A0001'), ('2', 'A0002'), ('3', "
    "'A''03');";

} // namespace

// All slots share one database and one temporary folder for the whole test case; m_chosen is
// whatever the replaced file chooser hands to the import button.
class TestBatchWindows : public GuiTestBase {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opens_data();
    void opens();
    void bookWindowLooksUpAWorkbook();
    void holdingsWindowChecksAWorkbook();
    void stopButtonDuringARun();
    void stopButtonDuringAnImport_data();
    void stopButtonDuringAnImport();
    void switchingTheTitleBoxDuringARun();
    void closingDuringARunStopsFirst();
    void cancelledDialogChangesNothing();
    void badWorkbookIsReportedAndChangesNothing();
    void chartSheetOpenedOnIsNamed();
    void failedRunEndsCleanly();
    void exportWritesTheGrid();

private:
    // Returns null when the leaf is not found or when the active MDI child is not a BatchWindow.
    BatchWindow* open(const char* leaf);
    QString accessionWorkbook();
    // Warns with the object name so that the log shows which lookup found nothing; the null is
    // still returned to the caller.
    template <typename T> T* ctl(QWidget* w, const char* name) {
        T* c = control<T>(w, QLatin1String(name));
        if (!c)
            qWarning("no control %s", name);
        return c;
    }
    void click(QWidget* w, const char* button) {
        QTest::mouseClick(ctl<QPushButton>(w, button), Qt::LeftButton);
    }
    QString label(QWidget* w, const char* name) { return ctl<QLabel>(w, name)->text(); }

    DemoFixture m_db;
    // Holds the workbooks that the tests write. QTemporaryDir removes the folder when the test
    // object is destroyed.
    QTemporaryDir m_dir;
    // An empty value stands for a cancelled file dialog (see cancelledDialogChangesNothing).
    QString m_chosen;
};

// The catalogue is loaded only once, so later slots see the same three records. The chooser lambda
// reads m_chosen when the import button asks, so each test sets m_chosen just before it clicks
// import.
void TestBatchWindows::initTestCase() {
    QVERIFY(m_db.setUpEmpty());
    QVERIFY(m_db.exec(QString::fromUtf8(kCatalogue)));
    BatchWindow::SetFileChooser([this](QWidget*) { return m_chosen; });
}

void TestBatchWindows::init() {
    openMainWindow();
    // Cleared so that no test imports the file that an earlier test chose.
    m_chosen.clear();
}

void TestBatchWindows::cleanup() {
    // Puts back the default opener before the window closes, so a stub that captured a test's
    // local variables is not called after that test has returned.
    SetWorkbookOpener({});
    closeMainWindow();
}

BatchWindow* TestBatchWindows::open(const char* leaf) {
    if (!clickLeaf(QString::fromUtf8(leaf)))
        return nullptr;
    return qobject_cast<BatchWindow*>(activeMdiChild());
}

// A workbook of accession numbers with a title row, written for the test.
QString TestBatchWindows::accessionWorkbook() {
    // The grid is addressed as (column, row): two columns and five rows. Row 0 holds the titles
    // 登录号 and 备注. A0001, A0002 and A'03 match catalogue barcodes, and the apostrophe checks that
    // quotes survive the lookup. ZZZ matches nothing. Column 1 holds a note only in the A0002 row.
    ResultGrid sheet(2, 5);
    sheet.setName(QStringLiteral("清单"));
    const QStringList keys{"登录号", "A0001", "A0002", "A'03", "ZZZ"};
    for (int r = 0; r < keys.size(); ++r)
        sheet.setCell(0, r, keys[r]);
    sheet.setCell(1, 0, QStringLiteral("备注"));
    sheet.setCell(1, 2, QStringLiteral("note"));
    const QString path = m_dir.filePath(QStringLiteral("accession.xlsx"));
    // Every call writes the same file in m_dir and replaces it.
    WriteGridsToWorkbook({&sheet}, path);
    return path;
}

// Each row gives the leaf, the window's object name, the caption of the run button, the captions
// of the counters in the order total, yes, no, time, and the grid as it looks before any import: a
// header row and two empty rows.
void TestBatchWindows::opens_data() {
    QTest::addColumn<QString>("leaf");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("headers");
    QTest::newRow("books") << kBookLeaf << "FrmBarcodeQueryBook"
                           << "2.查询图书"
                           << QStringList{"总导入:", "已查询:", "待查询:", "查询用时:"}
                           << QStringList{"序号|登录号|图书分类号|ISBN|题名", "||||", "||||"};
    QTest::newRow("holdings") << kHoldingsLeaf << "FrmNoCollection"
                              << "2.查询馆藏"
                              << QStringList{"总导入:", "已馆藏:", "未馆藏:", "查询用时:"}
                              << QStringList{"序号|已馆藏", "|", "|"};
}

void TestBatchWindows::opens() {
    QFETCH(QString, leaf);
    QFETCH(QString, name);
    QFETCH(QString, check);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, headers);
    QVERIFY(clickLeaf(leaf));
    QWidget* w = findMdiChild(name);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), leaf);
    // The window has a fixed design size; opens() checks it directly after the window is created.
    QCOMPARE(w->size(), QSize(842, 562));
    QCOMPARE(ctl<QPushButton>(w, "btnImportToSG")->text(), QStringLiteral("1.导入数据"));
    QCOMPARE(ctl<QPushButton>(w, "btnCheck")->text(), check);
    QPushButton* stop = ctl<QPushButton>(w, "btnBreak");
    QCOMPARE(stop->text(), QStringLiteral("停止"));
    QVERIFY(!stop->isEnabled());
    QCOMPARE(ctl<QPushButton>(w, "btnExportToExcel")->text(), QStringLiteral("导出Excel"));
    for (const char* n : {"lblTotal", "lblYes", "lblNo"})
        QCOMPARE(label(w, n), QStringLiteral("0"));
    QCOMPARE(label(w, "lblUseTime"), QStringLiteral("00:00:00"));
    QStringList texts;
    // The caption labels have no known object names, so the test collects the text of every label
    // and looks for each caption in it.
    for (QLabel* l : w->findChildren<QLabel*>())
        texts.append(l->text());
    for (const QString& c : captions)
        QVERIFY2(texts.contains(c), qPrintable(c));
    QVERIFY(ctl<QLabel>(w, "lblNote")->text().startsWith(QStringLiteral("使用说明: ")));
    auto* view = ctl<GridView>(w, "sg");
    QVERIFY(view);
    QCOMPARE(rowsOf(*view->grid()), headers);
    QCOMPARE(view->grid()->colWidth(0), 50);
    // Only the book window has the call-number radio button and the ISBN/title box; the holdings
    // window must not have them at all.
    const bool books = name == QLatin1String("FrmBarcodeQueryBook");
    QCOMPARE(w->findChild<QRadioButton*>(QStringLiteral("rbtnCallNo")) != nullptr, books);
    QCOMPARE(w->findChild<QCheckBox*>(QStringLiteral("cbF200")) != nullptr, books);
    if (books) {
        QVERIFY(w->findChild<QRadioButton*>(QStringLiteral("rbtnCallNo"))->isChecked());
        QCOMPARE(w->findChild<QRadioButton*>(QStringLiteral("rbtnCallNo"))->text(),
                 QStringLiteral("分类号"));
        QCheckBox* f200 = w->findChild<QCheckBox*>(QStringLiteral("cbF200"));
        QVERIFY(!f200->isChecked());
        QCOMPARE(f200->text(), QStringLiteral("ISBN和题名"));
    }
}

void TestBatchWindows::bookWindowLooksUpAWorkbook() {
    BatchWindow* w = open(kBookLeaf);
    QVERIFY(w);
    m_chosen = accessionWorkbook();
    click(w, "btnImportToSG");
    // The import numbers the data rows 1 to 4 and copies the sheet's second column, title
    // included, into grid column 2. That is why the header reads 备注 and the A0002 row holds
    // "note". The ISBN and title cells stay empty until the run.
    QCOMPARE(rowsOf(w->grid()), (QStringList{"序号|登录号|备注|ISBN|题名", "1|A0001|||",
                                             "2|A0002|note||", "3|A'03|||", "4|ZZZ|||"}));
    // Counts data rows only: the five sheet rows include one title row.
    QCOMPARE(label(w, "lblTotal"), QStringLiteral("4"));

    // With the box ticked, the run fills ISBN and 题名 as well; switchingTheTitleBoxDuringARun shows
    // a row that is run without it.
    QTest::mouseClick(w->findChild<QCheckBox*>(QStringLiteral("cbF200")), Qt::LeftButton);
    click(w, "btnCheck");
    // Record 2 has two call numbers joined by "; " in no fixed order, so that cell is sorted
    // before the comparison. rows[2] is the A0002 row because row 0 is the header.
    QStringList rows = rowsOf(w->grid());
    QStringList second = rows[2].split(QLatin1Char('|'));
    QStringList calls = second[2].split(QStringLiteral("; "));
    calls.sort();
    second[2] = calls.join(QStringLiteral("; "));
    rows[2] = second.join(QLatin1Char('|'));
    // The call numbers overwrite the copied notes. ZZZ finds nothing and keeps its empty cells.
    QCOMPARE(rows, (QStringList{"序号|登录号|备注|ISBN|题名",
                                "1|A0001|TP393/12|978-7-111-11111-1|计算机网络",
                                "2|A0002|TP311/8; TP311/8a|9787302000000|数据结构",
                                "3|A'03|H31/5|7-5053-1234-5|O'Reilly 指南", "4|ZZZ|||"}));
    // In the book window the counters are 已查询 and 待查询, rows queried and rows waiting. So ZZZ
    // counts as queried: 4 and 0, even though it found nothing.
    QCOMPARE(label(w, "lblYes"), QStringLiteral("4"));
    QCOMPARE(label(w, "lblNo"), QStringLiteral("0"));
    QCOMPARE(ctl<QPushButton>(w, "btnBreak")->text(), QStringLiteral("停止"));
    QVERIFY(!ctl<QPushButton>(w, "btnBreak")->isEnabled());
    QVERIFY(ctl<QPushButton>(w, "btnCheck")->isEnabled());
    QVERIFY(reporter.errors.isEmpty());
    // The run leaves the current row on the last data row, 4.
    QCOMPARE(w->grid().currentRow(), 4);
}

void TestBatchWindows::holdingsWindowChecksAWorkbook() {
    BatchWindow* w = open(kHoldingsLeaf);
    QVERIFY(w);
    m_chosen = fixture(QStringLiteral("isbn_list.xls"));
    click(w, "btnImportToSG");
    QCOMPARE(label(w, "lblTotal"), QStringLiteral("4"));
    click(w, "btnCheck");
    // Column 1 gets 是 or 否 and the sheet's own columns follow. Row 2's "9787111111111" is marked 是
    // because it matches record 1's "978-7-111-11111-1" once the hyphens are dropped. Rows 1 and 2
    // therefore both match record 1.
    QCOMPARE(rowsOf(w->grid()),
             (QStringList{"序号|已馆藏|ISBN|题名|作者", "1|是|978-7-111-11111-1|计算机网络|谢希仁",
                          "2|是|9787111111111|数据结构（C语言版）|严蔚敏", "3|否|7302123456||佚名",
                          "4|是|9787302000000|C++ Primer 中文版|"}));
    // In the holdings window the counters are rows found (是) and rows not found (否): three and one
    // here.
    QCOMPARE(label(w, "lblYes"), QStringLiteral("3"));
    QCOMPARE(label(w, "lblNo"), QStringLiteral("1"));
    QVERIFY(reporter.errors.isEmpty());
}

void TestBatchWindows::stopButtonDuringARun() {
    BatchWindow* w = open(kHoldingsLeaf);
    QVERIFY(w);
    m_chosen = fixture(QStringLiteral("isbn_list.xlsx"));
    click(w, "btnImportToSG");
    QStringList during;
    bool clockRan = false;
    // rowDone fires after each row. At row 2 the handler records the captions and states of the
    // buttons in the middle of the run, then presses stop from inside the run.
    connect(&w->job(), &BatchLookup::rowDone, this, [&](BatchActivity, int row, int) {
        if (row != 2)
            return;
        QPushButton* stop = ctl<QPushButton>(w, "btnBreak");
        during << stop->text() << QString::number(stop->isEnabled())
               << QString::number(ctl<QPushButton>(w, "btnImportToSG")->isEnabled())
               << QString::number(ctl<QPushButton>(w, "btnCheck")->isEnabled())
               << QString::number(ctl<QPushButton>(w, "btnExportToExcel")->isEnabled());
        clockRan = w->job().clockRunning();
        QTest::mouseClick(stop, Qt::LeftButton);
    });
    click(w, "btnCheck");
    // During a run only the stop button is enabled, and it reads 停止查询. Import, run and export are
    // disabled.
    QCOMPARE(during, (QStringList{"停止查询", "1", "0", "0", "0"}));
    QVERIFY(clockRan);
    // Row 2 is finished and row 3 is never looked up, so the stop takes effect once the current
    // row is done. lblYes holds 2 for rows 1 and 2.
    QCOMPARE(w->grid().cell(1, 2), QStringLiteral("是"));
    QCOMPARE(w->grid().cell(1, 3), QString());
    QCOMPARE(label(w, "lblYes"), QStringLiteral("2"));
    QCOMPARE(label(w, "lblNo"), QStringLiteral("0"));
    QCOMPARE(ctl<QPushButton>(w, "btnBreak")->text(), QStringLiteral("停止"));
    QVERIFY(!ctl<QPushButton>(w, "btnBreak")->isEnabled());
    QVERIFY(!w->job().clockRunning());

    // The clock goes on from the time shown.
    w->job().Timer1Timer();
    // The tick is called by hand because the clock is stopped; one tick adds one second to the
    // shown time.
    QCOMPARE(label(w, "lblUseTime"), QStringLiteral("00:00:01"));
}

// 停止导入 leaves the rows imported so far: 总导入 counts them, the grid ends after them, and
// 2.查询… looks up only them.
void TestBatchWindows::stopButtonDuringAnImport_data() {
    // Four rows: each window is stopped after import row 1 and after import row 3.
    QTest::addColumn<QString>("leaf");
    QTest::addColumn<int>("stopAfter");
    for (int stopAfter : {1, 3}) {
        QTest::addRow("books, after row %d", stopAfter) << kBookLeaf << stopAfter;
        QTest::addRow("holdings, after row %d", stopAfter) << kHoldingsLeaf << stopAfter;
    }
}

void TestBatchWindows::stopButtonDuringAnImport() {
    QFETCH(QString, leaf);
    QFETCH(int, stopAfter);
    BatchWindow* w = open(leaf.toUtf8().constData());
    QVERIFY(w);
    const bool books = leaf == QLatin1String(kBookLeaf);
    // One column and seven rows: a title, then keys that mix accession numbers and ISBNs, so
    // either window has rows to look up. The title (登录号 or ISBN) matches the window.
    ResultGrid sheet(1, 7);
    sheet.setName(QStringLiteral("清单"));
    const QStringList keys{books ? "登录号" : "ISBN", "A0001", "A0002", "9787302000000", "ZZZ",
                           "978-7-111-11111-1",       "A'03"};
    for (int r = 0; r < keys.size(); ++r)
        sheet.setCell(0, r, keys[r]);
    m_chosen = m_dir.filePath(QStringLiteral("list.xlsx"));
    WriteGridsToWorkbook({&sheet}, m_chosen);

    QString caption;
    connect(&w->job(), &BatchLookup::rowDone, this, [&](BatchActivity activity, int row, int) {
        // rowDone also fires during the run, so the handler reacts only while importing.
        if (activity != BatchActivity::Importing || row != stopAfter)
            return;
        QPushButton* stop = ctl<QPushButton>(w, "btnBreak");
        caption = stop->text();
        QTest::mouseClick(stop, Qt::LeftButton);
    });
    click(w, "btnImportToSG");
    QCOMPARE(caption, QStringLiteral("停止导入"));
    // With stopAfter 3, for example: the total is 3, the grid has the header plus 3 rows, and row
    // 3 holds "9787302000000" in the key column.
    QCOMPARE(label(w, "lblTotal"), QString::number(stopAfter));
    QCOMPARE(w->grid().rowCount(), stopAfter + 1);
    QCOMPARE(w->grid().cell(w->job().keyColumn(), stopAfter), keys[stopAfter]);

    click(w, "btnCheck");
    // The book counters count rows queried and rows waiting, so all the imported rows end up
    // queried. The holdings split depends on which keys match, so only the sum is checked.
    if (books) {
        QCOMPARE(label(w, "lblYes"), QString::number(stopAfter));
        QCOMPARE(label(w, "lblNo"), QStringLiteral("0"));
    } else {
        QCOMPARE(label(w, "lblYes").toInt() + label(w, "lblNo").toInt(), stopAfter);
    }
    // The run adds no rows beyond the ones imported.
    QCOMPARE(w->grid().rowCount(), stopAfter + 1);
    QVERIFY(reporter.errors.isEmpty());
}

void TestBatchWindows::switchingTheTitleBoxDuringARun() {
    BatchWindow* w = open(kBookLeaf);
    QVERIFY(w);
    m_chosen = accessionWorkbook();
    click(w, "btnImportToSG");
    // The box is ticked after row 1 has finished. Row 1 therefore keeps empty ISBN and title
    // cells, while row 3 gets them, which shows that the box is read for each row rather than once
    // when the run starts.
    connect(&w->job(), &BatchLookup::rowDone, this, [&](BatchActivity, int row, int) {
        if (row == 1)
            QTest::mouseClick(w->findChild<QCheckBox*>(QStringLiteral("cbF200")), Qt::LeftButton);
    });
    click(w, "btnCheck");
    QCOMPARE(w->grid().rowTexts(1).join('|'), QStringLiteral("1|A0001|TP393/12||"));
    QCOMPARE(w->grid().rowTexts(3).join('|'),
             QStringLiteral("3|A'03|H31/5|7-5053-1234-5|O'Reilly 指南"));
}

void TestBatchWindows::closingDuringARunStopsFirst() {
    BatchWindow* w = open(kHoldingsLeaf);
    QVERIFY(w);
    m_chosen = fixture(QStringLiteral("isbn_list.xlsx"));
    click(w, "btnImportToSG");
    // QPointer turns null when the window is deleted, so it shows whether the close has happened
    // yet.
    QPointer<BatchWindow> alive(w);
    bool stillOpenAfterClose = false;
    connect(&w->job(), &BatchLookup::rowDone, this, [&](BatchActivity, int row, int) {
        if (row != 1)
            return;
        // Closes the MDI frame from inside the running handler. The window must stay alive and
        // visible until the run has wound down.
        subWindowOf(w)->close();
        stillOpenAfterClose = !alive.isNull() && w->isVisible();
    });
    click(w, "btnCheck");
    QVERIFY(stillOpenAfterClose);
    QVERIFY(alive); // the run has ended, the close comes once the handler has returned
    QCOMPARE(w->grid().cell(1, 1), QStringLiteral("是"));
    QCOMPARE(w->grid().cell(1, 2), QString()); // stopped after row 1
    QCoreApplication::processEvents();         // the deferred close
    flushDeletes();
    QVERIFY(!alive);
    // The leaf opens a fresh window instead of finding the closed one again.
    QVERIFY(!findMdiChild(QStringLiteral("FrmNoCollection")));
    QVERIFY(reporter.errors.isEmpty());

    // The leaf opens a fresh window.
    BatchWindow* again = open(kHoldingsLeaf);
    QVERIFY(again);
    QCOMPARE(label(again, "lblTotal"), QStringLiteral("0"));
}

void TestBatchWindows::cancelledDialogChangesNothing() {
    BatchWindow* w = open(kBookLeaf);
    QVERIFY(w);
    const QStringList before = rowsOf(w->grid());
    // An empty chooser result acts as a cancelled dialog.
    m_chosen.clear();
    click(w, "btnImportToSG");
    // The grid stays as it opened, a header row and two empty rows, and no error is reported.
    QCOMPARE(rowsOf(w->grid()), before);
    QCOMPARE(label(w, "lblTotal"), QStringLiteral("0"));
    QVERIFY(reporter.errors.isEmpty());
}

void TestBatchWindows::badWorkbookIsReportedAndChangesNothing() {
    BatchWindow* w = open(kHoldingsLeaf);
    QVERIFY(w);
    m_chosen = fixture(QStringLiteral("isbn_list.xlsx"));
    // A good import comes first, so the test can check that a failing import keeps the earlier 4
    // rows.
    click(w, "btnImportToSG");
    const QStringList before = rowsOf(w->grid());
    m_chosen = fixture(QStringLiteral("bad_truncated.xlsx"));
    click(w, "btnImportToSG");
    // Exactly one error, and it names the file that could not be read.
    QCOMPARE(reporter.errors.size(), 1);
    QVERIFY2(reporter.errors[0].contains(QStringLiteral("bad_truncated.xlsx")),
             qPrintable(reporter.errors[0]));
    QCOMPARE(rowsOf(w->grid()), before);
    QCOMPARE(label(w, "lblTotal"), QStringLiteral("4"));
    // After the failure the window is idle again: stop is disabled and import is enabled.
    QCOMPARE(ctl<QPushButton>(w, "btnBreak")->text(), QStringLiteral("停止"));
    QVERIFY(!ctl<QPushButton>(w, "btnBreak")->isEnabled());
    QVERIFY(ctl<QPushButton>(w, "btnImportToSG")->isEnabled());
}

void TestBatchWindows::chartSheetOpenedOnIsNamed() {
    BatchWindow* w = open(kHoldingsLeaf);
    QVERIFY(w);
    m_chosen = fixture(QStringLiteral("xls_corpus/gn7_chart_active.xls"));
    click(w, "btnImportToSG");
    // The workbook opens on a chart sheet. The import tells the user which worksheet it read
    // instead, as an info rather than an error.
    QCOMPARE(reporter.infos, QStringList{QStringLiteral(
                                 "温馨提示|工作簿打开时显示的“借阅图表”不是工作表（可能是图表），"
                                 "已读取第一张工作表“借阅数据”。")});
    QCOMPARE(label(w, "lblTotal"), QStringLiteral("6"));
    // Column 1 (已馆藏) stays empty until a run, and the sheet's own columns follow it.
    QCOMPARE(rowsOf(w->grid()).mid(0, 2), (QStringList{"序号|已馆藏|月份|借书", "1||1月|10"}));
    QVERIFY(reporter.errors.isEmpty());
    QVERIFY(ctl<QPushButton>(w, "btnImportToSG")->isEnabled());
}

void TestBatchWindows::failedRunEndsCleanly() {
    BatchWindow* w = open(kBookLeaf);
    QVERIFY(w);
    m_chosen = accessionWorkbook();
    click(w, "btnImportToSG");
    {
        // This fixture's config points the application at a database file that is then deleted, so
        // the run cannot open it.
        DemoFixture missing; // config.ini pointing at a database file that is not there
        QVERIFY(missing.setUpEmpty());
        QVERIFY(QFile::remove(missing.dbPath));
        click(w, "btnCheck");
    }
    // Points the config back at the catalogue fixture so that the later slots use it.
    SetConfigFilePath(m_db.configPath);
    QCOMPARE(reporter.errors.size(), 1);
    QCOMPARE(ctl<QPushButton>(w, "btnBreak")->text(), QStringLiteral("停止"));
    QVERIFY(!ctl<QPushButton>(w, "btnBreak")->isEnabled());
    QVERIFY(ctl<QPushButton>(w, "btnCheck")->isEnabled());
    QVERIFY(!w->job().clockRunning());
    // Column 2 of row 1 was empty after the import and stays empty, so the failed run wrote
    // nothing.
    QCOMPARE(w->grid().cell(2, 1), QString());
}

void TestBatchWindows::exportWritesTheGrid() {
    BatchWindow* w = open(kHoldingsLeaf);
    QVERIFY(w);
    m_chosen = fixture(QStringLiteral("isbn_list.xlsx"));
    click(w, "btnImportToSG");
    click(w, "btnCheck");
    QString opened;
    // The stub records the exported path instead of opening the file.
    SetWorkbookOpener([&](const QString& path) {
        opened = path;
        return true;
    });
    click(w, "btnExportToExcel");
    QVERIFY(!opened.isEmpty());
    const SheetCells sheet = ReadActiveSheet(opened);
    // The sheet takes the grid's object name.
    QCOMPARE(sheet.name(), QStringLiteral("sg"));
    for (int r = 0; r < w->grid().rowCount(); ++r)
        for (int c = 0; c < w->grid().colCount(); ++c)
            QCOMPARE(sheet.cell(r + 1, c + 1), w->grid().cell(c, r));
    QFile::remove(opened);
}

TAMBRIX_GUI_TEST_MAIN(TestBatchWindows)
#include "tst_gui_batch_windows.moc"
