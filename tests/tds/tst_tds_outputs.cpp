// Outputs of a run that fails while its rows come from the server: the connection reset, the
// statement's deadline, a Ctrl-C. The rows already written (more than an output's buffer) never
// become a file: nothing at --output and nothing beside it, exit code 1 with the reason. A PDF
// of more rows than its page limit is refused as they come.

#include "TdsServer.h"
#include "common/RunTool.h"
#include "report/PdfReport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QtTest>

#include <csignal>

namespace {

const QStringList kReport{"report", "loan-history", "--from", "2026-05-01", "--to", "2026-05-31"};
constexpr int kRows = 20000; // about 2 MB of CSV: past the output's buffer

// The loan history's rows, ended as `kind` says: "reset" after three quarters of them, or
// "silence" (every row, then nothing for 20 s before the end of the answer).
QJsonObject answer(const QString& sql, const QString& kind) {
    if (kind == QLatin1String("silence")) {
        QJsonObject a = LoanHistoryStream(sql, kRows);
        a.insert(QStringLiteral("tail_wait"), 20);
        return a;
    }
    return BrokenLoanHistory(sql, kind, kRows, kRows * 3 / 4);
}

} // namespace

class TestTdsOutputs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void failureInTheRowsLeavesNoFile_data();
    void failureInTheRowsLeavesNoFile();
    void pdfPastThePageLimit();

private:
    QString m_sql;
};

void TestTdsOutputs::initTestCase() {
    QVERIFY(QFile::exists(QStringLiteral("/usr/bin/python3")));
    const ToolRun text = RunTool(kReport + QStringList{"--sql"});
    QCOMPARE(text.exitCode, 0);
    m_sql = text.out;
}

void TestTdsOutputs::failureInTheRowsLeavesNoFile_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("says");
    for (const char* format : {"csv", "xlsx", "table"}) {
        QTest::addRow("connection reset, %s", format) << "reset" << format << "连接中断";
        QTest::addRow("deadline, %s", format) << "deadline" << format << "CommandTimeout";
        QTest::addRow("Ctrl-C, %s", format) << "stop" << format << "查询已停止";
    }
}

void TestTdsOutputs::failureInTheRowsLeavesNoFile() {
    QFETCH(QString, failure);
    QFETCH(QString, format);
    QFETCH(QString, says);
    const bool reset = failure == QLatin1String("reset");
    TdsServer server(
        Scenario(QStringLiteral("cp936"),
                 {answer(m_sql, reset ? QStringLiteral("reset") : QStringLiteral("silence"))}));
    QVERIFY(server.start());
    const QString ini = ServerConfig(server.dir(), server.dataSource(),
                                     failure == QLatin1String("deadline") ? 2 : 0);
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("history.") + format);

    QProcess p;
    p.start(QStringLiteral(TAMBRIX_BIN),
            kReport + QStringList{"--config", ini, "--format", format, "--output", file});
    QVERIFY(p.waitForStarted());
    if (failure == QLatin1String("stop")) {
        // the rows are in (the server is silent before the end of its answer): Ctrl-C
        QTRY_VERIFY_WITH_TIMEOUT(server.log().size() >= 4, 15000);
        QTest::qWait(1500);
        QCOMPARE(::kill(static_cast<pid_t>(p.processId()), SIGINT), 0);
    }
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.contains(says), qPrintable(err));
    QVERIFY(!QFile::exists(file));
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TestTdsOutputs::pdfPastThePageLimit() {
    // Six columns: more rows than the limit's pages hold even unwrapped. Refused as they come,
    // with the limit and what to use instead; nothing written.
    const int rows = PdfMaxRows(6) + 1000;
    TdsServer server(Scenario(QStringLiteral("cp936"), {LoanHistoryStream(m_sql, rows)}));
    QVERIFY(server.start());
    const QString ini = ServerConfig(server.dir(), server.dataSource());
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("history.pdf"));
    const ToolRun r =
        RunTool(kReport + QStringList{"--config", ini, "--format", "pdf", "--output", file});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("%1 页").arg(kPdfMaxPages)), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("--format csv")), qPrintable(r.err));
    QVERIFY(!QFile::exists(file));
    QCOMPARE(r.out, QString());
}

QTEST_GUILESS_MAIN(TestTdsOutputs)
#include "tst_tds_outputs.moc"
