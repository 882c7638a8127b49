// Answers that break on the wire: a connection reset or closed in the middle of the rows, a cut
// packet, a value longer than its column, an unknown token, a compute row never described, a
// second row format among the rows, rows followed by an error. None passes for a result: the
// backend fails with a message that says in Chinese what happened (the driver's text beside it
// for IT, never a bare "Unknown error" or a format placeholder), and the program exits 1 and
// writes nothing.

#include "TdsServer.h"
#include "common/RunTool.h"
#include "core/Errors.h"
#include "db/DbBackend.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

const QStringList kReport{"report", "loan-history", "--from", "2026-05-01", "--to", "2026-05-31"};

// The first character is Chinese: the cause comes first, in the librarian's language.
bool chineseFirst(const QString& m) {
    return !m.isEmpty() && m.front().unicode() >= 0x4e00 && m.front().unicode() <= 0x9fff;
}

bool saysNothing(const QString& m) {
    static const QRegularExpression placeholder(
        QStringLiteral("%[-+ #0]*[0-9*]*(\\.[0-9*]+)?[sd]"));
    return m.contains(QLatin1String("Unknown error")) || m.contains(placeholder);
}

} // namespace

class TestTdsAnswers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void brokenAnswerFails_data();
    void brokenAnswerFails();
    void brokenAnswerWritesNothing_data();
    void brokenAnswerWritesNothing();
    void laterErrorFailsAfterAllRows();

private:
    QString m_sql; // the loan history statement of kReport
};

void TestTdsAnswers::initTestCase() {
    QVERIFY(QFile::exists(QStringLiteral("/usr/bin/python3")));
    const ToolRun text = RunTool(kReport + QStringList{"--sql"});
    QCOMPARE(text.exitCode, 0);
    m_sql = text.out;
}

void TestTdsAnswers::brokenAnswerFails_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    QTest::newRow("connection reset") << "reset"
                                      << "连接中断";
    QTest::newRow("connection closed") << "close"
                                       << "关闭了连接";
    QTest::newRow("cut packet") << "cut_packet"
                                << "关闭了连接";
    // the value swallows the rows after it: the stream goes out of step, or the driver waits
    // for bytes that never come and the statement's deadline ends it
    QTest::newRow("length beyond what follows") << "bad_length"
                                                << "无法读取|没有应答";
    QTest::newRow("unknown token") << "unknown_token"
                                   << "无法读取";
    QTest::newRow("compute row never described") << "compute_row"
                                                 << "无法读取";
    QTest::newRow("second row format") << "second_format"
                                       << "无法读取";
    QTest::newRow("rows followed by an error") << "error_after_rows"
                                               << "报告错误";
}

void TestTdsAnswers::brokenAnswerFails() {
    QFETCH(QString, kind);
    QFETCH(QString, says);
    TdsServer server(Scenario(QStringLiteral("cp936"), {BrokenLoanHistory(m_sql, kind, 64, 20)}));
    QVERIFY(server.start());
    const QString m = FailureOf(ServerConnection(server.dataSource(), kTdsPassword, 10, 3), m_sql);
    QVERIFY2(!m.isEmpty(), "a broken answer must not pass for a result");
    QVERIFY2(m.contains(QRegularExpression(says)), qPrintable(m));
    QVERIFY2(chineseFirst(m), qPrintable(m));
    QVERIFY2(m.contains(server.dataSource()), qPrintable(m));
    QVERIFY2(!saysNothing(m), qPrintable(m));
}

void TestTdsAnswers::brokenAnswerWritesNothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("format");
    QTest::newRow("reset, csv") << "reset"
                                << "csv";
    QTest::newRow("second row format, csv") << "second_format"
                                            << "csv";
    QTest::newRow("compute row, workbook") << "compute_row"
                                           << "xlsx";
    QTest::newRow("rows followed by an error, workbook") << "error_after_rows"
                                                         << "xlsx";
}

void TestTdsAnswers::brokenAnswerWritesNothing() {
    // 5,000 rows, broken after 2,500: once half of them passed for the whole (exit 0)
    QFETCH(QString, kind);
    QFETCH(QString, format);
    TdsServer server(
        Scenario(QStringLiteral("cp936"), {BrokenLoanHistory(m_sql, kind, 5000, 2500)}));
    QVERIFY(server.start());
    const QString ini = ServerConfig(server.dir(), server.dataSource());
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("history.") + format);
    const ToolRun r =
        RunTool(kReport + QStringList{"--config", ini, "--format", format, "--output", file});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(chineseFirst(r.err.trimmed()) || r.err.contains(QStringLiteral("数据库服务器")),
             qPrintable(r.err));
    QVERIFY2(!saysNothing(r.err), qPrintable(r.err));
    QVERIFY(!QFile::exists(file));
    QVERIFY(!r.out.contains(QStringLiteral("2500")));
}

void TestTdsAnswers::laterErrorFailsAfterAllRows() {
    // every row came, then the server failed the statement (an overflow): the whole statement
    // failed, and says so with the server's number
    TdsServer server(
        Scenario(QStringLiteral("cp936"),
                 {BrokenLoanHistory(m_sql, QStringLiteral("error_after_rows"), 64, 0)}));
    QVERIFY(server.start());
    const QString m = FailureOf(ServerConnection(server.dataSource()), m_sql);
    QVERIFY2(m.contains(QStringLiteral("Arithmetic overflow")), qPrintable(m));
    QVERIFY2(m.contains(QStringLiteral("服务器消息 3606")), qPrintable(m));
}

QTEST_GUILESS_MAIN(TestTdsAnswers)
#include "tst_tds_answers.moc"
