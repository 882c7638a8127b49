// The PDF of a report: the grid runs over as many pages as its rows need, the header row on
// top of each page, the last row on the last page; text is extracted by poppler's tools.

#include "report/PdfReport.h"
#include "report/ReportDocument.h"
#include "report/ResultGrid.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QString tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}
} // namespace

class TestPdfReport : public QObject {
    Q_OBJECT
private slots:
    void pages_data();
    void pages();
    void longCellWrapsThenIsCut();
};

void TestPdfReport::pages_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    const int perPage = PdfRowsPerPage(3);
    QVERIFY(perPage > 20);
    // The first page gives room to the title and totals; the others hold perPage rows each.
    QTest::newRow("one page") << perPage - 10 << 1;
    QTest::newRow("two pages") << perPage + 10 << 2;
    QTest::newRow("three pages") << 2 * perPage + 10 << 3;
}

void TestPdfReport::pages() {
    QFETCH(int, rows);
    QFETCH(int, pages);
    ResultGrid grid(3, rows + 1);
    const QStringList header{QStringLiteral("排名"), QStringLiteral("部门名称"),
                             QStringLiteral("小计")};
    grid.setRowCells(0, 0, header.constData(), 3);
    for (int r = 1; r <= rows; ++r) {
        const QStringList cells{QString::number(r), QStringLiteral("部门%1").arg(r),
                                QString::number(1000 - r)};
        grid.setRowCells(r, 0, cells.constData(), 3);
    }
    ReportDocument doc;
    doc.grid = &grid;
    doc.title = QStringLiteral("按部门分类");
    doc.period = QStringLiteral("2024-03-01 至 2024-03-31");
    doc.kinds = {ColumnKind::Integer, ColumnKind::Text, ColumnKind::Integer};
    doc.totals = {{QStringLiteral("总计:"), QStringLiteral("12345"), TotalKind::Sum}};

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.pdf"));
    WriteReportPdf(doc, path);
    static const QRegularExpression count(QStringLiteral("Pages:\\s+(\\d+)"));
    QCOMPARE(count.match(tool(QStringLiteral("pdfinfo"), {path})).captured(1).toInt(), pages);
    // The header on every page, the last row on the last one.
    for (int p = 1; p <= pages; ++p) {
        const QString text = tool(QStringLiteral("pdftotext"),
                                  {QStringLiteral("-f"), QString::number(p), QStringLiteral("-l"),
                                   QString::number(p), path, QStringLiteral("-")});
        QVERIFY2(text.contains(QStringLiteral("部门名称")), qPrintable(text.left(400)));
        if (p == 1) {
            QVERIFY(text.contains(QStringLiteral("按部门分类")));
            QVERIFY(text.contains(QStringLiteral("总计: 12345")));
        }
        if (p == pages)
            QVERIFY(text.contains(QStringLiteral("部门%1").arg(rows)));
    }
}

void TestPdfReport::longCellWrapsThenIsCut() {
    // A title of 5,000 characters wraps within its column over twelve lines and is cut there
    // with "…"; the row stays on the first page and the columns beside it keep their texts.
    ResultGrid grid(3, 3);
    const QStringList header{QStringLiteral("排名"), QStringLiteral("题名"),
                             QStringLiteral("小计")};
    grid.setRowCells(0, 0, header.constData(), 3);
    QString title;
    for (int i = 0; title.size() < 5000; ++i)
        title += QStringLiteral("长题名%1 ").arg(i, 4, 10, QLatin1Char('0'));
    const QStringList first{QStringLiteral("1"), title, QStringLiteral("734")};
    const QStringList second{QStringLiteral("2"), QStringLiteral("短题名"), QStringLiteral("12")};
    grid.setRowCells(1, 0, first.constData(), 3);
    grid.setRowCells(2, 0, second.constData(), 3);
    ReportDocument doc;
    doc.grid = &grid;
    doc.title = QStringLiteral("热门图书排行榜");
    doc.kinds = {ColumnKind::Integer, ColumnKind::Text, ColumnKind::Integer};

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    WriteReportPdf(doc, path);
    static const QRegularExpression count(QStringLiteral("Pages:\\s+(\\d+)"));
    QCOMPARE(count.match(tool(QStringLiteral("pdfinfo"), {path})).captured(1).toInt(), 1);
    QString text =
        tool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")});
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    QString words = title;
    words.remove(QRegularExpression(QStringLiteral("\\s")));
    QVERIFY2(text.contains(QStringLiteral("1") + words.left(200)), qPrintable(text.left(400)));
    QVERIFY(!text.contains(words.left(2000))); // cut …
    // (the text is folded: "…" reads "...")
    const QString ellipsis = QStringLiteral("…").normalized(QString::NormalizationForm_KC);
    const int cut = static_cast<int>(text.indexOf(ellipsis));
    QVERIFY(cut > 200);
    QVERIFY(text.mid(cut).startsWith(ellipsis + QStringLiteral("734"))); // its row's count beside
    QVERIFY(text.contains(QStringLiteral("2短题名12")));
}

QTEST_MAIN(TestPdfReport)
#include "tst_pdf_report.moc"
