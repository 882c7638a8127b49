// Reading the active sheet of .xlsx and .xls workbooks made by a real spreadsheet program,
// hand-made packages, and damaged files.

#include "batch/WorkbookReader.h"
#include "core/Errors.h"
#include "report/ResultGrid.h"
#include "report/Workbook.h"

#include <QtTest>

namespace {

// Joins the name to TAMBRIX_TEST_DATA by literal concatenation, so that macro must be a string
// literal; nothing checks that the file exists.
QString fixture(const QString& name) {
    return QStringLiteral(TAMBRIX_TEST_DATA "/") + name;
}

// Every non-empty cell as "R<row>C<col>=<text>", row by row.
QStringList cellsOf(const SheetCells& sheet) {
    // Walks rows 1..maxRow and columns 1..maxCol, so the list comes out row by row whatever order
    // the file stored the cells in; a sheet with maxRow or maxCol 0 gives an empty list.
    QStringList out;
    for (int r = 1; r <= sheet.maxRow(); ++r)
        for (int c = 1; c <= sheet.maxCol(); ++c)
            if (!sheet.cell(r, c).isEmpty())
                out.append(QStringLiteral("R%1C%2=%3").arg(r).arg(c).arg(sheet.cell(r, c)));
    return out;
}

} // namespace

class TestWorkbookRead : public QObject {
    Q_OBJECT
private slots:
    void readsTheActiveSheet_data();
    void readsTheActiveSheet();
    void sparseAndOutOfOrderCells();
    void exportedWorkbookReadsBackAsWritten_data();
    void exportedWorkbookReadsBackAsWritten();
    void numberTexts_data();
    void numberTexts();
    void damagedFilesFailClearly_data();
    void damagedFilesFailClearly();
};

// Each named fixture exists as .xlsx and as .xls and must read to the same sheet name and cells in
// both; only cell_types has a separate expectation per format.
void TestWorkbookRead::readsTheActiveSheet_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheetName");
    QTest::addColumn<QStringList>("cells");

    // The missing entries are cells the fixture leaves empty: row 4 has no title and row 5 no
    // author, so cellsOf skips R4C2 and R5C3.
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
    // Row 5 has column 1 empty and only column 2 set; rows 6 and 7 must still be read after that
    // hole in the first column.
    const QStringList gap{"R1C1=登录号", "R2C1=A0001", "R3C1=A0002", "R4C1=A0003",
                          "R5C2=stray",  "R6C1=A0005", "R7C1=A0006"};
    const QStringList titleOnly{"R1C1=ISBN", "R1C2=题名"};
    const QStringList emptyA1{"R1C2=题名", "R2C1=A0001", "R2C2=计算机网络", "R3C1=A0002",
                              "R3C2=数据结构"};
    // Data rows reach column 5 while the title row holds only column 1, so the sheet width has to
    // come from the data rows, not from the first row.
    const QStringList shortTitle{
        "R1C1=登录号",        "R2C1=A0001",    "R2C2=TP393/12", "R2C3=978-7-111-11111-1",
        "R2C4=计算机网络",    "R2C5=extra",    "R3C1=A0002",    "R3C2=TP311/8",
        "R3C3=9787302000000", "R3C4=数据结构", "R3C5=extra"};
    // The expected name is that of the active sheet, not the first one, so the reader must follow
    // the workbook's active sheet.
    const QStringList secondSheet{"R1C1=ISBN", "R2C1=9787111111111", "R3C1=9787302000000"};
    // Not const: the .xls expectation is made from this list by removing entries further down.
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

    // The lambda captures ext and e by reference and runs within the same pass of the loop, so the
    // row name and the file name, for example isbn_list.xls, always share the current extension.
    for (const char* ext : {"xlsx", "xls"}) {
        const QString e = QString::fromLatin1(ext);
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
    // QTest keeps a copy of types for this row, so the removals below change only the .xls
    // expectation; the notes in column 2 of those rows stay in both.
    QTest::newRow("cell_types.xlsx") << "cell_types.xlsx"
                                     << "Sheet1" << types;
    // FreeXL gives no value for formula cells of an .xls workbook: they read empty.
    types.removeAll(QStringLiteral("R7C1=2"));
    types.removeAll(QStringLiteral("R8C1=abc"));
    types.removeAll(QStringLiteral("R9C1=TRUE"));
    QTest::newRow("cell_types.xls") << "cell_types.xls"
                                    << "Sheet1" << types;
}

void TestWorkbookRead::readsTheActiveSheet() {
    QFETCH(QString, file);
    QFETCH(QString, sheetName);
    QFETCH(QStringList, cells);
    const SheetCells sheet = ReadActiveSheet(fixture(file));
    QCOMPARE(sheet.name(), sheetName);
    QCOMPARE(cellsOf(sheet), cells);
}

void TestWorkbookRead::sparseAndOutOfOrderCells() {
    // Rows and cells out of order, cells and a row without a reference, inline strings, rich
    // text with phonetic hints, escaped characters, an empty value, a far cell, parts reached
    // only through relationships.
    const SheetCells sheet = ReadActiveSheet(fixture(QStringLiteral("handmade_out_of_order.xlsx")));
    QCOMPARE(sheet.name(), QStringLiteral("data"));
    // Both maxima come from the far cell R10C5, although rows 4 to 9 hold nothing.
    QCOMPARE(sheet.maxRow(), 10);
    QCOMPARE(sheet.maxCol(), 5);
    QCOMPARE(cellsOf(sheet),
             (QStringList{"R1C1=ISBN", "R1C2=计算机 网络", "R2C1=9787111111111", "R2C3=FALSE",
                          QStringLiteral("R3C1=line\rbreak and _x0041_"), "R3C2=third-B",
                          "R10C5=#N/A"}));
    // Lookups of unset cells inside the range, and outside it at row or column 0 or past maxRow,
    // all give a null QString instead of failing.
    QCOMPARE(sheet.cell(2, 2), QString());
    QCOMPARE(sheet.cell(5, 5), QString());
    QCOMPARE(sheet.cell(0, 1), QString());
    QCOMPARE(sheet.cell(1, 0), QString());
    QCOMPARE(sheet.cell(11, 1), QString());
}

// Texts that must come back unchanged after a write and a read: numbers kept as text, surrounding
// blanks, line ends, control characters, markup, and text shaped like escapes, formulas or a
// character outside the BMP.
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
    // The text goes into two cells, (2, 1) and (1, 2), and six cells stay empty, so set and unset
    // cells are both compared.
    ResultGrid grid(3, 3);
    grid.setCell(0, 0, QStringLiteral("序号"));
    grid.setCell(2, 1, text);
    grid.setCell(1, 2, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("round.xlsx"));
    SheetCells sheet;
    // Any ETambrixError from writing or reading turns into a test failure carrying its message.
    try {
        WriteGridsToWorkbook({&grid}, path);
        sheet = ReadActiveSheet(path);
    } catch (const ETambrixError& e) {
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(sheet.name(), QStringLiteral("sg"));
    // Grid cells are addressed column first from 0 and sheet cells row first from 1, so grid (c,
    // r) is compared with sheet (r + 1, c + 1); grid (2, 1) is sheet row 2, column 3.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            QCOMPARE(sheet.cell(r + 1, c + 1), grid.cell(c, r));
}

// Each text is the exact form NumberCellText must give: the shortest digits that read back to the
// same double, plain decimals up to 1e20, exponent form for 1e21 and 1e-7, and 0.000123 still
// plain.
void TestWorkbookRead::numberTexts_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("ISBN") << 9787111111111.0 << "9787111111111";
    QTest::newRow("small") << 12.0 << "12";
    QTest::newRow("half") << 0.5 << "0.5";
    QTest::newRow("negative") << -3.25 << "-3.25";
    QTest::newRow("zero") << 0.0 << "0";
    // -0.0 prints as 0; reading 0 back gives +0.0, which the double comparison accepts as equal to
    // -0.0.
    QTest::newRow("negative zero") << -0.0 << "0";
    // 0.1 + 0.2 is not exactly 0.3 as a double, so 17 significant digits are needed for the text
    // to read back as the same value.
    QTest::newRow("shortest round trip") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("20 digits") << 1e20 << "100000000000000000000";
    QTest::newRow("huge") << 1e21 << "1e+21";
    QTest::newRow("tiny") << 1e-7 << "1e-07";
    QTest::newRow("small fraction") << 0.000123 << "0.000123";
}

void TestWorkbookRead::numberTexts() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(NumberCellText(value), text);
    QCOMPARE(text.toDouble(), value);
}

// Every case expects an EWorkbookError whose message contains both the given phrase and the file
// name; truncated .xls and .xlsx files share one phrase.
void TestWorkbookRead::damagedFilesFailClearly_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("messagePart");
    QTest::newRow("not a zip") << "bad_not_a_zip.xlsx"
                               << "damaged or not a workbook";
    QTest::newRow("truncated xlsx") << "bad_truncated.xlsx"
                                    << "damaged or not a workbook";
    QTest::newRow("truncated xls") << "bad_truncated.xls"
                                   << "damaged or not a workbook";
    QTest::newRow("zip without a sheet") << "bad_no_sheet.xlsx"
                                         << "no workbook part";
    QTest::newRow("broken sheet XML") << "bad_broken_xml.xlsx"
                                      << "xl/worksheets/data.xml";
    QTest::newRow("renamed text .xlsx") << "bad_renamed_text.xlsx"
                                        << "is not an Excel workbook";
    QTest::newRow("renamed text .xls") << "bad_renamed_text.xls"
                                       << "is not an Excel workbook";
    QTest::newRow("missing file") << "no_such_file.xlsx"
                                  << "Cannot open the workbook";
}

void TestWorkbookRead::damagedFilesFailClearly() {
    QFETCH(QString, file);
    QFETCH(QString, messagePart);
    try {
        ReadActiveSheet(fixture(file));
        // Reached only when ReadActiveSheet returns normally; QFAIL then ends the test.
        QFAIL("no error");
    } catch (const EWorkbookError& e) {
        QVERIFY2(e.message().contains(messagePart), qPrintable(e.message()));
        // Only the name as given is looked for, so the message may carry the full path around it.
        QVERIFY2(e.message().contains(file), qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TestWorkbookRead)
#include "tst_workbook_read.moc"
