// The batch import and look-up run without windows: the two grid layouts, stops between rows,
// the counters, the clock, the statements and the row steps on a hand-made library database.

#include "batch/BatchLookup.h"
#include "common/DemoFixture.h"
#include "common/RecordingReporter.h"
#include "core/Errors.h"
#include "core/StringHelper.h"
#include "workbook/WorkbookReader.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

// Drives BatchLookup directly, without windows, against a small catalogue that initTestCase loads
// once into an empty fixture database. Each test builds its own BatchLookup, calls FormShow to lay
// out the empty grid, then feeds it a workbook file through importFile or an in-memory sheet from
// sheetOf through importSheet, and then calls runLookups. The signals totalChanged, yesChanged,
// noChanged, activityChanged and rowDone are watched with QSignalSpy or with connected lambdas.
// The lambdas call requestStop, or make a second call that must be refused, at a chosen row.
// Timer1Timer is called by hand to move the elapsed-time clock forward one second per call. The
// macro registers BatchKind so it can be a QTest data column.
Q_DECLARE_METATYPE(BatchKind)

namespace {

// TAMBRIX_TEST_DATA must be a string literal, because it is joined to "/" by adjacent-literal
// concatenation before the file name is appended.
QString fixture(const QString& name) {
    return QStringLiteral(TAMBRIX_TEST_DATA "/") + name;
}

// The grid's rows, cells joined by '|'.
QStringList rowsOf(const ResultGrid& grid) {
    // Row 0 is the title row, so the first entry is always the headers. An empty cell leaves two
    // separators side by side: a blank five-column row reads "||||".
    QStringList out;
    for (int r = 0; r < grid.rowCount(); ++r)
        out.append(grid.rowTexts(r).join(QLatin1Char('|')));
    return out;
}

// A sheet from rows of cells separated by '|'.
SheetCells sheetOf(const QStringList& rows) {
    // Sheet rows and columns are 1-based, so rows[0] becomes sheet row 1, the title row. Empty
    // pieces are skipped rather than stored, so "a||c" leaves column 2 unset and an empty row
    // string sets nothing.
    SheetCells sheet;
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList cells = rows[r].split(QLatin1Char('|'));
        for (int c = 0; c < cells.size(); ++c)
            if (!cells[c].isEmpty())
                sheet.setCell(r + 1, c + 1, cells[c]);
    }
    sheet.finish();
    return sheet;
}

// The catalogue of the look-up tests: record 2 has three call-number rows (two libraries, one
// of them repeating the same call number), record 4 has none, barcode A'03 holds a quote.
const char kCatalogue[] =
    "insert into B_Brief (CtrlNo, F200, F01x) values "
    " ('1', '计算机网络', '978-7-111-11111-1'), ('2', '数据结构', '9787302000000'),"
    " ('3', 'O''Reilly 指南', '7-5053-1234-5'), ('4', '无分类号', '9787000000004');"
    "insert into B_CallNo (CtrlNo, CallNo, CallNoLibId) values "
    " ('1', 'TP393/12', 'ZG'), ('2', 'TP311/8', 'ZG'), ('2', 'TP311/8a', 'FG'),"
    " ('2', 'TP311/8', 'FG'), ('3', 'H31/5', 'ZG');"
    "insert into B_Barcode (CtrlNo, Barcode) values "
    " ('1', 'A0001'), ('2', 'A0002'), ('3', 'A''03'), ('4', 'A0004');";

} // namespace

// Qt Test runs each *_data slot first to build its rows, then runs the matching slot once per row.
// All slots share m_db.
class TestBatchLookup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void gridWhenTheWindowOpens_data();
    void gridWhenTheWindowOpens();
    void importLaysTheSheetIntoTheGrid_data();
    void importLaysTheSheetIntoTheGrid();
    void importOfABadFileChangesNothing();
    void stoppedImportKeepsTheRowsImported_data();
    void stoppedImportKeepsTheRowsImported();

    void statementLines_data();
    void statementLines();
    void bookRunWritesEachKeysOwnRow_data();
    void bookRunWritesEachKeysOwnRow();
    void bookRunBeforeAnyImport();
    void holdingsRunMarksEveryRow();
    void stopEndsTheRunBetweenRows();
    void secondRunStartsItsCountersAfresh();
    void noSecondRunWhileOneIsGoing();
    void errorEndsTheRunCleanly();
    void clockTicks_data();
    void clockTicks();

private:
    // Filled once in initTestCase; no test writes to it afterwards.
    DemoFixture m_db;
};

// Both steps are verified, so a broken fixture fails here rather than showing up as wrong answers
// in later comparisons.
void TestBatchLookup::initTestCase() {
    QVERIFY(m_db.setUpEmpty());
    QVERIFY(m_db.exec(QString::fromUtf8(kCatalogue)));
}

// The two kinds open with different layouts. Books has five columns and holdings has two. Each has
// a title row and two blank rows, so rowCount is 3 before any import.
void TestBatchLookup::gridWhenTheWindowOpens_data() {
    QTest::addColumn<BatchKind>("kind");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<int>>("widths");
    QTest::newRow("books") << BatchKind::Books
                           << QStringList{"序号|登录号|图书分类号|ISBN|题名", "||||", "||||"}
                           << QList<int>{50, 90, 100, 150, 400};
    QTest::newRow("holdings") << BatchKind::Holdings << QStringList{"序号|已馆藏", "|", "|"}
                              << QList<int>{50, 50};
}

// This is the baseline the other tests start from; bookRunBeforeAnyImport expects a run with
// nothing imported to leave this same state.
void TestBatchLookup::gridWhenTheWindowOpens() {
    QFETCH(BatchKind, kind);
    QFETCH(QStringList, rows);
    QFETCH(QList<int>, widths);
    BatchLookup job(kind);
    job.FormShow();
    QCOMPARE(job.grid().name(), QStringLiteral("sg"));
    QCOMPARE(rowsOf(job.grid()), rows);
    for (int c = 0; c < widths.size(); ++c)
        QCOMPARE(job.grid().colWidth(c), widths[c]);
    QCOMPARE(job.totalText(), QStringLiteral("0"));
    QCOMPARE(job.yesText(), QStringLiteral("0"));
    QCOMPARE(job.noText(), QStringLiteral("0"));
    QCOMPARE(job.useTimeText(), QStringLiteral("00:00:00"));
    QVERIFY(!job.clockRunning());
    QCOMPARE(job.activity(), BatchActivity::Idle);
}

// Books keeps its five grid columns, and the sheet's M title cells replace headers 1 to M. With
// ISBN|题名|作者 (M = 3), headers 1 to 3 change and header 4 keeps 题名. Holdings gets M + 2 columns:
// 序号, an empty 已馆藏, then the sheet's columns. In both kinds reading stops at the first empty cell
// in sheet column 1, and total is the number of data rows read.
void TestBatchLookup::importLaysTheSheetIntoTheGrid_data() {
    QTest::addColumn<BatchKind>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("total");

    // Data fills grid columns 1 to 3 from the sheet; column 4 stays blank even though its header
    // still reads 题名.
    QTest::newRow("books: titles replace headers 1 to M")
        << BatchKind::Books << "isbn_list.xlsx"
        << QStringList{"序号|ISBN|题名|作者|题名", "1|978-7-111-11111-1|计算机网络|谢希仁|",
                       "2|9787111111111|数据结构（C语言版）|严蔚敏|", "3|7302123456||佚名|",
                       "4|9787302000000|C++ Primer 中文版||"}
        << "4";
    // Three sheet columns plus the two fixed ones give five grid columns, and each key sits right
    // after the empty 已馆藏 cell.
    QTest::newRow("holdings: M + 2 columns, keys in column 2")
        << BatchKind::Holdings << "isbn_list.xls"
        << QStringList{"序号|已馆藏|ISBN|题名|作者", "1||978-7-111-11111-1|计算机网络|谢希仁",
                       "2||9787111111111|数据结构（C语言版）|严蔚敏", "3||7302123456||佚名",
                       "4||9787302000000|C++ Primer 中文版|"}
        << "4";
    // The count stops at the gap, so total is 3 and the grid holds three data rows.
    QTest::newRow("books: the list ends at the first gap")
        << BatchKind::Books << "gap_in_column1.xlsx"
        << QStringList{"序号|登录号|图书分类号|ISBN|题名", "1|A0001|||", "2|A0002|||", "3|A0003|||"}
        << "3";
    QTest::newRow("holdings: the list ends at the first gap")
        << BatchKind::Holdings << "gap_in_column1.xls"
        << QStringList{"序号|已馆藏|登录号", "1||A0001", "2||A0002", "3||A0003"} << "3";
    // With only two title cells, headers 1 and 2 become ISBN|题名 while headers 3 and 4 keep their
    // opening titles, which are also ISBN|题名.
    QTest::newRow("books: a title row only")
        << BatchKind::Books << "title_only.xlsx" << QStringList{"序号|ISBN|题名|ISBN|题名"} << "0";
    QTest::newRow("holdings: a title row only")
        << BatchKind::Holdings << "title_only.xlsx" << QStringList{"序号|已馆藏|ISBN|题名"} << "0";
    QTest::newRow("books: empty A1 gives no rows")
        << BatchKind::Books << "empty_a1.xlsx" << QStringList{"序号|登录号|图书分类号|ISBN|题名"}
        << "0";
    QTest::newRow("holdings: empty A1 gives no rows")
        << BatchKind::Holdings << "empty_a1.xls" << QStringList{"序号|已馆藏"} << "0";
    QTest::newRow("books: a short title row still copies columns 1 to 4")
        << BatchKind::Books << "short_title.xlsx"
        << QStringList{"序号|登录号|图书分类号|ISBN|题名",
                       "1|A0001|TP393/12|978-7-111-11111-1|计算机网络",
                       "2|A0002|TP311/8|9787302000000|数据结构"}
        << "2";
    QTest::newRow("holdings: a short title row ends the columns")
        << BatchKind::Holdings << "short_title.xls"
        << QStringList{"序号|已馆藏|登录号", "1||A0001", "2||A0002"} << "2";
    // Numeric cells come out as plain digit strings, not in exponent form. The rows come from the
    // workbook's active sheet.
    QTest::newRow("holdings: keys typed as numbers, the active sheet")
        << BatchKind::Holdings << "second_sheet_active.xlsx"
        << QStringList{"序号|已馆藏|ISBN", "1||9787111111111", "2||9787302000000"} << "2";
}

// The spies are attached after FormShow, so they count only what the import emits: one
// totalChanged and two activityChanged. After the import the current row is the last data row, for
// example 4 for a four-row list; with no data rows it is -1.
void TestBatchLookup::importLaysTheSheetIntoTheGrid() {
    QFETCH(BatchKind, kind);
    QFETCH(QString, file);
    QFETCH(QStringList, rows);
    QFETCH(QString, total);
    BatchLookup job(kind);
    job.FormShow();
    QSignalSpy totals(&job, &BatchLookup::totalChanged);
    QSignalSpy activity(&job, &BatchLookup::activityChanged);
    job.importFile(fixture(file));
    QCOMPARE(rowsOf(job.grid()), rows);
    QCOMPARE(job.totalText(), total);
    QCOMPARE(totals.count(), 1);
    QCOMPARE(activity.count(), 2); // importing, then idle
    QCOMPARE(job.activity(), BatchActivity::Idle);
    QCOMPARE(job.grid().currentRow(), rows.size() > 1 ? int(rows.size()) - 1 : -1);
}

// A good four-row import comes first so there is something to lose. Each bad file (truncated, a
// text file named .xls, or missing) must throw EWorkbookError and leave the rows, the total of 4
// and Idle as they were.
void TestBatchLookup::importOfABadFileChangesNothing() {
    BatchLookup job(BatchKind::Holdings);
    job.FormShow();
    job.importFile(fixture(QStringLiteral("isbn_list.xlsx")));
    const QStringList before = rowsOf(job.grid());
    for (const char* bad : {"bad_truncated.xlsx", "bad_renamed_text.xls", "no_such_file.xlsx"}) {
        QVERIFY_THROWS_EXCEPTION(EWorkbookError, job.importFile(fixture(QLatin1String(bad))));
        QCOMPARE(rowsOf(job.grid()), before);
        QCOMPARE(job.totalText(), QStringLiteral("4"));
        QCOMPARE(job.activity(), BatchActivity::Idle);
    }
}

// A stop during an import leaves the rows imported so far and nothing else: 总导入 counts them
// and the run that follows looks up only them (no blank rows, nor an earlier list's rows,
// counted as keys). The list replaces one of five keys that a run has marked.
void TestBatchLookup::stoppedImportKeepsTheRowsImported_data() {
    QTest::addColumn<BatchKind>("kind");
    QTest::addColumn<int>("stopAfter"); // the row after which 停止导入 is pressed; 0: before row 1
    QTest::addColumn<QStringList>("rows");
    // For books the pair counts rows done and rows left, so a two-row run ends at 2/0 even though
    // ZZZ has no record. For holdings it counts found and not found.
    QTest::addColumn<QString>("counters"); // lblYes/lblNo after the run
    QTest::newRow("books, after row 2")
        << BatchKind::Books << 2
        << QStringList{"序号|登录号|x|ISBN|题名", "1|A0001|c1||", "2|ZZZ|c2||"} << "2/0";
    QTest::newRow("books, before row 1")
        << BatchKind::Books << 0 << QStringList{"序号|登录号|x|ISBN|题名"} << "0/0";
    QTest::newRow("holdings, after row 1")
        << BatchKind::Holdings << 1 << QStringList{"序号|已馆藏|ISBN|x", "1||9787302000000|c1"}
        << "1/0";
    // 9787302000000 is found directly, 9787111111111 matches the stored 978-7-111-11111-1, and 000
    // is not found, giving 2/1.
    QTest::newRow("holdings, after row 3")
        << BatchKind::Holdings << 3
        << QStringList{"序号|已馆藏|ISBN|x", "1||9787302000000|c1", "2||000|c2",
                       "3||9787111111111|c3"}
        << "2/1";
    QTest::newRow("holdings, after the last row: the whole list")
        << BatchKind::Holdings << 4
        << QStringList{"序号|已馆藏|ISBN|x", "1||9787302000000|c1", "2||000|c2",
                       "3||9787111111111|c3", "4||111|c4"}
        << "2/2";
}

// Five rows are imported and run first, so the grid holds more rows than any replacement list; the
// later checks show that none of them survive. The zero-delay timer can only fire if importSheet
// processes events, and it is expected to be seen before row 1 is copied. The rowDone handler
// stops the import after the chosen row.
void TestBatchLookup::stoppedImportKeepsTheRowsImported() {
    QFETCH(BatchKind, kind);
    QFETCH(int, stopAfter);
    QFETCH(QStringList, rows);
    QFETCH(QString, counters);
    const bool books = kind == BatchKind::Books;
    BatchLookup job(kind);
    job.FormShow();
    // A title and five identical keys make six grid rows, enough to outnumber every expected list.
    job.importSheet(sheetOf({"key", "9787302000000", "9787302000000", "9787302000000",
                             "9787302000000", "9787302000000"}));
    job.runLookups(); // five rows marked 是
    QCOMPARE(job.grid().rowCount(), 6);

    // Column x tags each row c1 to c4, so the expected grid shows exactly which rows were copied
    // before the stop.
    const QStringList list =
        books ? QStringList{"登录号|x", "A0001|c1", "ZZZ|c2", "A0002|c3", "Y|c4"}
              : QStringList{"ISBN|x", "9787302000000|c1", "000|c2", "9787111111111|c3", "111|c4"};
    if (stopAfter == 0)
        QTimer::singleShot(0, &job, [&job] { job.requestStop(); }); // seen before row 1
    // rowDone carries the row just finished, so requesting a stop here lets that row complete and
    // no later row is copied.
    connect(&job, &BatchLookup::rowDone, &job, [&](BatchActivity, int row, int) {
        if (row == stopAfter)
            job.requestStop();
    });
    job.importSheet(sheetOf(list));
    // Removes the stop handler so it cannot also stop the run below.
    disconnect(&job, &BatchLookup::rowDone, nullptr, nullptr);
    QCOMPARE(rowsOf(job.grid()), rows);
    QCOMPARE(job.totalText(), QString::number(rows.size() - 1));
    QCOMPARE(job.activity(), BatchActivity::Idle);

    // One rowDone per kept row, counted during the run, shows that only those rows are looked up.
    // The final rowCount shows no leftover rows from the five-key list.
    int lookedUp = 0;
    connect(&job, &BatchLookup::rowDone, &job, [&](BatchActivity, int, int) { ++lookedUp; });
    job.runLookups();
    QCOMPARE(lookedUp, rows.size() - 1);
    QCOMPARE(job.yesText() + QLatin1Char('/') + job.noText(), counters);
    QCOMPARE(job.grid().rowCount(), rows.size());
}

// Each row holds the exact text lines, spaces included, that the static builders return. A single
// quote is doubled, so A'03 becomes 'A''03'. An ISBN key containing '-' is compared as it stands.
// A key without one is compared against F01x with its hyphens removed by Str_Replace, so
// 9787111111111 matches the stored 978-7-111-11111-1.
void TestBatchLookup::statementLines_data() {
    QTest::addColumn<int>("which"); // 0 book, 1 book with title, 2 holdings
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("book, call number only")
        << 0 << "A0001"
        << QStringList{" select cn.CallNo ", " from  B_CallNo cn, B_Barcode bc ",
                       " where  cn.CtrlNo = bc.CtrlNo ", " and bc.Barcode ='A0001'"};
    QTest::newRow("book, with ISBN and title")
        << 1 << "A0001"
        << QStringList{" select cn.CallNo, b.F01x, b.F200 ",
                       " from  B_Brief b, B_CallNo cn, B_Barcode bc ",
                       " where  b.CtrlNo = cn.CtrlNo and cn.CtrlNo = bc.CtrlNo ",
                       " and bc.Barcode ='A0001'"};
    QTest::newRow("book, quote doubled")
        << 0 << "A'03"
        << QStringList{" select cn.CallNo ", " from  B_CallNo cn, B_Barcode bc ",
                       " where  cn.CtrlNo = bc.CtrlNo ", " and bc.Barcode ='A''03'"};
    QTest::newRow("isbn with hyphens: compared unchanged")
        << 2 << "978-7-111-11111-1"
        << QStringList{" select F01x from B_Brief ", " where F01x ='978-7-111-11111-1'"};
    QTest::newRow("isbn without hyphens: stored hyphens removed")
        << 2 << "9787111111111"
        << QStringList{" select F01x from B_Brief ",
                       " where Str_Replace(F01x,'-',null) ='9787111111111'"};
    QTest::newRow("isbn, quote doubled")
        << 2 << "x' or '1'='1"
        << QStringList{" select F01x from B_Brief ",
                       " where Str_Replace(F01x,'-',null) ='x'' or ''1''=''1'"};
}

// which selects the builder: 2 calls HoldingsStatementLines, while 0 and 1 call BookStatementLines
// with includeTitle false or true.
void TestBatchLookup::statementLines() {
    QFETCH(int, which);
    QFETCH(QString, key);
    QFETCH(QStringList, lines);
    const QStringList got = which == 2 ? BatchLookup::HoldingsStatementLines(key)
                                       : BatchLookup::BookStatementLines(key, which == 1);
    QCOMPARE(got, lines);
}

// Rows 4 and 5 show the two ways to get no call number. A0004 has a record but no B_CallNo row,
// and ZZZ has no barcode; both keep every sheet cell. Record 2's repeated TP311/8 in FG appears
// only once beside TP311/8a, and row 6 repeats A0001 with the same answer.
void TestBatchLookup::bookRunWritesEachKeysOwnRow_data() {
    QTest::addColumn<bool>("includeTitle");
    QTest::addColumn<QStringList>("rows");
    // Columns 3 and 4 come from the sheet ("i3", "i4"); a key without result keeps them.
    QTest::newRow("call numbers only") << false
                                       << QStringList{"序号|登录号|图书分类号|ISBN|题名",
                                                      "1|A0001|TP393/12|i3|i4",
                                                      "2|A0002|TP311/8; TP311/8a|i3|i4",
                                                      "3|A'03|H31/5|i3|i4",
                                                      "4|A0004|i2|i3|i4",
                                                      "5|ZZZ|i2|i3|i4",
                                                      "6|A0001|TP393/12|i3|i4"};
    // With the title included, columns 3 and 4 take F01x and F200 for found keys in place of i3
    // and i4. The catalogue's O''Reilly comes back with a single quote.
    QTest::newRow("with ISBN and title")
        << true
        << QStringList{"序号|登录号|图书分类号|ISBN|题名",
                       "1|A0001|TP393/12|978-7-111-11111-1|计算机网络",
                       "2|A0002|TP311/8; TP311/8a|9787302000000|数据结构",
                       "3|A'03|H31/5|7-5053-1234-5|O'Reilly 指南",
                       "4|A0004|i2|i3|i4",
                       "5|ZZZ|i2|i3|i4",
                       "6|A0001|TP393/12|978-7-111-11111-1|计算机网络"};
}

// Grid cells are addressed column first, so cell(2, 2) is the call-number column of row 2, key
// A0002. Its parts are sorted before the comparison so the check does not depend on the database's
// order. yesChanged fires once per row and ends at 6, while noChanged starts at 5 and counts down
// to 0.
void TestBatchLookup::bookRunWritesEachKeysOwnRow() {
    QFETCH(bool, includeTitle);
    QFETCH(QStringList, rows);
    RecordingReporter rec;
    BatchLookup job(BatchKind::Books);
    job.FormShow();
    job.importSheet(sheetOf({"登录号", "A0001|i2|i3|i4", "A0002|i2|i3|i4", "A'03|i2|i3|i4",
                             "A0004|i2|i3|i4", "ZZZ|i2|i3|i4", "A0001|i2|i3|i4"}));
    job.setIncludeTitle(includeTitle);
    QSignalSpy yes(&job, &BatchLookup::yesChanged);
    QSignalSpy no(&job, &BatchLookup::noChanged);
    job.runLookups();
    // The database returns a record's call numbers in an order of its own.
    QStringList callNumbers = job.grid().cell(2, 2).split(QStringLiteral("; "));
    callNumbers.sort();
    job.grid().setCell(2, 2, callNumbers.join(QStringLiteral("; ")));
    QCOMPARE(rowsOf(job.grid()), rows);
    QCOMPARE(yes.count(), 6);
    QCOMPARE(yes.last().at(0).toString(), QStringLiteral("6"));
    QCOMPARE(no.first().at(0).toString(), QStringLiteral("5"));
    QCOMPARE(no.last().at(0).toString(), QStringLiteral("0"));
    QVERIFY(rec.errors.isEmpty());
    QVERIFY(!job.clockRunning());
    QCOMPARE(job.activity(), BatchActivity::Idle);
}

void TestBatchLookup::bookRunBeforeAnyImport() {
    // Nothing to look up yet: the user is told so, no counter goes negative, nothing changes.
    RecordingReporter rec;
    BatchLookup job(BatchKind::Books);
    job.FormShow();
    QSignalSpy no(&job, &BatchLookup::noChanged);
    QSignalSpy yes(&job, &BatchLookup::yesChanged);
    job.runLookups();
    QCOMPARE(no.count() + yes.count(), 0);
    QCOMPARE(job.yesText() + QLatin1Char('/') + job.noText(), QStringLiteral("0/0"));
    // Exactly one information message is expected, and it must point the user to the import step.
    QCOMPARE(rec.infos.size(), 1);
    QVERIFY(rec.infos[0].contains(QStringLiteral("1.导入数据")));
    QVERIFY(!job.clockRunning());
    QCOMPARE(job.useTimeText(), QStringLiteral("00:00:00"));
    // The title row is left out; the two blank rows FormShow made must still be blank.
    QCOMPARE(rowsOf(job.grid()).mid(1), (QStringList{"||||", "||||"}));

    // A new list resets the counters of the run before it.
    job.importSheet(sheetOf({"登录号", "A0001", "A0002"}));
    job.runLookups();
    QCOMPARE(job.yesText() + QLatin1Char('/') + job.noText(), QStringLiteral("2/0"));
    // Importing alone, without a run, brings the counters from 2/0 back to 0/0.
    job.importSheet(sheetOf({"登录号", "A0001"}));
    QCOMPARE(job.yesText() + QLatin1Char('/') + job.noText(), QStringLiteral("0/0"));
}

// The sheet's two columns land in grid columns 2 and 3. The eight keys exercise the hyphen rule
// and the quoting of the ISBN statement, giving four 是 and four 否.
void TestBatchLookup::holdingsRunMarksEveryRow() {
    RecordingReporter rec;
    BatchLookup job(BatchKind::Holdings);
    job.FormShow();
    job.importSheet(sheetOf({"ISBN|题名", "9787111111111|a", "978-7-111-11111-1|b",
                             "978-7111111111|c", " 9787302000000|d", "9787302000000|e",
                             "7505312345|f", "75053123455|g", "x' or '1'='1|h"}));
    job.runLookups();
    QCOMPARE(rowsOf(job.grid()),
             (QStringList{"序号|已馆藏|ISBN|题名",
                          "1|是|9787111111111|a",     // stored with hyphens, found without
                          "2|是|978-7-111-11111-1|b", // hyphens in the same places
                          "3|否|978-7111111111|c",    // hyphens elsewhere
                          "4|否| 9787302000000|d",    // the blank stays in the key
                          "5|是|9787302000000|e",     //
                          "6|是|7505312345|f",        // ISBN-10, stored with hyphens
                          "7|否|75053123455|g",       //
                          "8|否|x' or '1'='1|h"}));   // a quote cannot change the statement
    QCOMPARE(job.yesText(), QStringLiteral("4"));
    QCOMPARE(job.noText(), QStringLiteral("4"));
    QVERIFY(rec.errors.isEmpty());
}

void TestBatchLookup::stopEndsTheRunBetweenRows() {
    BatchLookup job(BatchKind::Holdings);
    job.FormShow();
    job.importSheet(sheetOf({"ISBN", "9787111111111", "000", "9787302000000", "111"}));
    // Column 1 of row 3, the 已馆藏 cell, gets a marker; finding it unchanged afterwards shows row 3
    // was never looked up once the stop took effect.
    job.grid().setCell(1, 3, QStringLiteral("earlier"));
    connect(&job, &BatchLookup::rowDone, &job, [&](BatchActivity, int row, int) {
        if (row == 2)
            job.requestStop(); // pressed while row 2 is looked up: row 2 is finished first
    });
    job.runLookups();
    QCOMPARE(rowsOf(job.grid()), (QStringList{"序号|已馆藏|ISBN", "1|是|9787111111111", "2|否|000",
                                              "3|earlier|9787302000000", "4||111"}));
    QCOMPARE(job.yesText(), QStringLiteral("1"));
    QCOMPARE(job.noText(), QStringLiteral("1"));
    QVERIFY(!job.clockRunning());
    QCOMPARE(job.activity(), BatchActivity::Idle);

    // A run after the stopped one walks every row again.
    disconnect(&job, &BatchLookup::rowDone, nullptr, nullptr);
    // Column 1 of row 4 is the 已馆藏 cell for key 111, which the stopped run left blank.
    job.runLookups();
    QCOMPARE(job.grid().cell(1, 4), QStringLiteral("否"));
}

// Holdings counters start again from 0 on each run, so the same three keys give 2/1 twice rather
// than 4/2. One Timer1Timer call between the runs moves the clock to 00:00:01, and the second run
// keeps that value. For books, a spy attached before the second run sees two emissions starting at
// 1, so that run counts up from 0 again rather than from 2.
void TestBatchLookup::secondRunStartsItsCountersAfresh() {
    BatchLookup job(BatchKind::Holdings);
    job.FormShow();
    job.importSheet(sheetOf({"ISBN", "9787111111111", "000", "9787302000000"}));
    job.runLookups();
    QCOMPARE(job.yesText() + QLatin1Char('/') + job.noText(), QStringLiteral("2/1"));
    job.Timer1Timer();
    job.runLookups();
    QCOMPARE(job.yesText() + QLatin1Char('/') + job.noText(), QStringLiteral("2/1"));
    QCOMPARE(job.useTimeText(), QStringLiteral("00:00:01")); // the clock is not reset

    BatchLookup books(BatchKind::Books);
    books.FormShow();
    books.importSheet(sheetOf({"登录号", "A0001", "A0002"}));
    books.runLookups();
    QSignalSpy yes(&books, &BatchLookup::yesChanged);
    books.runLookups();
    QCOMPARE(yes.count(), 2);
    QCOMPARE(yes.first().at(0).toString(), QStringLiteral("1"));
}

// Both nested calls happen while a run is going. If either were accepted, the handler would run
// more than three times, or column 2 of row 1 would hold x instead of the key 1.
void TestBatchLookup::noSecondRunWhileOneIsGoing() {
    BatchLookup job(BatchKind::Holdings);
    job.FormShow();
    job.importSheet(sheetOf({"ISBN", "1", "2", "3"}));
    int rows = 0;
    connect(&job, &BatchLookup::rowDone, &job, [&](BatchActivity, int, int) {
        ++rows;
        job.runLookups();                        // refused: a run is going
        job.importSheet(sheetOf({"ISBN", "x"})); // refused as well
    });
    job.runLookups();
    QCOMPARE(rows, 3);
    QCOMPARE(job.grid().cell(2, 1), QStringLiteral("1"));
}

// After the throw the run must have stopped its clock and returned to Idle. It must also have
// written nothing: column 2 of row 1, the call-number cell for A0001, stays empty.
void TestBatchLookup::errorEndsTheRunCleanly() {
    BatchLookup job(BatchKind::Books);
    job.FormShow();
    job.importSheet(sheetOf({"登录号", "A0001", "A0002"}));
    DemoFixture missing; // config.ini pointing at a database file that is not there
    QVERIFY(missing.setUpEmpty());
    QVERIFY(QFile::remove(missing.dbPath));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, job.runLookups());
    QVERIFY(!job.clockRunning());
    QCOMPARE(job.activity(), BatchActivity::Idle);
    QCOMPARE(job.grid().cell(2, 1), QString());
}

// Each Timer1Timer call adds one second, shown as hh:mm:ss. 3661 = 3600 + 60 + 1 gives 01:01:01,
// and the display wraps at 86400 ticks, one full day, back to 00:00:00.
void TestBatchLookup::clockTicks_data() {
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one") << 1 << "00:00:01";
    QTest::newRow("a minute") << 60 << "00:01:00";
    QTest::newRow("an hour and a bit") << 3661 << "01:01:01";
    QTest::newRow("last second of the day") << 86399 << "23:59:59";
    QTest::newRow("wraps after 23:59:59") << 86400 << "00:00:00";
}

// No FormShow is needed to tick the clock, and the ticks come from a plain loop rather than from a
// running timer.
void TestBatchLookup::clockTicks() {
    QFETCH(int, ticks);
    QFETCH(QString, shown);
    BatchLookup job(BatchKind::Holdings);
    for (int i = 0; i < ticks; ++i)
        job.Timer1Timer();
    QCOMPARE(job.useTimeText(), shown);
}

// The case runs with a QCoreApplication and no GUI. The .moc include supplies the Q_OBJECT code
// for a class declared in this .cpp file.
QTEST_GUILESS_MAIN(TestBatchLookup)
#include "tst_batch_lookup.moc"
