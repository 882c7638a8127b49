// Reading .xls workbooks from their own records: a corpus written by LibreOffice and gnumeric
// checked against LibreOffice's own reading of it, hand-made streams for each record and
// layout, and compound files shaped as spreadsheet programs still read them.

#include "XlsBuilder.h"
#include "core/Errors.h"
#include "workbook/WorkbookReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace xlsbuilder;

namespace {

// Paths are built under the TAMBRIX_TEST_DATA directory that the build defines.
QString fixture(const QString& name) {
    return QStringLiteral(TAMBRIX_TEST_DATA "/") + name;
}

// Every non-empty cell as "R<row>C<col>=<text>", row by row.
QStringList cellsOf(const SheetCells& sheet) {
    // Rows and columns are 1-based and empty cells are skipped, giving the same form as the
    // expected "shown" lists.
    QStringList out;
    for (int r = 1; r <= sheet.maxRow(); ++r)
        for (int c = 1; c <= sheet.maxCol(); ++c)
            if (!sheet.cell(r, c).isEmpty())
                out.append(QStringLiteral("R%1C%2=%3").arg(r).arg(c).arg(sheet.cell(r, c)));
    return out;
}

// The first field of each line of a CSV file (RFC 4180 quoting, fields may span lines).
QStringList firstColumn(const QByteArray& csv) {
    // A small state machine over the text. It keeps only the field before the first comma on each
    // line, while quoted fields may hold commas, newlines and doubled quotes.
    const QString text = QString::fromUtf8(csv);
    QStringList column;
    QString field;
    bool quoted = false;
    bool first = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote adds one quote character and skips the second one.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
                field += text[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                field += c;
        } else if (c == QLatin1Char('"')) {
            // A quote opens quoting wherever it appears outside quotes, not only at the start of a
            // field.
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            // Only the line's first field is kept, and after the first comma the remaining fields
            // of the line are dropped.
            if (first)
                column.append(field);
            first = false;
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            // A newline outside quotes ends the line; a line with no comma contributes its whole
            // text.
            if (first)
                column.append(field);
            first = true;
            field.clear();
        } else if (c != QLatin1Char('\r')) {
            field += c;
        }
    }
    // A last line with no trailing newline is added only if non-empty, so a final newline adds no
    // empty row.
    if (first && !field.isEmpty())
        column.append(field);
    return column;
}

// Returns an empty string if the file cannot be opened or is written short; callers QVERIFY the
// path is not empty.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Shared strings: a Latin one stored one byte a character, and a Chinese one.
QByteArray sst(const QList<QByteArray>& strings) {
    // Both leading counts are set to the number of strings passed.
    QByteArray body = u32(quint32(strings.size())) + u32(quint32(strings.size()));
    for (const QByteArray& s : strings)
        body += s;
    return record(0x00FC, body);
}
QByteArray latinText(const QByteArray& text) {
    // The length counts characters, which equals the byte count here because flag 0 marks one byte
    // a character.
    return u16(quint32(text.size())) + u8(0) + text;
}

} // namespace

class TestXlsRead : public QObject {
    Q_OBJECT
private slots:
    void corpusReadsAsLibreOfficeShowsIt_data();
    void corpusReadsAsLibreOfficeShowsIt();
    void handMadeStreams_data();
    void handMadeStreams();
    void tolerantCompoundFiles_data();
    void tolerantCompoundFiles();

private:
    QTemporaryDir m_dir;
};

// Three writers give the mixed file, and two give the file whose active sheet is a chart. Only the
// chart files expect a note.
void TestXlsRead::corpusReadsAsLibreOfficeShowsIt_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheetName");
    QTest::addColumn<QString>("note");
    // The exact note the reader must give when the sheet shown on opening is not a worksheet.
    const QString chartNote = QStringLiteral(
        "工作簿打开时显示的“借阅图表”不是工作表（可能是图表），已读取第一张工作表“借阅数据”。");
    for (const char* writer : {"lo97", "gn8", "gn7"})
        QTest::addRow("%s_mixed", writer)
            << QStringLiteral("%1_mixed").arg(writer) << "清单" << QString();
    for (const char* writer : {"gn8", "gn7"})
        QTest::addRow("%s_chart_active", writer)
            << QStringLiteral("%1_chart_active").arg(writer) << "借阅数据" << chartNote;
}

void TestXlsRead::corpusReadsAsLibreOfficeShowsIt() {
    QFETCH(QString, file);
    QFETCH(QString, sheetName);
    QFETCH(QString, note);
    // Each corpus entry is a pair: the .xls that is read and a .csv of LibreOffice's reading of
    // it.
    const QString base = fixture(QStringLiteral("xls_corpus/") + file);
    QFile csv(base + QStringLiteral(".csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QStringList expected = firstColumn(csv.readAll());
    // Guards against a missing or misparsed CSV passing trivially.
    QVERIFY(expected.size() > 5);
    if (file.endsWith(QLatin1String("_mixed"))) {
        // LibreOffice's CSV writes booleans as 1 and 0; a spreadsheet shows TRUE and FALSE.
        QCOMPARE(expected.mid(15, 2), (QStringList{"1", "0"}));
        expected[15] = QStringLiteral("TRUE");
        expected[16] = QStringLiteral("FALSE");
    }
    SheetCells sheet;
    // Any ETambrixError from the reader becomes a test failure carrying its message.
    try {
        sheet = ReadActiveSheet(base + QStringLiteral(".xls"));
    } catch (const ETambrixError& e) {
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(sheet.name(), sheetName);
    QCOMPARE(sheet.note(), note);
    QStringList got;
    // Both lists run to the longer length, with expected padded with empty strings. Rows past the
    // sheet's last row must therefore read as empty.
    for (int r = 1; r <= std::max(sheet.maxRow(), int(expected.size())); ++r)
        got.append(sheet.cell(r, 1));
    while (expected.size() < got.size())
        expected.append(QString());
    // The failure message shows at most 40 characters of each text.
    for (int r = 0; r < got.size(); ++r)
        QVERIFY2(got[r] == expected[r],
                 qPrintable(QStringLiteral("row %1: read “%2”, LibreOffice shows “%3”")
                                .arg(r + 1)
                                .arg(got[r].left(40), expected[r].left(40))));
}

void TestXlsRead::handMadeStreams_data() {
    QTest::addColumn<QString>("streamName");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("sheetName");
    QTest::addColumn<QStringList>("cells"); // or, with an error, the error's words
    QTest::addColumn<QString>("note");

    // Number formats: XF 0 General, XF 1 a custom date format, XF 2 the built-in time format.
    const QByteArray styles =
        record(0x041E, u16(164) + unicodeText(QStringLiteral("yyyy\\-mm\\-dd"))) +
        record(0x00E0, u16(0) + u16(0) + QByteArray(16, 0)) +
        record(0x00E0, u16(0) + u16(164) + QByteArray(16, 0)) +
        record(0x00E0, u16(0) + u16(21) + QByteArray(16, 0));
    // Index 0 is the one-byte "ISBN" and index 1 is the Chinese text; each LABELSST cell refers to
    // these by index.
    const QByteArray strings = sst({latinText("ISBN"), unicodeText(QStringLiteral("计算机网络"))});
    const QByteArray cells =
        record(0x00FD, cell(0, 0) + u32(0)) +                // LABELSST
        record(0x00FD, cell(0, 1) + u32(1)) +                //
        record(0x0203, cell(1, 0) + f64(9787111111111.0)) +  // NUMBER
        record(0x027E, cell(2, 0) + u32((12u << 2) | 2)) +   // RK, an integer
        record(0x027E, cell(3, 0) + u32((-325u << 2) | 3)) + // RK, an integer / 100
        record(0x00BD, u16(4) + u16(0) + u16(1) + u32((45306u << 2) | 2) + u16(2) +
                           u32((0x3FD0'0000u) & ~3u) + u16(0) + u32((7u << 2) | 2) +
                           u16(2)) +                    // MULRK: a date, a time (0.25), 7
        record(0x0205, cell(5, 0) + u8(1) + u8(0)) +    // BOOLERR, TRUE
        record(0x0205, cell(5, 1) + u8(0x2A) + u8(1)) + // BOOLERR, #N/A
        record(0x0006, cell(6, 0, 1) + f64(45306.0) + QByteArray(6, 0)) + // FORMULA, a date
        record(0x0006, cell(6, 1) + u8(0) + QByteArray(5, 0) + u16(0xFFFF) + QByteArray(6, 0)) +
        record(0x04BC, QByteArray(8, 0)) + // SHRFMLA between FORMULA and its STRING
        record(0x0207, unicodeText(QStringLiteral("公式"))) + // STRING
        record(0x0006, cell(6, 2) + u8(1) + u8(0) + u8(0) + QByteArray(3, 0) + u16(0xFFFF) +
                           QByteArray(6, 0)) +                             // FORMULA, FALSE
        record(0x0201, cell(7, 0)) +                                       // BLANK
        record(0x00BE, u16(7) + u16(1) + u16(0) + u16(0) + u16(2)) +       // MULBLANK
        record(0x0204, cell(8, 0) + unicodeText(QStringLiteral("标签"))) + // LABEL
        record(0x00D6, cell(9, 0) + unicodeText(QStringLiteral("富文本")) + u16(0)) + // RSTRING
        bof(true, 0x20) +
        record(0x0203, cell(0, 5) + f64(1)) + eof(); // an embedded chart
    // The builder's cell() is 0-based (row, column) and the expected texts are 1-based, so
    // cell(2,0) is R3C1. RK (-325 << 2) | 3 gives -325 / 100 = -3.25. MULRK's three values use XF
    // 1, 2 and 0, which give the date, the time and plain 7. The FORMULA at (6,1) takes its text
    // from the STRING record after the SHRFMLA. Row 8 holds only blanks and is absent, and the
    // number in the embedded chart's substream at (0,5) must not appear.
    const QStringList shown{"R1C1=ISBN",  "R1C2=计算机网络", "R2C1=9787111111111", "R3C1=12",
                            "R4C1=-3.25", "R5C1=2024-01-15", "R5C2=06:00:00",      "R5C3=7",
                            "R6C1=TRUE",  "R6C2=#N/A",       "R7C1=2024-01-15",    "R7C2=公式",
                            "R7C3=FALSE", "R9C1=标签",       "R10C1=富文本"};
    // Excel 97-2003 streams are named "Workbook"; the Excel 95 row below uses "Book".
    QTest::newRow("Excel 97-2003 records")
        << "Workbook" << workbookStream(true, styles + strings, {{QStringLiteral("清单"), cells}})
        << "清单" << shown << QString();

    // A string continued in a CONTINUE record, switching from one byte a character to two.
    const QByteArray split =
        record(0x00FC, u32(2) + u32(2) + latinText("first") + u16(7) + u8(0) + QByteArray("abc")) +
        record(0x003C, u8(1) + utf16(QStringLiteral("图书馆d")));
    // The second string is 7 characters: "abc" one byte each in the SST, then a CONTINUE whose
    // flag byte 1 switches the other 4 to two bytes each, so 3 + 4 = 7.
    QTest::newRow("shared string over a CONTINUE")
        << "Workbook"
        << workbookStream(true, split,
                          {{QStringLiteral("S"), record(0x00FD, cell(0, 0) + u32(1)) +
                                                     record(0x00FD, cell(1, 0) + u32(0))}})
        << "S" << QStringList{"R1C1=abc图书馆d", "R2C1=first"} << QString();

    // Excel 5.0/95: texts and sheet names in the workbook's code page.
    const QByteArray gbk = record(0x0042, u16(936));
    // The code page record and the text bytes both use GBK, and the last argument makes the sheet
    // name GBK too. The FORMULA's text comes from the STRING record that follows it.
    QTest::newRow("Excel 95 in code page 936")
        << "Book"
        << workbookStream(false, gbk,
                          {{QStringLiteral("图书"),
                            record(0x0204, cell(0, 0) + byteText(QStringLiteral("登录号"), "GBK")) +
                                record(0x0006, cell(1, 0) + u8(0) + QByteArray(5, 0) + u16(0xFFFF) +
                                                   QByteArray(6, 0)) +
                                record(0x0207, byteText(QStringLiteral("馆藏"), "GBK"))}},
                          "GBK")
        << "图书" << QStringList{"R1C1=登录号", "R2C1=馆藏"} << QString();

    // Writers that leave out what a spreadsheet does without: no formats, window or code page.
    const QByteArray number = record(0x0203, cell(0, 0) + f64(0.5));
    QTest::newRow("no optional records")
        << "Workbook" << workbookStream(true, QByteArray(), {{QStringLiteral("S"), number}}) << "S"
        << QStringList{"R1C1=0.5"} << QString();
    // With no sheet names recorded, the reader must find the sheet by following the substreams and
    // call it "Sheet1".
    QTest::newRow("no BOUNDSHEET: the substreams in order")
        << "Workbook" << bof(true, 5) + eof() + bof(true, 0x10) + number + eof() << "Sheet1"
        << QStringList{"R1C1=0.5"} << QString();
    QByteArray wrongOffset = workbookStream(true, QByteArray(), {{QStringLiteral("S"), number}});
    // bof(true, 5).size() + 4 skips the workbook BOF and BOUNDSHEET's 4-byte header. This lands on
    // the sheet offset, which is overwritten with 7, a position that holds no sheet BOF.
    wrongOffset.replace(bof(true, 5).size() + 4, 4, u32(7)); // BOUNDSHEET's offset
    QTest::newRow("BOUNDSHEET offset wrong: the substreams in order")
        << "Workbook" << wrongOffset << "S" << QStringList{"R1C1=0.5"} << QString();

    // The window record names the second sheet, a chart: the first worksheet is read.
    const QByteArray window = record(0x003D, QByteArray(10, 0) + u16(1) + QByteArray(6, 0));
    // The chart's own number 99 must not be read, since the first worksheet is read instead.
    const Sheet chart{QStringLiteral("图表1"), record(0x0203, cell(0, 0) + f64(99)), 2, 0x20};
    // The window record's 1 selects the second sheet, the chart, so the reader falls back to the
    // first worksheet and adds the note.
    QTest::newRow("active chart sheet")
        << "Workbook" << workbookStream(true, window, {{QStringLiteral("数据"), number}, chart})
        << "数据" << QStringList{"R1C1=0.5"}
        << "工作簿打开时显示的“图表1”不是工作表（可能是图表），已读取第一张工作表“数据”。";
    // An empty expected sheet name marks an error row, and cells then holds words the error
    // message must contain.
    QTest::newRow("only a chart sheet")
        << "Workbook" << workbookStream(true, QByteArray(), {chart}) << QString()
        << QStringList{"已损坏", "工作簿中没有工作表"} << QString();
    QTest::newRow("encrypted") << "Workbook"
                               << workbookStream(true, record(0x002F, u16(1) + QByteArray(52, 0)),
                                                 {{QStringLiteral("S"), number}})
                               << QString() << QStringList{"有密码保护"} << QString();
    // Index 2 is past the two strings, 0 and 1, that the SST holds.
    QTest::newRow("shared string that is not there")
        << "Workbook"
        << workbookStream(true, strings,
                          {{QStringLiteral("S"), record(0x00FD, cell(0, 0) + u32(2))}})
        << QString() << QStringList{"已损坏", "共享字符串 2 不存在"} << QString();
    // chopped(4) drops the final 4 bytes, the last EOF record, which belongs to the sheet, and its
    // cell must still be read.
    QTest::newRow("a sheet without its EOF record")
        << "Workbook"
        << workbookStream(true, QByteArray(), {{QStringLiteral("S"), number}}).chopped(4) << "S"
        << QStringList{"R1C1=0.5"} << QString();
    QTest::newRow("not a BIFF stream")
        << "Workbook" << QByteArray("plain text, no records") << QString()
        << QStringList{"已损坏", "Excel 5.0"} << QString();
}

// One test serves both kinds of row: success rows check the name, cells and note, and error rows
// check that the message holds each word and the file name.
void TestXlsRead::handMadeStreams() {
    QFETCH(QString, streamName);
    QFETCH(QByteArray, stream);
    QFETCH(QString, sheetName);
    QFETCH(QStringList, cells);
    QFETCH(QString, note);
    // compoundFile stores the stream under streamName, and write places the result in m_dir.
    const QString path = write(m_dir, QStringLiteral("hand.xls"), compoundFile(streamName, stream));
    QVERIFY(!path.isEmpty());
    try {
        const SheetCells sheet = ReadActiveSheet(path);
        // Reaching here on an error row (empty sheetName) fails the test.
        QVERIFY2(!sheetName.isEmpty(), "no error");
        QCOMPARE(sheet.name(), sheetName);
        QCOMPARE(cellsOf(sheet), cells);
        QCOMPARE(sheet.note(), note);
    } catch (const EWorkbookError& e) {
        QVERIFY2(sheetName.isEmpty(), qPrintable(e.message()));
        for (const QString& words : cells)
            QVERIFY2(e.message().contains(words), qPrintable(e.message()));
        // The message must name the file, hand.xls.
        QVERIFY2(e.message().contains(QStringLiteral("hand.xls")), qPrintable(e.message()));
    }
}

// A compound file with one thing changed, as some writers and damaged copies leave them.
enum class Change {
    // Change names the one alteration tolerantCompoundFiles makes to a correct compound file
    // before reading it.
    NameInCapitals,     // the stream named "WORKBOOK"
    RootWithoutName,    // the root entry's name empty
    ChainPastTheEnd,    // the stream's size beyond the file, its chain leaving the file
    LoopAfterTheStream, // the chain goes back to its start once the stream is covered
    LoopInTheStream,    // the chain goes back to its start before the stream is covered
    ChainStartsOutside, // the chain's first sector past the end of the file
};
Q_DECLARE_METATYPE(Change)

void TestXlsRead::tolerantCompoundFiles_data() {
    // Each row names a Change and the words the error must contain, or an empty string when the
    // 2,000 cells must read.
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("error"); // empty: the sheet reads
    QTest::newRow("stream name in capitals") << Change::NameInCapitals << QString();
    QTest::newRow("root entry without a name") << Change::RootWithoutName << QString();
    QTest::newRow("chain past the end of the file") << Change::ChainPastTheEnd << QString();
    QTest::newRow("loop after the stream's end") << Change::LoopAfterTheStream << QString();
    QTest::newRow("loop inside the stream") << Change::LoopInTheStream << "重复或成环";
    QTest::newRow("chain starting past the end") << Change::ChainStartsOutside << "超出文件";
}

void TestXlsRead::tolerantCompoundFiles() {
    QFETCH(Change, change);
    QFETCH(QString, error);
    // Enough cells for a stream of several sectors: 2,000 numbers, 14 bytes each.
    QByteArray records;
    // 2,000 records make the stream span several 512-byte sectors, so its sector chain has links
    // to break.
    for (int r = 0; r < 2000; ++r)
        records += record(0x0203, cell(r, 0) + f64(r + 1));
    const QByteArray stream = workbookStream(true, QByteArray(), {{QStringLiteral("S"), records}});
    QByteArray file = compoundFile(QStringLiteral("Workbook"), stream);
    // These offsets assume compoundFile's layout: a 512-byte header, a FAT sector at 512, a
    // directory sector at 1024, then the stream's sectors.
    const qsizetype fat = 512;
    const qsizetype dir = 1024;
    // The count of stream sectors after the first 1536 bytes. With FAT as sector 0 and the
    // directory as sector 1, the stream occupies sectors 2 to sectors + 1.
    const quint32 sectors = quint32((file.size() - 1536) / 512);
    auto set32 = [&](qsizetype at, quint32 v) { file.replace(at, 4, u32(v)); };
    // Each FAT entry is 4 bytes, so sector n's link is at 512 + 4n.
    auto fatEntry = [&](quint32 sector) { return fat + 4 * qsizetype(sector); };
    switch (change) {
    case Change::NameInCapitals:
        // dir + 128 is the second 128-byte directory entry, the stream's. Eight UTF-16 characters
        // fill the 16 bytes the old name used.
        file.replace(dir + 128, 16, utf16(QStringLiteral("WORKBOOK")));
        break;
    case Change::RootWithoutName:
        // The root entry's 64-byte name is zeroed and its name length at 0x40 set to 0.
        file.replace(dir, 64, QByteArray(64, 0));
        file.replace(dir + 0x40, 2, u16(0));
        break;
    case Change::ChainPastTheEnd:
        // The recorded size grows by 5000 bytes and the last sector links to sector sectors + 40,
        // outside the file. The stream's real bytes still give all 2,000 cells.
        set32(dir + 128 + 0x78, quint32(stream.size()) + 5000);
        set32(fatEntry(sectors + 1), sectors + 40);
        break;
    case Change::LoopAfterTheStream:
        // The last stream sector links back to sector 2, the start, only after the whole stream is
        // covered, so reading must still succeed.
        set32(fatEntry(sectors + 1), 2);
        break;
    case Change::LoopInTheStream:
        // Sector 4, the stream's third, links back to sector 2 before the stream is covered, which
        // must raise the loop error.
        set32(fatEntry(4), 2);
        break;
    case Change::ChainStartsOutside:
        // The stream's first sector is set 40 sectors past the last one in the file.
        set32(dir + 128 + 0x74, sectors + 40);
        break;
    }
    const QString path = write(m_dir, QStringLiteral("changed.xls"), file);
    QVERIFY(!path.isEmpty());
    try {
        const SheetCells sheet = ReadActiveSheet(path);
        QVERIFY2(error.isEmpty(), "no error");
        // f64(r + 1) puts 2000 in the last row, so the count and the last cell show the whole
        // stream was read.
        QCOMPARE(sheet.cellCount(), qint64(2000));
        QCOMPARE(sheet.cell(2000, 1), QStringLiteral("2000"));
    } catch (const EWorkbookError& e) {
        // An error is allowed only on rows that expect one; its message must hold that row's words
        // and the general corruption words also checked in handMadeStreams.
        QVERIFY2(!error.isEmpty() && e.message().contains(error), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("已损坏")), qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TestXlsRead)
#include "tst_xls_read.moc"
