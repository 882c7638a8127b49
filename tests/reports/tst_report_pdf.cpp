// Every report as a PDF, read back by poppler's pdftotext: the text layer holds every row of the
// report's own CSV, in order, however long a cell (a title of 300 characters among the loans
// of the period), no column squeezed to nothing, characters as written; and the heading says
// what the rows are of: the period of a report over dates, "截至" and the moment of the run for
// one of the present state, the reader type and card status chosen.

#include "common/DemoFixture.h"
#include "common/RunTool.h"

#include <QFile>
#include <QtTest>

namespace {

// A title of 300 characters, Chinese and Latin words mixed.
QString longTitle() {
    QString t;
    for (int i = 0; t.size() < 300; ++i)
        t += QStringLiteral("图书馆学情报学文献%1 Library Science Review ").arg(i);
    return t.left(300);
}

QString squeezed(QString text) {
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

} // namespace

class TestReportPdf : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyRowInOrder_data();
    void everyRowInOrder();

private:
    DemoFixture demo;
};

void TestReportPdf::initTestCase() {
    QVERIFY(demo.setUp());
    // The record of the period's latest loan gets the long title; the one before, a title that
    // a spreadsheet would take for a formula.
    const QString latest = QStringLiteral("(select CtrlNo from C_Loan where DateLoan <= "
                                          "'2026-06-15 23:59:59' order by DateLoan desc limit 1 "
                                          "offset %1)");
    QVERIFY(demo.exec(QStringLiteral("update B_Brief set F200 = '%1' where CtrlNo = %2;"
                                     "update B_Brief set F200 = '=1+2 \"引号\", 逗号' where "
                                     "CtrlNo = %3;")
                          .arg(longTitle(), latest.arg(0), latest.arg(1))));
}

void TestReportPdf::everyRowInOrder_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("title");  // the first line of the PDF
    QTest::addColumn<QString>("period"); // the line below it
    const QString month = QStringLiteral("统计期间: 2026-05-15 至 2026-06-15");
    const QString now = QStringLiteral("截至 2026-06-15 12:00");
    QTest::newRow("departments, loans")
        << QStringList{"loan-department"} << "按部门分类 借书" << month;
    QTest::newRow("departments, books out of one type")
        << QStringList{"loan-department", "--event", "out", "--rank", "1"}
        << "按部门分类 未还 读者类型 1" << now;
    QTest::newRow("book classes") << QStringList{"loan-book-class"} << "按中图法分类" << month;
    QTest::newRow("months") << QStringList{"loan-date"} << "按借还日期分类 借书 按月份" << month;
    QTest::newRow("months of two years")
        << QStringList{"loan-date", "--from", "2025-03-01", "--to", "2026-06-15"}
        << "按借还日期分类 借书 按月份（各年同月合计）"
        << "统计期间: 2025-03-01 至 2026-06-15";
    QTest::newRow("weekdays of returns")
        << QStringList{"loan-date", "--event", "return", "--group", "weekday"}
        << "按借还日期分类 还书 按星期" << month;
    QTest::newRow("hours") << QStringList{"loan-date", "--group", "hour"}
                           << "按借还日期分类 借书 按小时" << month;
    QTest::newRow("stations") << QStringList{"loan-station", "--event", "return"}
                              << "按借还站点分类 还书" << month;
    QTest::newRow("distribution") << QStringList{"loan-distribute"} << "借阅数量分布(未还图书)"
                                  << now;
    QTest::newRow("all readers of one status")
        << QStringList{"all-readers", "--status", "0"} << "全部读者人数统计 状态 正常" << now;
    QTest::newRow("readers with loans") << QStringList{"now-loan"} << "当前有借阅的读者" << now;
    QTest::newRow("readers who never borrowed")
        << QStringList{"never-loan"} << "从未借阅过的读者" << now;
    QTest::newRow("top readers") << QStringList{"top-readers"} << "读者借阅排行榜" << month;
    QTest::newRow("top books") << QStringList{"top-books"} << "热门图书排行榜" << month;
    QTest::newRow("arrears") << QStringList{"balance", "--all"} << "欠款查询" << now;
    QTest::newRow("loan history") << QStringList{"loan-history"} << "借还历史记录 借书" << month;
    QTest::newRow("return history")
        << QStringList{"loan-history", "--event", "return"} << "借还历史记录 还书" << month;
}

void TestReportPdf::everyRowInOrder() {
    QFETCH(QStringList, args);
    QFETCH(QString, title);
    QFETCH(QString, period);
    const QString csv = demo.dir.filePath(QStringLiteral("report.csv"));
    const QString pdf = demo.dir.filePath(QStringLiteral("report.pdf"));
    const QStringList base =
        QStringList{"report"} + args + QStringList{"--config", demo.configPath};
    const ToolRun c = RunTool(base + QStringList{"--format", "csv", "--output", csv}, {},
                              DemoFixture::commandEnvironment());
    QCOMPARE(c.exitCode, 0);
    const ToolRun p = RunTool(base + QStringList{"--format", "pdf", "--output", pdf}, {},
                              DemoFixture::commandEnvironment());
    QVERIFY2(p.exitCode == 0, qPrintable(p.err));

    // The command says what the rows are of, and so does the PDF's heading.
    QVERIFY2(p.out.startsWith(title + "\n" + period + "\n"), qPrintable(p.out));
    QProcess text;
    text.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    const QStringList lines =
        QString::fromUtf8(text.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QVERIFY(lines.size() > 2);
    QCOMPARE(lines[0], title);
    QCOMPARE(lines[1], period);

    // The long title is a cell of the loan history, whole.
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString cells = QString::fromUtf8(f.readAll());
    if (args.first() == QLatin1String("loan-history") && args.size() == 1)
        QVERIFY(cells.contains(longTitle()));

    // Every row of the CSV in the text layer, in order.
    QProcess check;
    check.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(REPORTS_TEST_DIR "/pdf_holds_csv.py"), csv, pdf});
    QVERIFY(check.waitForFinished(120000));
    const QString said =
        QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
    QVERIFY2(check.exitCode() == 0, qPrintable(said));
    QVERIFY(squeezed(said).contains(QStringLiteral("rowsfoundinorder")));
}

QTEST_GUILESS_MAIN(TestReportPdf)
#include "tst_report_pdf.moc"
