// The result grid and its operations, and the card status texts.

#include "common/RecordingReporter.h"
#include "report/CardNoStatus.h"
#include "report/GridOutput.h"
#include "report/ResultGrid.h"
#include "report/SGridHelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {
// An in-memory open query: fields and rows of text.
QueryResult makeResult(const QStringList& fields, const QList<QStringList>& rows) {
    // The cells are flattened row after row in field order. That is the single-vector layout the
    // QueryResult constructor is given here.
    std::vector<QString> cells;
    for (const QStringList& r : rows)
        for (const QString& v : r)
            cells.push_back(v);
    return QueryResult(fields, std::move(cells));
}

// CSV read by a reader independent of ours (Python's csv module, RFC 4180 quoting), row by row.
QList<QStringList> readCsvWithPython(const QByteArray& csv) {
    // The script reads stdin as utf-8-sig, which drops the BOM that GridToCsv writes. newline=''
    // lets CR and LF inside quoted fields reach csv.reader unchanged. The parsed rows are printed
    // as a JSON list of lists.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, io, json, sys\n"
                                 "text = io.TextIOWrapper(sys.stdin.buffer, encoding='utf-8-sig', "
                                 "newline='')\n"
                                 "json.dump(list(csv.reader(text)), sys.stdout)\n")});
    python.write(csv);
    // Closing the write channel sends end of input, without which the reader would not finish.
    python.closeWriteChannel();
    QList<QStringList> rows;
    // On a 30-second timeout or a nonzero exit, stderr is logged and an empty list is returned, so
    // the caller's comparison fails instead of hanging.
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        qWarning() << "python3:" << python.readAllStandardError();
        return rows;
    }
    // Each JSON array becomes one QStringList. Cells that are not strings would read as empty.
    for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells.append(cell.toString());
        rows.append(cells);
    }
    return rows;
}
} // namespace

class TestGrid : public QObject {
    Q_OBJECT
private slots:
    void styleValues();
    void fillWithRecords();
    void fillEmptyKeepsColumns();
    void fillShrinksOnSecondRun();
    void appendFromRow();
    void numberRowsOnTwoRows();
    void longestCellTextKeepsFirst();
    void textPixelWidth_data();
    void textPixelWidth();
    void autoSize();
    void resizeKeepsCells();
    void resultBlockEdges();
    void resultTextsAcrossBlocks();
    void statusExpression();
    void statusChoicesAndFilter_data();
    void statusChoicesAndFilter();
    void tableAndCsvOutput();
    void csvFormulaCells_data();
    void csvFormulaCells();
    void csvFieldsReadBack_data();
    void csvFieldsReadBack();
};

void TestGrid::styleValues() {
    ResultGrid g;
    StyleGrid(g);
    // Colours are compared as three bytes packed from the low byte upward. The options are
    // compared as the set of bits 0 to 4, 7 and 12.
    QCOMPARE(g.fixedColor(), 211u | (182u << 8) | (129u << 16));
    QCOMPARE(g.color(), 226u | (208u << 8) | (173u << 16));
    QCOMPARE(g.options(),
             (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 7) | (1u << 12));
    QCOMPARE(g.name(), QStringLiteral("sg"));
}

// The grid is 3 columns by 2 rows. Records are written from column 1 and row 1, so the grid grows
// to 6 rows (header plus 5 records) and keeps 3 columns (1 + 2 fields).
void TestGrid::fillWithRecords() {
    ResultGrid g(3, 2);
    g.setCell(0, 0, "排序");
    QueryResult q =
        makeResult({"a", "b"}, {{"1", "x"}, {"2", ""}, {"3", "z"}, {"4", "w"}, {"5", "v"}});
    FillGridFromQuery(g, q, 1, 1);
    QCOMPARE(g.rowCount(), 6);
    QCOMPARE(g.colCount(), 3);
    QCOMPARE(g.cell(0, 0), QStringLiteral("排序")); // header untouched
    QCOMPARE(g.cell(0, 3), QString());              // column 0 not written
    QCOMPARE(g.cell(1, 5), QStringLiteral("5"));
    // The second record's empty "b" field leaves column 2 of row 2 empty.
    QCOMPARE(g.cell(2, 2), QString());
    // Row numbers go into column 0 from row 1, so row 1 gets "1" and row 5 gets "5".
    NumberRows(g, 0, 1);
    QCOMPARE(g.rowTexts(1), QStringList({"1", "1", "x"}));
    QCOMPARE(g.cell(0, 5), QStringLiteral("5"));
}

void TestGrid::fillEmptyKeepsColumns() {
    ResultGrid g(3, 4);
    g.setCell(1, 0, "h");
    g.setCell(1, 1, "old");
    g.setCell(2, 1, "old");
    QueryResult q = makeResult({"a"}, {});
    RecordingReporter rec;
    // An empty result shrinks the grid to the header and one blank row but keeps all 3 columns.
    // The header cell "h" (column 1, row 0) survives while row 1's "old" is cleared.
    FillGridFromQuery(g, q, 0, 1);
    QCOMPARE(g.rowCount(), 2);
    QCOMPARE(g.colCount(), 3);
    QCOMPARE(g.rowTexts(1), QStringList({"", "", ""}));
    QCOMPARE(g.cell(1, 0), QStringLiteral("h"));
    // An empty result is not reported as an error.
    QVERIFY(rec.errors.isEmpty());
}

void TestGrid::fillShrinksOnSecondRun() {
    ResultGrid g(2, 2);
    QueryResult big = makeResult({"a", "b"}, {{"1", "2"}, {"3", "4"}, {"5", "6"}});
    FillGridFromQuery(g, big, 0, 1);
    QueryResult small = makeResult({"a", "b"}, {{"7", "8"}});
    // The second, smaller fill shrinks the grid from 4 rows back to 2 instead of leaving stale
    // rows.
    FillGridFromQuery(g, small, 0, 1);
    QCOMPARE(g.rowCount(), 2);
    QCOMPARE(g.rowTexts(1), QStringList({"7", "8"}));
}

void TestGrid::appendFromRow() {
    ResultGrid g(5, 4);
    g.setCell(2, 3, "keep");
    QueryResult q = makeResult({"CallNo", "F01x", "F200"}, {{"I247/1", "978", "书"}});
    // The record is written into row 2 from column 2, covering columns 2 to 4. The "keep" cell at
    // column 2, row 3 lies outside and is left alone.
    AppendGridFromQuery(g, q, 2, 2);
    QCOMPARE(g.rowTexts(2), QStringList({"", "", "I247/1", "978", "书"}));
    QCOMPARE(g.cell(2, 3), QStringLiteral("keep"));
    QCOMPARE(g.rowCount(), 4); // size unchanged

    RecordingReporter rec;
    QueryResult none = makeResult({"CallNo"}, {});
    // Appending an empty result writes nothing and reports no error.
    AppendGridFromQuery(g, none, 2, 1);
    QCOMPARE(g.cell(2, 1), QString());
    QVERIFY(rec.errors.isEmpty());
}

void TestGrid::numberRowsOnTwoRows() {
    ResultGrid g(3, 2);
    // Only row 1 exists below the header, so it gets "1" and header cell (0,0) stays empty.
    NumberRows(g, 0, 1);
    QCOMPARE(g.cell(0, 1), QStringLiteral("1"));
    QCOMPARE(g.cell(0, 0), QString());
    // The call neither writes anything nor adds a row.
    NumberRows(g, 0, 2); // fromRow not below the row count: nothing
    QCOMPARE(g.rowCount(), 2);
}

void TestGrid::longestCellTextKeepsFirst() {
    ResultGrid g(1, 3);
    g.setCell(0, 0, "ab");
    g.setCell(0, 1, "cd");
    g.setCell(0, 2, "e");
    // "ab" and "cd" tie at two characters and the earlier cell is returned. With the last argument
    // 1, the result becomes "cd".
    QCOMPARE(LongestCellText(g, 0, 0), QStringLiteral("ab"));
    QCOMPARE(LongestCellText(g, 0, 1), QStringLiteral("cd"));
}

void TestGrid::textPixelWidth_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    // The widths fit 8 pixels per single-byte character and 20 per double-byte one. For example,
    // "1234" is 4 × 8 = 32 and "I类" is 8 + 20 = 28. A character with no code-page form counts as
    // 8.
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("four digits") << "1234" << 32;
    QTest::newRow("two Chinese") << "小计" << 40;
    QTest::newRow("mixed") << "I类" << 28;
    QTest::newRow("full-width colon") << "：" << 20;
    QTest::newRow("not in the code page") << "\u20AC" << 8; // the euro sign: no CP936 form
}

void TestGrid::textPixelWidth() {
    QFETCH(QString, text);
    QFETCH(int, width);
    QCOMPARE(TextPixelWidth(text), width);
}

void TestGrid::autoSize() {
    ResultGrid g(2, 3);
    g.setCell(0, 0, "小计");
    g.setCell(0, 1, "1234");
    g.setCell(0, 2, "12");
    // Column 0 holds "小计", "1234" and "12". The widest by character count is "1234", not "小计",
    // which has more pixels. Its 32 pixels plus the 3 that an empty column gets match the expected
    // 35.
    AutoSizeColumns(g);
    QCOMPARE(g.colWidth(0), 35); // the four-digit text has the most characters
    QCOMPARE(g.colWidth(1), 3);  // every cell empty
}

void TestGrid::resizeKeepsCells() {
    ResultGrid g(2, 2);
    g.setCell(1, 1, "x");
    g.setColCount(4);
    g.setRowCount(5);
    QCOMPARE(g.cell(1, 1), QStringLiteral("x"));
    QCOMPARE(g.cell(3, 4), QString());
    g.setColCount(1);
    g.setColCount(2);
    // Shrinking to one column drops column 1, and growing again does not bring "x" back.
    QCOMPARE(g.cell(1, 1), QString()); // dropped when it fell outside
    g.setRowCount(0);
    // A row count of 0 is clamped to 1.
    QCOMPARE(g.rowCount(), 1);
}

// The rows of a result shown in the grid: cells written by hand win over them, what a shrink
// cuts off does not come back when the grid grows, and a later block at another place keeps
// the earlier block's cells it does not cover. Texts of any script come back as they went in.
void TestGrid::resultBlockEdges() {
    ResultGrid g(3, 4);
    QueryResult q = makeResult({"a", "b"}, {{"1", "甲"}, {"2", ""}, {"3", "丙丁"}});
    // The block starts at column 1, row 1. "丙丁" counts as two characters in cellLength.
    g.setResultBlock(q, 1, 1);
    QCOMPARE(g.rowTexts(1), QStringList({"", "1", "甲"}));
    QCOMPARE(g.rowTexts(3), QStringList({"", "3", "丙丁"}));
    QCOMPARE(g.cellLength(2, 3), 2);
    // Cells set by hand replace the result's text ("甲") or add to it ("x").
    g.setCell(2, 1, QString());
    g.setCell(0, 2, QStringLiteral("x"));
    QCOMPARE(g.rowTexts(1), QStringList({"", "1", ""}));
    QCOMPARE(g.rowTexts(2), QStringList({"x", "2", ""}));
    g.setRowCount(2);
    g.setColCount(2);
    // After shrinking to 2 × 2 and regrowing to 3 × 4, only the cells inside the 2 × 2 area
    // remain. Column 2's "甲" and the rows below 1, including the hand-set "x", come back empty.
    g.setRowCount(4);
    g.setColCount(3);
    QCOMPARE(g.rowTexts(1), QStringList({"", "1", ""}));
    QCOMPARE(g.rowTexts(2), QStringList({"", "", ""}));
    QCOMPARE(g.rowTexts(3), QStringList({"", "", ""}));

    ResultGrid h(3, 3);
    h.setResultBlock(makeResult({"a", "b", "c"}, {{"1", "2", "3"}, {"4", "5", "6"}}), 0, 1);
    // The second block covers only column 2, row 2, replacing "6". The rest of the first block
    // stays.
    h.setResultBlock(makeResult({"d"}, {{"9"}}), 2, 2);
    QCOMPARE(h.rowTexts(1), QStringList({"1", "2", "3"}));
    QCOMPARE(h.rowTexts(2), QStringList({"4", "5", "9"}));
}

// A result holds its texts in blocks of a megabyte: many cells, and a cell longer than a block,
// read back exactly, empty cells included.
void TestGrid::resultTextsAcrossBlocks() {
    QueryResult q({"a", "b"});
    QList<QStringList> rows;
    for (int r = 0; r < 3000; ++r) {
        // Every seventh "a" cell is empty and the others repeat one CJK character 300 to 310
        // times. Row 1500's "b" cell holds 1,200,000 characters, longer than one block.
        const QString a = r % 7 == 0 ? QString() : QString(300 + r % 11, QChar(0x4E00 + r % 50));
        const QString b = r == 1500 ? QString(1200000, QLatin1Char('x')) : QString::number(r);
        q.appendCell(a);
        // This cell is appended as UTF-8 bytes with an explicit length, while "a" goes in as a
        // QString, so both paths are checked against the same stored rows.
        q.appendCellUtf8(b.toUtf8().constData(), b.toUtf8().size());
        rows.append({a, b});
    }
    QCOMPARE(q.recordCount(), 3000);
    for (int r = 0; r < 3000; ++r) {
        QCOMPARE(q.cell(r, 0), rows[r][0]);
        QCOMPARE(q.cell(r, 1), rows[r][1]);
    }
    // A copy must read the same texts, including the last cell.
    const QueryResult copy = q;
    QCOMPARE(copy.cell(2999, 0), rows[2999][0]);
}

void TestGrid::statusExpression() {
    const QString expr = StatusCaseExpression();
    const QStringList lines = expr.split("\r\n");
    // Every line ends with CR LF, so splitting leaves an empty string after the last line. That
    // gives 20 pieces for 19 lines: " case ", 17 "when" lines and " end".
    QCOMPARE(lines.size(), 20); // nineteen lines, each ended by CR LF
    QCOMPARE(lines.last(), QString());
    QCOMPARE(lines[0], QStringLiteral(" case "));
    QCOMPARE(lines[1], QStringLiteral(" when Status = 0 then ' 正常 '"));
    QCOMPARE(lines[6], QStringLiteral(" when Status = 10 then ' 超期 & 欠款 '"));
    QCOMPARE(lines[13], QStringLiteral(" when Status = 96 then ' 挂失 & 失效 '"));
    QCOMPARE(lines[17], QStringLiteral(" when Status = 328 then ' 欠款 & 失效 & 自停 '"));
    QCOMPARE(lines[18], QStringLiteral(" end"));
}

void TestGrid::statusChoicesAndFilter_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("filter");
    // Choice 0 gives no filter. For every other choice, the number before "#" is copied after
    // "p.Status =" with any leading blank kept, as " 96" shows, while a blank after the name is
    // dropped. In the rows checked, choice i and expression line i name the same status number.
    QTest::newRow("all") << 0 << "全部 "
                         << "";
    QTest::newRow("normal") << 1 << "0#正常"
                            << " and  p.Status = 0";
    QTest::newRow("overdue") << 3 << "2#超期"
                             << " and  p.Status = 2";
    QTest::newRow("breach, trailing blank") << 7 << "16#违约 "
                                            << " and  p.Status = 16";
    QTest::newRow("96, leading blank") << 13 << " 96#挂失 & 失效"
                                       << " and  p.Status =  96";
    QTest::newRow("last") << 17 << "328#欠款 & 失效 & 自停"
                          << " and  p.Status = 328";
}

void TestGrid::statusChoicesAndFilter() {
    QFETCH(int, index);
    QFETCH(QString, item);
    QFETCH(QString, filter);
    const QStringList items = StatusChoiceItems();
    QCOMPARE(items.size(), 18);
    QCOMPARE(items[index], item);
    QCOMPARE(StatusFilterLine(index, items[index]), filter);
}

void TestGrid::tableAndCsvOutput() {
    ResultGrid g(3, 3);
    g.setCell(0, 0, "排名");
    g.setCell(1, 0, "院系");
    g.setCell(2, 0, "小计");
    g.setCell(0, 1, "1");
    g.setCell(1, 1, "Physics, \"A\"");
    g.setCell(2, 1, "12");
    // Each column is padded to its widest cell plus two spaces, with CJK characters counting two.
    // "排名" takes 4 + 2 = 6 and "1" gets five spaces. The last column is not padded, and the
    // all-empty third row comes out as a bare newline.
    QCOMPARE(GridToTable(g), QStringLiteral("排名  院系          小计\n"
                                            "1     Physics, \"A\"  12\n"
                                            "\n"));
    // The CSV starts with a UTF-8 BOM and ends each row with CR LF. A field with a comma or quote
    // is quoted and its quotes are doubled, and the empty row gives ",,".
    QCOMPARE(GridToCsv(g), QByteArray("\xEF\xBB\xBF") +
                               QStringLiteral("排名,院系,小计\r\n1,\"Physics, \"\"A\"\"\",12\r\n"
                                              ",,\r\n")
                                   .toUtf8());
}

void TestGrid::csvFormulaCells_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("field");
    // What a spreadsheet would run as a formula is marked as text with a leading apostrophe.
    QTest::newRow("equals") << "=1+2"
                            << "'=1+2";
    QTest::newRow("plus") << "+86 10 6275"
                          << "'+86 10 6275";
    QTest::newRow("minus") << "-2+3"
                           << "'-2+3";
    QTest::newRow("at") << "@SUM(A1)"
                        << "'@SUM(A1)";
    QTest::newRow("tab") << "\t=1"
                         << "'\t=1";
    // A field holding CR or LF is also quoted, with the apostrophe inside the quotes.
    QTest::newRow("carriage return") << "\r=1"
                                     << "\"'\r=1\"";
    QTest::newRow("quoted as well") << "=HYPERLINK(\"http://x\",\"y\")"
                                    << "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"";
    QTest::newRow("lone minus") << "-"
                                << "'-";
    // Numbers stay numbers, other texts as they are.
    QTest::newRow("negative amount") << "-48.00"
                                     << "-48.00";
    QTest::newRow("negative integer") << "-3"
                                      << "-3";
    QTest::newRow("negative change in per cent") << "-4.3%"
                                                 << "-4.3%";
    // A text that starts like a number but goes on as a formula is marked.
    QTest::newRow("per cent of a formula") << "-1%+A1"
                                           << "'-1%+A1";
    QTest::newRow("number then text") << "-48.00\n"
                                      << "\"'-48.00\n\"";
    QTest::newRow("equals inside") << "a=1+2"
                                   << "a=1+2";
    QTest::newRow("leading blank") << " =1"
                                   << " =1";
    QTest::newRow("empty") << ""
                           << "";
}

void TestGrid::csvFormulaCells() {
    QFETCH(QString, cell);
    QFETCH(QString, field);
    QCOMPARE(CsvField(cell), field);
    // The same rule for every cell of a grid, headers included.
    ResultGrid g(2, 2);
    g.setCell(0, 0, cell);
    g.setCell(1, 1, cell);
    // The cell appears in header position (0,0) and in data position (1,1), so the two rows read
    // "field," and ",field".
    QCOMPARE(GridToCsv(g),
             QByteArray("\xEF\xBB\xBF") + (field + ",\r\n," + field + "\r\n").toUtf8());
}

void TestGrid::csvFieldsReadBack_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("readBack");
    // Most fields must read back exactly as they went in, so this adds rows whose two columns are
    // equal.
    const auto same = [](const char* name, const QString& field) {
        QTest::newRow(name) << field << field;
    };
    same("quote in front", QStringLiteral("\"红楼梦\"评注"));
    same("quote inside and at the end", QStringLiteral("红楼梦\"评注\""));
    same("quote only", QStringLiteral("\""));
    same("comma", QStringLiteral("Physics, A"));
    same("CR", QStringLiteral("一班\r二班"));
    same("LF", QStringLiteral("一班\n二班"));
    same("CR LF", QStringLiteral("一班\r\n二班"));
    same("leading blank", QStringLiteral(" 0012"));
    same("empty", QString());
    // A cell a spreadsheet would run as a formula reads back marked as text.
    QTest::newRow("formula") << QStringLiteral("=1+2") << QStringLiteral("'=1+2");
    QTest::newRow("formula with a quote")
        << QStringLiteral("=\"红楼梦\"&A1") << QStringLiteral("'=\"红楼梦\"&A1");
}

void TestGrid::csvFieldsReadBack() {
    // The field in the middle of a row and at both ends of the next, read back by another
    // reader: every cell as it was, every row where it was.
    QFETCH(QString, field);
    QFETCH(QString, readBack);
    ResultGrid g(3, 3);
    const QList<QStringList> cells{
        {"排名", "院系", "小计"}, {"1", field, "12"}, {field, "", field}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            g.setCell(c, r, cells[r][c]);
    const QList<QStringList> expected{
        {"排名", "院系", "小计"}, {"1", readBack, "12"}, {readBack, "", readBack}};
    // An empty list from the helper fails this comparison as well.
    QCOMPARE(readCsvWithPython(GridToCsv(g)), expected);
}

QTEST_GUILESS_MAIN(TestGrid)
#include "tst_grid.moc"
