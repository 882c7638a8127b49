// Reading the active sheet of .xlsx and .xls workbooks made by a real spreadsheet program,
// hand-made packages, and damaged files.

#include "XlsxBuilder.h"
#include "core/Errors.h"
#include "report/ResultGrid.h"
#include "report/Workbook.h"
#include "workbook/WorkbookReader.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

// Joins the directory given by the build macro TAMBRIX_TEST_DATA with a fixture's bare name. The
// macro must expand to a string literal so that it can be pasted before "/".
QString fixture(const QString& name) {
    return QStringLiteral(TAMBRIX_TEST_DATA "/") + name;
}

// Every non-empty cell as "R<row>C<col>=<text>", row by row.
QStringList cellsOf(const SheetCells& sheet) {
    // The walk runs from 1 to maxRow and from 1 to maxCol, so it costs maxRow times maxCol
    // lookups. For the XFD shape that would be 20,000 times 16,384 lookups, so that case checks
    // single cells instead. A cell holding empty text looks the same here as no cell at all.
    QStringList out;
    for (int r = 1; r <= sheet.maxRow(); ++r)
        for (int c = 1; c <= sheet.maxCol(); ++c)
            if (!sheet.cell(r, c).isEmpty())
                out.append(QStringLiteral("R%1C%2=%3").arg(r).arg(c).arg(sheet.cell(r, c)));
    return out;
}

} // namespace

// Registers DateKind as a metatype so that QTest::addColumn<DateKind> and QFETCH can carry it in
// data rows.
Q_DECLARE_METATYPE(DateKind)

class TestWorkbookRead : public QObject {
    Q_OBJECT
private slots:
    void readsTheActiveSheet_data();
    void readsTheActiveSheet();
    void sparseAndOutOfOrderCells();
    void chartSheetOpenedOnGivesTheFirstWorksheet();
    void exportedWorkbookReadsBackAsWritten_data();
    void exportedWorkbookReadsBackAsWritten();
    void numberTexts_data();
    void numberTexts();
    void xlsxValueTexts_data();
    void xlsxValueTexts();
    void dateFormats_data();
    void dateFormats();
    void dateTexts_data();
    void dateTexts();
    void damagedFilesFailClearly_data();
    void damagedFilesFailClearly();
    void hostileWorkbooks_data();
    void hostileWorkbooks();
    void damagedCompoundFiles_data();
    void damagedCompoundFiles();

private:
    // One temporary directory serves the whole test object. xlsxValueTexts, hostileWorkbooks and
    // damagedCompoundFiles each reuse one file name in it on every data row, and each write
    // truncates the file first.
    QTemporaryDir m_dir;
};

void TestWorkbookRead::readsTheActiveSheet_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheetName");
    QTest::addColumn<QStringList>("cells");

    // Every expected list names only non-empty cells, in row-major order as cellsOf gives them.
    // For example, isbn_list has no R4C2 because that cell is blank.
    const QStringList isbn{"R1C1=ISBN",
                           "R1C2=题名",
                           "R1C3=作者",
                           "R2C1=978-7-111-11111-1",
                           "R2C2=计算机网络",
                           "R2C3=谢希仁",
                           "R3C1=9787111111111",
                           "R3C2=数据结构（C语言版）",
                           "R3C3=严蔚敏",
                           "R4C1=7302123456",
                           "R4C3=佚名",
                           "R5C1=9787302000000",
                           "R5C2=C++ Primer 中文版"};
    const QStringList gap{"R1C1=登录号", "R2C1=A0001", "R3C1=A0002", "R4C1=A0003",
                          "R5C2=stray",  "R6C1=A0005", "R7C1=A0006"};
    const QStringList titleOnly{"R1C1=ISBN", "R1C2=题名"};
    const QStringList emptyA1{"R1C2=题名", "R2C1=A0001", "R2C2=计算机网络", "R3C1=A0002",
                              "R3C2=数据结构"};
    const QStringList shortTitle{
        "R1C1=登录号",        "R2C1=A0001",    "R2C2=TP393/12", "R2C3=978-7-111-11111-1",
        "R2C4=计算机网络",    "R2C5=extra",    "R3C1=A0002",    "R3C2=TP311/8",
        "R3C3=9787302000000", "R3C4=数据结构", "R3C5=extra"};
    const QStringList secondSheet{"R1C1=ISBN", "R2C1=9787111111111", "R3C1=9787302000000"};
    QStringList types{"R1C1=值",
                      "R1C2=说明",
                      "R2C1=9787111111111",
                      "R2C2=ISBN typed as a number",
                      "R3C1=12",
                      "R3C2=small whole number",
                      "R4C1=0.5",
                      "R4C2=fraction",
                      "R5C1=-3.25",
                      "R5C2=negative",
                      "R6C1=123456789012345",
                      "R6C2=15 digits",
                      "R7C1=2",
                      "R7C2=formula giving a number",
                      "R8C1=abc",
                      "R8C2=formula giving text",
                      "R9C1=TRUE",
                      "R9C2=boolean",
                      "R10C1=计算机网络",
                      "R10C2=rich text, two runs",
                      "R11C1=0012",
                      "R11C2=text that looks like a number",
                      "R12C1= 有空格 ",
                      "R12C2=blanks around"};

    // Each fixture exists as both .xlsx and .xls, and both forms must read to the same sheet name
    // and cells. The loop therefore adds one row per format, named for example "isbn_list.xls".
    for (const char* ext : {"xlsx", "xls"}) {
        const QString e = QString::fromLatin1(ext);
        // The lambda captures ext and e by reference, which is fine because it is only called
        // inside the same loop iteration.
        auto row = [&](const char* base, const QString& sheet, const QStringList& cells) {
            QTest::addRow("%s.%s", base, ext)
                << QStringLiteral("%1.%2").arg(QLatin1String(base), e) << sheet << cells;
        };
        row("isbn_list", "图书", isbn);
        row("gap_in_column1", "Sheet1", gap);
        row("title_only", "Sheet1", titleOnly);
        row("empty_a1", "Sheet1", emptyA1);
        row("short_title", "Sheet1", shortTitle);
        row("second_sheet_active", "清单", secondSheet);
    }
    // Cells as the spreadsheet shows them: dates, numbers to 15 digits, formula results.
    const QStringList shown{"2024-01-15", "2024-01-15", "2024-01-15 12:00:00",
                            "06:00:00",   "2024-01-15", "2024-01-15",
                            "1234.5",     "7",          "3",
                            "0.3",        "0.3",        "12345678901234600000",
                            "#DIV/0!",    "字字字",     "TRUE"};
    // Row 1 holds the title, and shown[i] is expected at row i + 2 in column 1. So "1234.5" (index
    // 6) is R8C1 and "TRUE" (index 14) is R16C1.
    QStringList display{"R1C1=值"};
    for (int i = 0; i < shown.size(); ++i)
        display.append(QStringLiteral("R%1C1=%2").arg(i + 2).arg(shown[i]));
    for (const char* ext : {"xlsx", "xls"}) {
        const QString e = QString::fromLatin1(ext);
        QTest::addRow("cell_types.%s", ext) << "cell_types." + e << "Sheet1" << types;
        QTest::addRow("cell_display.%s", ext) << "cell_display." + e << "Sheet1" << display;
    }
}

void TestWorkbookRead::readsTheActiveSheet() {
    QFETCH(QString, file);
    QFETCH(QString, sheetName);
    QFETCH(QStringList, cells);
    // The fixture's own choice of active sheet decides which sheet is read, so sheetName checks
    // that choice as well as the cells.
    const SheetCells sheet = ReadActiveSheet(fixture(file));
    QCOMPARE(sheet.name(), sheetName);
    QStringList got = cellsOf(sheet);
    // cell_display keeps notes in column 2 that the display list leaves out, so only cells whose
    // text contains "C1=" are kept. "R2C10=" would not match, because "C1" is followed by "0"
    // there.
    if (file.startsWith(QLatin1String("cell_display"))) // the notes in column 2 aside
        got.removeIf([](const QString& c) { return !c.contains(QLatin1String("C1=")); });
    QCOMPARE(got, cells);
}

void TestWorkbookRead::sparseAndOutOfOrderCells() {
    // Rows and cells out of order, cells and a row without a reference, inline strings, rich
    // text with phonetic hints, escaped characters, an empty value, a far cell, parts reached
    // only through relationships.
    const SheetCells sheet = ReadActiveSheet(fixture(QStringLiteral("handmade_out_of_order.xlsx")));
    QCOMPARE(sheet.name(), QStringLiteral("data"));
    // The far cell R10C5 sets both bounds, even though rows 4 to 9 and most columns hold nothing.
    QCOMPARE(sheet.maxRow(), 10);
    QCOMPARE(sheet.maxCol(), 5);
    QCOMPARE(cellsOf(sheet),
             (QStringList{"R1C1=ISBN", "R1C2=计算机 网络", "R2C1=9787111111111", "R2C3=FALSE",
                          QStringLiteral("R3C1=line\rbreak and _x0041_"), "R3C2=third-B",
                          "R10C5=#N/A"}));
    // Cells that lie inside the bounds but were never written, and coordinates outside them (row
    // or column 0, row 11), are all expected to read as empty text rather than fail.
    QCOMPARE(sheet.cell(2, 2), QString());
    QCOMPARE(sheet.cell(5, 5), QString());
    QCOMPARE(sheet.cell(0, 1), QString());
    QCOMPARE(sheet.cell(1, 0), QString());
    QCOMPARE(sheet.cell(11, 1), QString());
}

void TestWorkbookRead::chartSheetOpenedOnGivesTheFirstWorksheet() {
    // The workbook opens on a chart sheet. The reader is expected to fall back to the first
    // worksheet and to explain that fallback through note().
    const SheetCells sheet = ReadActiveSheet(fixture(QStringLiteral("chart_sheet_active.xlsx")));
    QCOMPARE(sheet.name(), QStringLiteral("借阅数据"));
    QCOMPARE(sheet.note(), QStringLiteral("工作簿打开时显示的“借阅图表”不是工作表（可能是图表），"
                                          "已读取第一张工作表“借阅数据”。"));
    // Only the first four cells are checked; maxRow stands in for the rest of the sheet.
    QCOMPARE(cellsOf(sheet).mid(0, 4),
             (QStringList{"R1C1=月份", "R1C2=借书", "R2C1=1月", "R2C2=10"}));
    QCOMPARE(sheet.maxRow(), 7);
}

void TestWorkbookRead::exportedWorkbookReadsBackAsWritten_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("number-like") << "9787111111111";
    QTest::newRow("leading zeros") << "000123";
    QTest::newRow("blanks around") << "  题名  ";
    QTest::newRow("line breaks") << "a\r\nb\nc\rd";
    QTest::newRow("tab") << "a\tb";
    QTest::newRow("control character") << QStringLiteral("\u0001ctl\u001f");
    QTest::newRow("escape-like text") << "x_x0041_y _x005F_";
    QTest::newRow("markup") << "<b>&amp;</b>";
    QTest::newRow("formula-like") << "=SUM(A1:A2)";
    QTest::newRow("outside the BMP") << QStringLiteral("\U0002A6A5字");
}

void TestWorkbookRead::exportedWorkbookReadsBackAsWritten() {
    QFETCH(QString, text);
    // The grid is 3 by 3, and only three cells are set. The six unset cells must read back as
    // empty too, because the loop below compares all nine.
    ResultGrid grid(3, 3);
    grid.setCell(0, 0, QStringLiteral("序号"));
    // Judging by the comparison below, grid.cell takes (column, row). So this cell lands at R2C3
    // and the next at R3C2. Two transposed copies expose a writer that swaps its axes.
    grid.setCell(2, 1, text);
    grid.setCell(1, 2, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("round.xlsx"));
    SheetCells sheet;
    // An ETambrixError from writing or reading becomes a QFAIL carrying its message. QFAIL returns
    // from the test, so the comparisons below never see a default-built sheet.
    try {
        WriteGridsToWorkbook({&grid}, path);
        sheet = ReadActiveSheet(path);
    } catch (const ETambrixError& e) {
        QFAIL(qPrintable(e.message()));
    }
    // The sheet name is fixed by WriteGridsToWorkbook, not by the grid.
    QCOMPARE(sheet.name(), QStringLiteral("sg"));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            QCOMPARE(sheet.cell(r + 1, c + 1), grid.cell(c, r));
}

void TestWorkbookRead::numberTexts_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("exact"); // the text reads back as the same number
    QTest::newRow("ISBN") << 9787111111111.0 << "9787111111111" << true;
    QTest::newRow("small") << 12.0 << "12" << true;
    QTest::newRow("half") << 0.5 << "0.5" << true;
    QTest::newRow("negative") << -3.25 << "-3.25" << true;
    QTest::newRow("negative whole") << -42.0 << "-42" << true;
    QTest::newRow("largest whole of 15 digits") << 999999999999999.0 << "999999999999999" << true;
    QTest::newRow("zero") << 0.0 << "0" << true;
    QTest::newRow("negative zero") << -0.0 << "0" << true;
    QTest::newRow("15 digits") << 123456789012345.0 << "123456789012345" << true;
    QTest::newRow("15 digits with a fraction") << 1234567.89012345 << "1234567.89012345" << true;
    QTest::newRow("rounding noise") << 0.1 + 0.2 << "0.3" << false;
    // Text is rounded to 15 significant digits and padded with zeros. So 1234567890123456 becomes
    // "1234567890123460", which no longer parses to the same value.
    QTest::newRow("16 digits") << 1234567890123456.0 << "1234567890123460" << false;
    QTest::newRow("20 digits") << 12345678901234567890.0 << "12345678901234600000" << false;
    QTest::newRow("20 digits, round") << 1e20 << "100000000000000000000" << true;
    QTest::newRow("huge") << 1e21 << "1e+21" << true;
    QTest::newRow("tiny") << 1e-7 << "1e-07" << true;
    QTest::newRow("small fraction") << 0.000123 << "0.000123" << true;
    QTest::newRow("17 digits of a fraction") << 2.0 / 3 << "0.666666666666667" << false;
}

void TestWorkbookRead::numberTexts() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QFETCH(bool, exact);
    QCOMPARE(NumberCellText(value), text);
    // Both the text and its round-trip property are checked, so a formatter that prints more
    // digits than 15 fails the first comparison even when it would make the second one true.
    QCOMPARE(text.toDouble() == value, exact);
}

void TestWorkbookRead::xlsxValueTexts_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("ISBN") << QByteArray("9787111111111") << "9787111111111";
    QTest::newRow("15 digits") << QByteArray("123456789012345") << "123456789012345";
    QTest::newRow("negative 15 digits") << QByteArray("-123456789012345") << "-123456789012345";
    QTest::newRow("16 digits") << QByteArray("1234567890123456") << "1234567890123460";
    QTest::newRow("17 digits written") << QByteArray("0.30000000000000004") << "0.3";
    QTest::newRow("exponent") << QByteArray("1.23456789012346E+19") << "12345678901234600000";
}

void TestWorkbookRead::xlsxValueTexts() {
    QFETCH(QByteArray, value);
    QFETCH(QString, text);
    // Every data row overwrites values.xlsx in m_dir.
    const QString path = m_dir.filePath(QStringLiteral("values.xlsx"));
    // The cell has no t attribute, so its <v> is the stored number as written. The 15-digit
    // rounding is expected to apply to that raw text too, for example "1.23456789012346E+19"
    // becomes "12345678901234600000".
    QVERIFY(xlsxbuilder::writeWorkbook(
        path, "<row r=\"1\"><c r=\"A1\"><v>" + value + "</v></c></row>", QByteArray()));
    QCOMPARE(ReadActiveSheet(path).cell(1, 1), text);
}

void TestWorkbookRead::dateFormats_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("code");
    QTest::addColumn<DateKind>("kind");
    QTest::newRow("General") << 0 << "" << DateKind::None;
    QTest::newRow("built-in date") << 14 << "" << DateKind::Date;
    QTest::newRow("built-in time") << 21 << "" << DateKind::Time;
    QTest::newRow("built-in date and time") << 22 << "" << DateKind::DateTime;
    QTest::newRow("built-in elapsed time") << 46 << "" << DateKind::Time;
    QTest::newRow("Chinese built-in date") << 31 << "" << DateKind::Date;
    QTest::newRow("Chinese built-in time") << 55 << "" << DateKind::Time;
    QTest::newRow("built-in text") << 49 << "" << DateKind::None;
    QTest::newRow("year month day") << 164 << "yyyy\\-mm\\-dd" << DateKind::Date;
    QTest::newRow("month and year") << 164 << "mmm yy" << DateKind::Date;
    QTest::newRow("hours and minutes") << 164 << "hh:mm" << DateKind::Time;
    QTest::newRow("elapsed hours") << 164 << "[h]:mm" << DateKind::Time;
    QTest::newRow("both") << 164 << "yyyy/m/d h:mm AM/PM" << DateKind::DateTime;
    QTest::newRow("Chinese date") << 164 << "[$-804]yyyy\"年\"m\"月\"d\"日\"" << DateKind::Date;
    QTest::newRow("letters in quotes") << 164 << "0\" days\"" << DateKind::None;
    QTest::newRow("colour and locale") << 164 << "[Red][$-409]#,##0.00" << DateKind::None;
    QTest::newRow("escaped letter") << 164 << "0\\d" << DateKind::None;
    QTest::newRow("scientific") << 164 << "0.00E+00" << DateKind::None;
    QTest::newRow("text") << 164 << "@" << DateKind::None;
    // These two rows show that a non-empty format code decides, whatever the id: the code
    // "hh:mm:ss" makes id 50 a time, and the code "0.00" makes date id 14 plain.
    QTest::newRow("a writer's own code under a built-in id") << 50 << "hh:mm:ss" << DateKind::Time;
    QTest::newRow("built-in id with a plain code") << 14 << "0.00" << DateKind::None;
}

void TestWorkbookRead::dateFormats() {
    QFETCH(int, id);
    QFETCH(QString, code);
    QFETCH(DateKind, kind);
    QCOMPARE(NumberFormatDateKind(id, code), kind);
}

void TestWorkbookRead::dateTexts_data() {
    QTest::addColumn<double>("serial");
    QTest::addColumn<DateKind>("kind");
    QTest::addColumn<bool>("from1904");
    QTest::addColumn<QString>("text");
    // In the 1900 system, serial 45306 is 2024-01-15. The fraction .75 is dropped for Date but
    // kept for DateTime, where .5 gives 12:00:00.
    QTest::newRow("date") << 45306.0 << DateKind::Date << false << "2024-01-15";
    QTest::newRow("date, time of day dropped")
        << 45306.75 << DateKind::Date << false << "2024-01-15";
    QTest::newRow("date and time")
        << 45306.5 << DateKind::DateTime << false << "2024-01-15 12:00:00";
    // 0.375 of a day is 9 hours. The extra 1e-10 of a day is about 9 microseconds, so rounding to
    // the second still gives 09:00:00.
    QTest::newRow("time to the second") << 0.3750000001 << DateKind::Time << false << "09:00:00";
    // Serials 59 and 61 fall on either side of 1900-03-01. Serial 60 between them is not covered.
    QTest::newRow("before 1900-03-01") << 59.0 << DateKind::Date << false << "1900-02-28";
    QTest::newRow("1900-03-01") << 61.0 << DateKind::Date << false << "1900-03-01";
    // The same date in the 1904 system is 1462 serials lower: 45306 - 1462 = 43844.
    QTest::newRow("1904 system") << 43844.0 << DateKind::Date << true << "2024-01-15";
    // Serials below 0 or after year 9999, and numbers whose kind is None, are all expected to give
    // empty text rather than a date.
    QTest::newRow("negative") << -1.0 << DateKind::Date << false << "";
    QTest::newRow("past 9999") << 2958466.0 << DateKind::Date << false << "";
    QTest::newRow("not a date") << 45306.0 << DateKind::None << false << "";
}

void TestWorkbookRead::dateTexts() {
    QFETCH(double, serial);
    QFETCH(DateKind, kind);
    QFETCH(bool, from1904);
    QFETCH(QString, text);
    QCOMPARE(DateCellText(serial, kind, from1904), text);
}

void TestWorkbookRead::damagedFilesFailClearly_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("messagePart");
    QTest::newRow("not a zip") << "bad_not_a_zip.xlsx"
                               << "已损坏或不是工作簿";
    QTest::newRow("truncated xlsx") << "bad_truncated.xlsx"
                                    << "已损坏或不是工作簿";
    QTest::newRow("truncated xls") << "bad_truncated.xls"
                                   << "已损坏或不是工作簿";
    QTest::newRow("zip without a sheet") << "bad_no_sheet.xlsx"
                                         << "没有工作簿部件";
    QTest::newRow("broken sheet XML") << "bad_broken_xml.xlsx"
                                      << "xl/worksheets/data.xml";
    QTest::newRow("renamed text .xlsx") << "bad_renamed_text.xlsx"
                                        << "不是Excel工作簿";
    QTest::newRow("renamed text .xls") << "bad_renamed_text.xls"
                                       << "不是Excel工作簿";
    QTest::newRow("missing file") << "no_such_file.xlsx"
                                  << "无法打开工作簿";
}

void TestWorkbookRead::damagedFilesFailClearly() {
    QFETCH(QString, file);
    QFETCH(QString, messagePart);
    // Only EWorkbookError is caught. Any other exception escapes and fails the test run rather
    // than this row.
    try {
        ReadActiveSheet(fixture(file));
        QFAIL("no error");
    } catch (const EWorkbookError& e) {
        QVERIFY2(e.message().contains(messagePart), qPrintable(e.message()));
        // The message must name the file as well as the fault. contains(file) matches the bare
        // name, so a message that quotes the full path also passes.
        QVERIFY2(e.message().contains(file), qPrintable(e.message()));
    }
}

// Workbooks shaped to cost time or memory out of proportion, made here. Each reads in time
// linear in its size and memory proportional to its cells, or is refused clearly.
enum class Shape {
    RowsOutOfOrder,     // 200,000 rows, the first one written last
    RowsWrittenTwice,   // a row's cells in two places, one cell twice
    OneCellAtXfdPerRow, // 20,000 rows holding column XFD only
    TitleColumns16384,  // a title across every column above 3,000 keys
    HugeSharedString,   // one text larger than the whole budget
    TwoPartsOverBudget, // parts each within the budget, together beyond it
    RowsWithoutNumbers, // rows without "r" past the last row a sheet has
    CellsWithoutRefs,   // cells without "r" past the last column
};
// Registers Shape so that it can be a QTest data column.
Q_DECLARE_METATYPE(Shape)

void TestWorkbookRead::hostileWorkbooks_data() {
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<QString>("error"); // empty: the sheet reads
    // Most shapes use the reader's normal budget. Only the two size shapes lower it, so that they
    // stay small enough to build quickly.
    const qint64 full = kWorkbookBudget;
    QTest::newRow("rows out of order") << Shape::RowsOutOfOrder << full << QString();
    QTest::newRow("a row written twice") << Shape::RowsWrittenTwice << full << QString();
    QTest::newRow("one cell at XFD per row") << Shape::OneCellAtXfdPerRow << full << QString();
    QTest::newRow("16,384 title columns") << Shape::TitleColumns16384 << full << "工作簿太大";
    // 4 << 20 is 4,194,304 bytes. The one shared string below is 5 << 20, which is 5,242,880
    // bytes, already beyond it on its own.
    QTest::newRow("a shared string beyond the budget")
        << Shape::HugeSharedString << qint64(4 << 20) << "工作簿太大";
    // Each part carries 5 << 19 = 2,621,440 filler bytes, within the 4,194,304-byte budget.
    // Together they come to 5,242,880 bytes, so only a budget summed across parts refuses it.
    QTest::newRow("two parts beyond the budget together")
        << Shape::TwoPartsOverBudget << qint64(4 << 20) << "工作簿太大";
    QTest::newRow("rows without numbers past row 1,048,576")
        << Shape::RowsWithoutNumbers << full << "超过 1048576 行";
    QTest::newRow("cells without references past column XFD")
        << Shape::CellsWithoutRefs << full << "超过 16384 列";
}

void TestWorkbookRead::hostileWorkbooks() {
    QFETCH(Shape, shape);
    QFETCH(qint64, budget);
    QFETCH(QString, error);
    QByteArray rows;
    QByteArray shared;
    switch (shape) {
    case Shape::RowsOutOfOrder:
        // Rows 2 to 200,000 come first and row 1 comes last. A reader that shifts or re-sorts on
        // every out-of-order row would grow quadratically here.
        for (int r = 2; r <= 200000; ++r)
            rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) +
                    "\" t=\"inlineStr\"><is><t>k" + QByteArray::number(r) + "</t></is></c></row>";
        rows += "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>first</t></is></c></row>";
        break;
    case Shape::RowsWrittenTwice:
        // Row 3 appears twice, and B3 is written first as 2 and later as 4. The expected result
        // keeps the later value and counts 3 cells, not 4.
        rows = "<row r=\"3\"><c r=\"B3\"><v>2</v></c></row><row r=\"1\"><c r=\"A1\"><v>1</v></c>"
               "</row><row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><v>4</v></c></row>";
        break;
    case Shape::OneCellAtXfdPerRow:
        for (int r = 1; r <= 20000; ++r)
            rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" + QByteArray::number(r) +
                    "\"><v>" + QByteArray::number(r) + "</v></c></row>";
        break;
    case Shape::TitleColumns16384:
        // Neither the cells nor rows 2 to 3,000 have an "r", so their positions follow from their
        // order. Every cell points at shared string 0, "x", so the part stays small while the
        // sheet spans 16,384 columns; at the full budget it is expected to be refused.
        rows = "<row r=\"1\">";
        for (int c = 1; c <= 16384; ++c)
            rows += "<c t=\"s\"><v>0</v></c>";
        rows += "</row>";
        for (int r = 2; r <= 3000; ++r)
            rows += "<row><c t=\"s\"><v>0</v></c></row>";
        shared = "<si><t>x</t></si>";
        break;
    case Shape::HugeSharedString:
        rows = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
        shared = "<si><t>" + QByteArray(5 << 20, 'a') + "</t></si>";
        break;
    case Shape::TwoPartsOverBudget:
        // The sheet's filler sits inside an XML comment, so the part grows by 2.5 MiB without
        // adding any cells.
        rows = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row><!--" +
               QByteArray(5 << 19, 'b') + "-->";
        shared = "<si><t>" + QByteArray(5 << 19, 'a') + "</t></si>";
        break;
    case Shape::RowsWithoutNumbers:
        // One row holding a cell is followed by 1,048,576 empty rows without numbers. Counting by
        // position, the last of them is row 1,048,577, one past the limit the message names.
        rows = "<row><c><v>1</v></c></row>" + QByteArray("<row/>").repeated(1048576);
        break;
    case Shape::CellsWithoutRefs:
        // 16,385 cells without references fill columns 1 to 16,385, one past XFD (column 16,384).
        rows = "<row>" + QByteArray("<c><v>1</v></c>").repeated(16385) + "</row>";
        break;
    }
    const QString path = m_dir.filePath(QStringLiteral("hostile.xlsx"));
    QVERIFY(xlsxbuilder::writeWorkbook(path, rows, shared));
    // The source text, about 6 MiB for the rows-without-numbers case, is freed before the read so
    // that it does not add to the memory the read itself uses.
    rows.clear();
    shared.clear();

    SheetCells sheet;
    try {
        // A read that succeeds must be for a row whose expected error is empty. A refusal must
        // contain the expected text and the file name. An empty expected error fails the catch
        // branch, because !error.isEmpty() is false.
        sheet = ReadActiveSheet(path, budget);
        QVERIFY2(error.isEmpty(), "the workbook was read");
    } catch (const EWorkbookError& e) {
        QVERIFY2(!error.isEmpty() && e.message().contains(error), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("hostile.xlsx")), qPrintable(e.message()));
        // After a refusal that was expected, there is nothing more to check for that row.
        return;
    }
    // Only the three shapes that are expected to read have checks. The default branch fails for
    // any shape that reads without its own checks.
    switch (shape) {
    case Shape::RowsOutOfOrder:
        QCOMPARE(sheet.maxRow(), 200000);
        // cellCount counts stored cells, so it equals the 200,000 written cells with no gaps
        // filled in.
        QCOMPARE(sheet.cellCount(), qint64(200000));
        QCOMPARE(sheet.cell(1, 1), QStringLiteral("first"));
        QCOMPARE(sheet.cell(2, 1), QStringLiteral("k2"));
        QCOMPARE(sheet.cell(200000, 1), QStringLiteral("k200000"));
        break;
    case Shape::RowsWrittenTwice:
        QCOMPARE(cellsOf(sheet), (QStringList{"R1C1=1", "R3C1=3", "R3C2=4"}));
        QCOMPARE(sheet.cellCount(), qint64(3));
        break;
    case Shape::OneCellAtXfdPerRow:
        QCOMPARE(sheet.maxCol(), 16384);
        // The sheet is 20,000 rows by 16,384 columns, but only the 20,000 written cells are
        // expected to be stored.
        QCOMPARE(sheet.cellCount(), qint64(20000)); // sparse rows stay sparse
        QCOMPARE(sheet.cell(777, 16384), QStringLiteral("777"));
        QCOMPARE(sheet.cell(777, 16383), QString());
        break;
    default:
        QFAIL("no check for this shape");
    }
}

// The compound file of an .xls with one field broken: each is refused as damaged before the
// .xls library reads it.
void TestWorkbookRead::damagedCompoundFiles_data() {
    QTest::addColumn<QString>("field");
    QTest::newRow("directory at sector 0") << "directory start";
    QTest::newRow("sector shift 7") << "sector shift";
    QTest::newRow("FAT sector past the end") << "fat sector";
    QTest::newRow("directory chain loops") << "directory loop";
    QTest::newRow("workbook longer than its chain") << "workbook size";
    QTest::newRow("mini stream past the end") << "mini stream";
    QTest::newRow("directory entry name without end") << "entry name";
    QTest::newRow("cut after the header") << "truncated";
}

void TestWorkbookRead::damagedCompoundFiles() {
    QFETCH(QString, field);
    QFile in(fixture(QStringLiteral("isbn_list.xls")));
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray b = in.readAll();
    // Both lambdas read and write little-endian 32-bit fields in place in b, at byte offsets into
    // the compound file.
    auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); };
    auto set32 = [&](qsizetype at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); };
    // Header offset 0x30 holds the first directory sector. With 512-byte sectors, sector n starts
    // at byte (n + 1) * 512, because the 512-byte header comes first.
    const quint32 dirSector = u32(0x30);
    const qsizetype dirAt = (qsizetype(dirSector) + 1) * 512;
    // The stream name "Workbook" is searched for as UTF-16LE from the directory's start. A
    // directory entry begins with its name, so the match is the entry's offset; within an entry,
    // 0x40 is the name length in bytes, 0x74 the start sector and 0x78 the size.
    const qsizetype workbookEntry = b.indexOf(QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0", 16), dirAt);
    QVERIFY(workbookEntry > 0);
    // The fields patched: 0x30 is the directory start, 0x1E the sector shift (9 means 512 bytes),
    // and 0x4C the first FAT sector. The FAT slot for the directory sector is made to point to
    // itself. The workbook size is set to 0x7FFFFFFF, the root entry's start sector is set far
    // past the end, the workbook's name length is made odd, and the file is cut inside its first
    // sector.
    if (field == QLatin1String("directory start"))
        set32(0x30, 0);
    else if (field == QLatin1String("sector shift"))
        b[0x1E] = 7;
    else if (field == QLatin1String("fat sector"))
        set32(0x4C, 0x00FFFFFF);
    else if (field == QLatin1String("directory loop"))
        set32((qsizetype(u32(0x4C)) + 1) * 512 + 4 * dirSector, dirSector);
    else if (field == QLatin1String("workbook size"))
        set32(workbookEntry + 0x78, 0x7FFFFFFF);
    else if (field == QLatin1String("mini stream"))
        set32(dirAt + 0x74, 0x00FFFFFF); // the root entry's chain
    else if (field == QLatin1String("entry name"))
        b[workbookEntry + 0x40] = 0x41; // an odd name length
    else if (field == QLatin1String("truncated"))
        b.truncate(512 + 100);
    // The damaged copy goes to m_dir so that the fixture itself stays untouched, and it is closed
    // before the read so that all bytes are on disk.
    const QString path = m_dir.filePath(QStringLiteral("damaged.xls"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(b);
    out.close();
    try {
        ReadActiveSheet(path);
        QFAIL("no error");
    } catch (const EWorkbookError& e) {
        // Every field is expected to produce the same "damaged" wording, naming the copy's file
        // name.
        QVERIFY2(e.message().contains(QStringLiteral("已损坏")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("damaged.xls")), qPrintable(e.message()));
    }
}

// Runs the tests with a QCoreApplication, since nothing here needs a GUI.
QTEST_GUILESS_MAIN(TestWorkbookRead)
#include "tst_workbook_read.moc"
