// Writing grids into a workbook, read back by an independent reader (openpyxl).

#include "core/Errors.h"
#include "report/ResultGrid.h"
#include "report/Workbook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The workbook as openpyxl sees it.
QJsonObject readBack(const QString& path) {
    // readBack runs dump_xlsx.py under python3 and parses the JSON it prints. On a timeout or a
    // nonzero exit it logs stderr and returns an empty object, so the caller's QCOMPARE on the
    // sheet count fails instead of crashing.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(WORKBOOK_TEST_DIR "/dump_xlsx.py"), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// A grid from rows of cells separated by '|'.
std::unique_ptr<ResultGrid> gridOf(const QStringList& rows, const QString& name = "sg") {
    // Starting at 1 keeps a grid one column wide even for an empty row list. The width is that of
    // the widest row, so "a|b" and "c" give two columns, and cell (1,1) is never set.
    int cols = 1;
    for (const QString& r : rows)
        cols = std::max(cols, int(r.split('|').size()));
    // ResultGrid takes columns first, then rows, and setCell and cell also take (column, row).
    auto g = std::make_unique<ResultGrid>(cols, int(rows.size()));
    g->setName(name);
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList cells = rows[r].split('|');
        for (int c = 0; c < cells.size(); ++c)
            g->setCell(c, r, cells[c]);
    }
    return g;
}

} // namespace

// Every test writes into m_dir, a temporary directory that is removed with the test object.
class TestWorkbookWrite : public QObject {
    Q_OBJECT
private slots:
    void cellsReadBackAsText_data();
    void cellsReadBackAsText();
    void severalGridsGiveSheetsInOrder();
    void errorsLeaveNoWorkbook_data();
    void errorsLeaveNoWorkbook();

private:
    QTemporaryDir m_dir;
};

// Each text must come back unchanged and typed as a string: leading zeros, a 13-digit number, a
// decimal, a date-like text and one starting with '='.
void TestWorkbookWrite::cellsReadBackAsText_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("3x5 grid, headers in row 1")
        << QStringList{"序号|登录号|题名", "1|000123|计算机网络", "2|9787111111111|",
                       "3|0.50|C++ Primer", "4|2024-01-31|=1+1"};
    // The four rows of empty cells must still count in max_row, because the test compares max_row
    // with rowCount, which is 5 here.
    QTest::newRow("blank data rows") << QStringList{"序号|已馆藏|ISBN", "||", "||", "||", "||"};
    // Tabs, newlines, edge spaces, XML-special characters, a literal entity, and texts a
    // spreadsheet could take for a number, a boolean or an error.
    QTest::newRow("awkward texts")
        << QStringList{QStringLiteral("a\tb|line1\nline2| lead and trail "),
                       QStringLiteral("<&>\"'|==|&amp;"), QStringLiteral("1e5|TRUE|#N/A")};
}

void TestWorkbookWrite::cellsReadBackAsText() {
    QFETCH(QStringList, rows);
    auto grid = gridOf(rows);
    const QString path = m_dir.filePath(QStringLiteral("out.xlsx"));
    // Every data row writes to the same out.xlsx, replacing the previous row's file.
    WriteGridsToWorkbook({grid.get()}, path);

    const QJsonObject book = readBack(path);
    const QJsonArray sheets = book.value("sheets").toArray();
    QCOMPARE(sheets.size(), 1);
    const QJsonObject sheet = sheets[0].toObject();
    QCOMPARE(sheet.value("title").toString(), QStringLiteral("sg"));
    QCOMPARE(sheet.value("max_row").toInt(), grid->rowCount());
    QCOMPARE(sheet.value("max_col").toInt(), grid->colCount());
    const QJsonArray cells = sheet.value("cells").toArray();
    const QJsonArray types = sheet.value("types").toArray();
    for (int r = 0; r < grid->rowCount(); ++r) {
        for (int c = 0; c < grid->colCount(); ++c) {
            // The JSON cells are indexed row first, [r][c], while grid->cell takes (c, r).
            const QJsonValue v = cells[r].toArray()[c];
            const QString& expected = grid->cell(c, r);
            // An empty grid cell must be absent in the workbook (null), not stored as an empty
            // string.
            if (expected.isEmpty()) {
                QVERIFY2(v.isNull(), qPrintable(QStringLiteral("cell %1,%2").arg(c).arg(r)));
            } else {
                QCOMPARE(v.toString(), expected);
                // "s" is openpyxl's data type for string cells.
                QCOMPARE(types[r].toArray()[c].toString(), QStringLiteral("s"));
            }
        }
    }
}

// The order of the list passed to the writer is the sheet order, and each sheet takes its grid's
// name.
void TestWorkbookWrite::severalGridsGiveSheetsInOrder() {
    auto a = gridOf({"A|B", "1|2"}, "first");
    auto b = gridOf({"C", "3", "4"}, "第二");
    const QString path = m_dir.filePath(QStringLiteral("two.xlsx"));
    WriteGridsToWorkbook({a.get(), b.get()}, path);
    const QJsonArray sheets = readBack(path).value("sheets").toArray();
    QCOMPARE(sheets.size(), 2);
    QCOMPARE(sheets[0].toObject().value("title").toString(), QStringLiteral("first"));
    QCOMPARE(sheets[1].toObject().value("title").toString(), QStringLiteral("第二"));
    // cells[2][0] is the third row of the second sheet, the last of "C", "3", "4".
    QCOMPARE(sheets[1].toObject().value("cells").toArray()[2].toArray()[0].toString(),
             QStringLiteral("4"));
}

// Each row breaks one rule. An empty column value keeps the default setup: one grid, no long cell,
// no subfolder.
void TestWorkbookWrite::errorsLeaveNoWorkbook_data() {
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("secondName");
    QTest::addColumn<QString>("bigCell");
    QTest::addColumn<QString>("folder");
    QTest::newRow("invalid sheet name") << "a/b"
                                        << ""
                                        << ""
                                        << "";
    QTest::newRow("sheet name too long") << QString(32, 'x') << ""
                                         << ""
                                         << "";
    // "sg" and "SG" differ only in case, and this row expects them to count as the same name.
    QTest::newRow("repeated sheet name") << "sg"
                                         << "SG"
                                         << ""
                                         << "";
    // One character over kWorkbookMaxCellChars, put in cell (0,1) of the first grid.
    QTest::newRow("cell text too long") << "sg"
                                        << "" << QString(kWorkbookMaxCellChars + 1, 'x') << "";
    // The folder is never created inside m_dir, so the target's parent directory does not exist.
    QTest::newRow("folder missing") << "sg"
                                    << ""
                                    << ""
                                    << "no/such/folder";
}

void TestWorkbookWrite::errorsLeaveNoWorkbook() {
    QFETCH(QString, firstName);
    QFETCH(QString, secondName);
    QFETCH(QString, bigCell);
    QFETCH(QString, folder);
    auto a = gridOf({"h", "v"}, firstName);
    if (!bigCell.isEmpty())
        a->setCell(0, 1, bigCell);
    auto b = gridOf({"h"}, secondName);
    QList<const ResultGrid*> grids{a.get()};
    // The second grid is passed only when secondName is set, so every row except the repeated-name
    // one writes a single grid.
    if (!secondName.isEmpty())
        grids.append(b.get());
    const QString path =
        m_dir.filePath((folder.isEmpty() ? QString() : folder + '/') + QStringLiteral("bad.xlsx"));
    // The writer must throw EWorkbookError, and no file, not even a partial one, may remain at the
    // target path.
    QVERIFY_THROWS_EXCEPTION(EWorkbookError, WriteGridsToWorkbook(grids, path));
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestWorkbookWrite)
#include "tst_workbook_write.moc"
