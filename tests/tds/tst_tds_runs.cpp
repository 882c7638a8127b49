// Runs that send many statements keep one connection: a batch run logs in once for all its keys
// and out at the end (or at a stop), logs in once more when the connection is lost under a key
// and goes on, and fails when a connection it has just made is lost; the statistics pack logs in
// once for all its sheets. And the arrears on every character set: a big5 server cannot take the
// statement's simplified Chinese labels, so there the codes are fetched and labelled by the
// program, with the same grid as elsewhere.

#include "TdsServer.h"
#include "batch/BatchLookup.h"
#include "batch/KeyWorkbook.h"
#include "common/DemoFixture.h"
#include "common/RunTool.h"
#include "core/StringHelper.h"
#include "report/CardNoStatus.h"
#include "reports/Balance.h"

#include <QtTest>

namespace {

QString holdingsSql(const QString& key) {
    return JoinStatementLines(BatchLookup::HoldingsStatementLines(key));
}

// Keys 978711100NNNN; every third one held.
QStringList keys(int n) {
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("978711100%1").arg(i, 4, 10, QLatin1Char('0'));
    return out;
}

QList<QJsonObject> holdingsAnswers(const QStringList& keys) {
    QList<QJsonObject> answers;
    for (int i = 0; i < keys.size(); ++i)
        answers.append(Answer(holdingsSql(keys[i]), {{"F01x", "varchar"}},
                              i % 3 == 0 ? QList<QVariantList>{{keys[i]}} : QList<QVariantList>{}));
    return answers;
}

// The arrears of three readers whose texts every Chinese character set holds; their status
// codes 8 and 96 have labels, 999 none.
const QList<QVariantList> kReaders{
    {"2015000001", "王明", "物理系", "物理1501班", "-1000.5", 8},
    {"2015000002", "林平", "中文系", "中文1602班", "-200", 96},
    {"2015000003", "高山", "物理系", "物理1502班", "-0.25", 999},
};

QList<QStringList> balanceColumns(const QString& status) {
    return {{"CardNo", "varchar"}, {"PName", "varchar"},  {"DispName", "varchar"},
            {"Addr", "varchar"},   {"pBalance", "money"}, {"Status", status}};
}

// The server's answers to both forms of an arrears statement: with the labels the server's
// case expression gives, and with the codes.
QList<QJsonObject> balanceAnswers(const QString& filterLine, const QList<QVariantList>& readers) {
    QList<QVariantList> labelled, coded;
    for (const QVariantList& r : readers) {
        const QByteArray label = StatusLabelOfCode(QByteArray::number(r[5].toInt()));
        labelled.append(r.mid(0, 5) + QVariantList{label.isEmpty()
                                                       ? QVariant()
                                                       : QVariant(QString::fromUtf8(label))});
        coded.append(r);
    }
    return {
        Answer(JoinStatementLines(BalanceStatement(filterLine)), balanceColumns("varchar"),
               labelled),
        Answer(JoinStatementLines(BalanceCodeStatement(filterLine)), balanceColumns("int"), coded)};
}

} // namespace

class TestTdsRuns : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void batchRunLogsInOnce();
    void batchRunLogsInAgainWhenTheConnectionIsLost();
    void lossOnANewConnectionFailsTheRun();
    void stoppedRunLogsOut();
    void packLogsInOnce();
    void arrearsOnEveryCharacterSet_data();
    void arrearsOnEveryCharacterSet();

private:
    QString workbook(const QStringList& keys);
    // `batch isbn` over the keys against a server holding every third of them, which resets
    // each connection at its statement dropAfter + 1 (never when 0).
    ToolRun batch(TdsServer*& server, const QStringList& keys, int dropAfter = 0);
    QTemporaryDir m_dir;
    int m_workbooks = 0;
};

void TestTdsRuns::initTestCase() {
    QVERIFY(QFile::exists(QStringLiteral("/usr/bin/python3")));
    QVERIFY(m_dir.isValid());
}

QString TestTdsRuns::workbook(const QStringList& column) {
    return WriteKeyWorkbook(m_dir.filePath(QStringLiteral("keys%1.xlsx").arg(++m_workbooks)),
                            QStringList{QStringLiteral("ISBN")} + column);
}

ToolRun TestTdsRuns::batch(TdsServer*& server, const QStringList& column, int dropAfter) {
    QJsonObject s = Scenario(QStringLiteral("cp936"), holdingsAnswers(column));
    if (dropAfter > 0)
        s.insert(QStringLiteral("drop_after"), dropAfter);
    server = new TdsServer(s);
    if (!server->start())
        return ToolRun();
    const QString ini = ServerConfig(server->dir(), server->dataSource());
    return RunTool({"batch", "isbn", "--input", workbook(column), "--config", ini});
}

void TestTdsRuns::batchRunLogsInOnce() {
    const QStringList column = keys(300);
    TdsServer* s = nullptr;
    const ToolRun r = batch(s, column);
    const std::unique_ptr<TdsServer> owner(s);
    TdsServer& server = *s;
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("已馆藏: 100")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("未馆藏: 200")), qPrintable(r.out));
    QCOMPARE(server.count("login"), 1);
    QCOMPARE(server.count("logout"), 1);
    // each key's statement once, as the window sends it
    for (const QString& key : column)
        QCOMPARE(server.count("statement", holdingsSql(key)), 1);
}

void TestTdsRuns::batchRunLogsInAgainWhenTheConnectionIsLost() {
    // the server resets every connection at its 40th statement: the run logs in again and
    // sends that key's statement once more
    const QStringList column = keys(100);
    TdsServer* s = nullptr;
    const ToolRun r = batch(s, column, 39);
    const std::unique_ptr<TdsServer> owner(s);
    TdsServer& server = *s;
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("已馆藏: 34")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("未馆藏: 66")), qPrintable(r.out));
    const int drops = server.count("dropped");
    QVERIFY(drops >= 2);
    QCOMPARE(server.count("login"), drops + 1);
    for (const QString& key : column)
        QCOMPARE(server.count("statement", holdingsSql(key)), 1);
}

void TestTdsRuns::lossOnANewConnectionFailsTheRun() {
    // every connection is reset at the first key (after the driver's own question and the
    // session's two): logging in again would only meet the same
    TdsServer* s = nullptr;
    const ToolRun r = batch(s, keys(5), 3);
    const std::unique_ptr<TdsServer> owner(s);
    TdsServer& server = *s;
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("连接中断")), qPrintable(r.err));
    QCOMPARE(server.count("login"), 1);
}

void TestTdsRuns::stoppedRunLogsOut() {
    // the window's run, stopped after its fifth row: the server answers the cancel, and the
    // connection is logged out
    const QStringList column = keys(50);
    TdsServer server(Scenario(QStringLiteral("cp936"), holdingsAnswers(column)));
    QVERIFY(server.start());
    SetConfigFilePath(ServerConfig(server.dir(), server.dataSource()));
    BatchLookup job(BatchKind::Holdings);
    job.FormShow();
    job.importFile(workbook(column));
    connect(&job, &BatchLookup::rowDone, &job, [&job](BatchActivity activity, int row, int) {
        if (activity == BatchActivity::Running && row == 5)
            job.requestStop();
    });
    job.runLookups();
    SetConfigFilePath(QString());
    QCOMPARE(job.yesText().toInt() + job.noText().toInt(), 5);
    QCOMPARE(server.count("login"), 1);
    QTRY_COMPARE(server.count("logout"), 1);
}

void TestTdsRuns::packLogsInOnce() {
    DemoFixture demo;
    QVERIFY(demo.setUp());
    const QDate from(2026, 5, 1), to(2026, 5, 31);
    QList<QJsonObject> answers;
    for (const PackSheet& sheet : PackSheets())
        for (const QString& statement : PackSheetStatements(sheet, MonthlyPackPeriod(from, to)))
            answers.append(AnswerFromDemo(statement, demo.connectionString()));
    TdsServer server(Scenario(QStringLiteral("cp936"), answers));
    QVERIFY(server.start());
    const QString ini = ServerConfig(server.dir(), server.dataSource());
    const QString pack = m_dir.filePath(QStringLiteral("pack.xlsx"));
    const ToolRun r = RunTool(
        {"pack", "--from", "2026-05-01", "--to", "2026-05-31", "--output", pack, "--config", ini},
        {}, DemoFixture::todayEnvironment());
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY(QFile::exists(pack));
    QCOMPARE(server.count("login"), 1);
    QCOMPARE(server.count("logout"), 1);
}

void TestTdsRuns::arrearsOnEveryCharacterSet_data() {
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QStringList>("choice");
    for (const char* charset : {"utf8", "cp936", "eucgb", "gb18030", "big5"}) {
        QTest::addRow("%s, all arrears", charset) << charset << QStringList{"--all"};
        QTest::addRow("%s, one card", charset) << charset << QStringList{"--card", "2015000002"};
    }
}

void TestTdsRuns::arrearsOnEveryCharacterSet() {
    QFETCH(QString, charset);
    QFETCH(QStringList, choice);
    const bool one = choice.first() == QLatin1String("--card");
    const QString filter = one ? CardNoFilterLine(choice.last()) : ArrearsFilterLine();
    const QList<QVariantList> readers = one ? kReaders.mid(1, 1) : kReaders;
    const QStringList report = QStringList{"report", "balance", "--format", "csv"} + choice;

    // as a utf8 server gives it, with its own labels
    TdsServer reference(Scenario(QStringLiteral("utf8"), balanceAnswers(filter, readers)));
    QVERIFY(reference.start());
    const ToolRun expected = RunTool(
        report + QStringList{"--config", ServerConfig(reference.dir(), reference.dataSource())});
    QVERIFY2(expected.exitCode == 0, qPrintable(expected.err));
    QVERIFY(expected.out.contains(QStringLiteral(" 挂失 & 失效 ")));

    TdsServer server(Scenario(charset, balanceAnswers(filter, readers)));
    QVERIFY(server.start());
    const ToolRun got =
        RunTool(report + QStringList{"--config", ServerConfig(server.dir(), server.dataSource())});
    QVERIFY2(got.exitCode == 0, qPrintable(got.err));
    QCOMPARE(got.out, expected.out);
    // the statement as it stands wherever the server's set holds its labels
    const bool big5 = charset == QLatin1String("big5");
    QCOMPARE(server.count("statement", JoinStatementLines(BalanceStatement(filter))), big5 ? 0 : 1);
    QCOMPARE(server.count("statement", JoinStatementLines(BalanceCodeStatement(filter))),
             big5 ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestTdsRuns)
#include "tst_tds_runs.moc"
