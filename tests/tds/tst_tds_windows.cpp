// The stops of the windows against a server that streams a million rows and never answers a
// cancel: 停止 in a report window, closing the window, closing the main window with two
// windows at work, and 停止 in a batch window while the server works on a key. Each ends its
// statement within 3 s; nothing comes back to a window that is gone.

#include "TdsServer.h"
#include "batch/GuiBatchWindow.h"
#include "batch/KeyWorkbook.h"
#include "core/StringHelper.h"
#include "gui/GuiTestBase.h"
#include "report/StatementTask.h"
#include "reports/LoanHistory.h"
#include "reports/LoanStation.h"

#include <QDateEdit>
#include <QLabel>
#include <QTimer>

namespace {

constexpr qint64 kBoundMs = 3000;
const QDate kFrom(2026, 5, 1);
const QDate kTo(2026, 5, 31);

// The server at work on the statement for 30 s, never answering a cancel.
QJsonObject endless(const QString& sql) {
    QJsonObject a = Answer(sql, {{"WsName", "varchar"}, {"Total", "int"}}, {{"总馆", 1}});
    a.insert(QStringLiteral("wait"), 30);
    a.insert(QStringLiteral("attention"), QStringLiteral("ignore"));
    return a;
}

QJsonObject ignoring(QJsonObject a) {
    a.insert(QStringLiteral("attention"), QStringLiteral("ignore"));
    return a;
}

} // namespace

class TestTdsWindows : public GuiTestBase {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { openMainWindow(); }
    void cleanup();

    void stopInAReportWindow();
    void closingWhileRowsStream_data();
    void closingWhileRowsStream();
    void stopInABatchWindow();

private:
    QWidget* openReport(const QString& leaf);
    // Runs the window's button, and waits until rows come in (or the server is at work).
    void startRun(QWidget* w, bool rows);

    TdsServer* m_server = nullptr;
    QTemporaryDir m_dir;
    QString m_held; // the key the server works on for ever
};

void TestTdsWindows::initTestCase() {
    QVERIFY(QFile::exists(QStringLiteral("/usr/bin/python3")));
    QStringList keys;
    for (int i = 0; i < 6; ++i)
        keys << QStringLiteral("978711100000%1").arg(i);
    m_held = keys[3];
    QList<QJsonObject> answers{
        ignoring(
            LoanHistoryStream(LoanHistoryJob(LoanEvent::Loan, kFrom, kTo).statement(), 1000000)),
        endless(LoanStationJob(LoanEvent::Loan, kFrom, kTo).statement())};
    for (const QString& key : keys) {
        const QString sql = JoinStatementLines(BatchLookup::HoldingsStatementLines(key));
        answers.append(key == m_held ? endless(sql) : Answer(sql, {{"F01x", "varchar"}}, {}));
    }
    m_server = new TdsServer(Scenario(QStringLiteral("cp936"), answers));
    QVERIFY(m_server->start());
    SetConfigFilePath(ServerConfig(m_server->dir(), m_server->dataSource()));
    WriteKeyWorkbook(m_dir.filePath(QStringLiteral("keys.xlsx")),
                     QStringList{QStringLiteral("ISBN")} + keys);
    BatchWindow::SetFileChooser(
        [this](QWidget*) { return m_dir.filePath(QStringLiteral("keys.xlsx")); });
}

void TestTdsWindows::cleanupTestCase() {
    SetConfigFilePath(QString());
    delete m_server;
}

void TestTdsWindows::cleanup() {
    closeMainWindow();
    QTRY_COMPARE_WITH_TIMEOUT(StatementTask::runningWorkers(), 0, int(kBoundMs));
}

QWidget* TestTdsWindows::openReport(const QString& leaf) {
    if (!clickLeaf(leaf))
        return nullptr;
    QWidget* w = activeMdiChild();
    if (!w)
        return nullptr;
    control<QDateEdit>(w, "deStartDate")->setDate(kFrom);
    control<QDateEdit>(w, "deEndDate")->setDate(kTo);
    return w;
}

void TestTdsWindows::startRun(QWidget* w, bool rows) {
    control<QPushButton>(w, "btnLoan")->click();
    QVERIFY(qobject_cast<ReportWindow*>(w)->isRunning());
    if (rows)
        QTRY_VERIFY_WITH_TIMEOUT(
            control<QLabel>(w, "lblBusy")->text().contains(QStringLiteral("已取")), 20000);
    else
        QTest::qWait(300);
}

void TestTdsWindows::stopInAReportWindow() {
    QWidget* w = openReport(QStringLiteral("借还历史记录"));
    QVERIFY(w);
    startRun(w, true);
    QElapsedTimer t;
    t.start();
    QTest::mouseClick(control<QPushButton>(w, "btnStop"), Qt::LeftButton);
    QVERIFY2(waitForRun(w, int(kBoundMs)), qPrintable(QString::number(t.elapsed())));
    QCOMPARE(control<QLabel>(w, "lblBusy")->text(), ReportWindow::StoppedText());
    QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));
}

void TestTdsWindows::closingWhileRowsStream_data() {
    QTest::addColumn<bool>("closeMain");
    QTest::newRow("the report window") << false;
    QTest::newRow("the main window, two windows at work") << true;
}

void TestTdsWindows::closingWhileRowsStream() {
    QFETCH(bool, closeMain);
    QPointer<QWidget> history = openReport(QStringLiteral("借还历史记录"));
    QVERIFY(history);
    startRun(history, true);
    QPointer<QWidget> station;
    if (closeMain) {
        station = openReport(QStringLiteral("按借还站点分类"));
        QVERIFY(station);
        startRun(station, false);
        QCOMPARE(StatementTask::runningWorkers(), 2);
    }
    QElapsedTimer t;
    t.start();
    if (closeMain) {
        mainWindow->close();
        closeMainWindow();
    } else {
        closeMdiChild(history);
    }
    QVERIFY(history.isNull());
    QVERIFY2(t.elapsed() < 1000,
             qPrintable(QString::number(t.elapsed()))); // closing waits for none
    QTRY_COMPARE_WITH_TIMEOUT(StatementTask::runningWorkers(), 0, int(kBoundMs));
    QVERIFY2(t.elapsed() <= kBoundMs, qPrintable(QString::number(t.elapsed())));
    QTest::qWait(50); // nothing comes back to the windows that are gone
    QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));
}

void TestTdsWindows::stopInABatchWindow() {
    QVERIFY(clickLeaf(QStringLiteral("查询Excel中未馆藏图书")));
    auto* w = qobject_cast<BatchWindow*>(activeMdiChild());
    QVERIFY(w);
    control<QPushButton>(w, "btnImportToSG")->click();
    QCOMPARE(w->job().totalText(), QStringLiteral("6"));
    // the stop button is pressed once the server works on the held key
    QElapsedTimer t;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (t.isValid() || !m_server->statements().join(QString()).contains(m_held))
            return;
        QTest::qWait(200);
        t.start();
        control<QPushButton>(w, "btnBreak")->click();
    });
    watch.start(20);
    control<QPushButton>(w, "btnCheck")->click(); // returns when the run has ended
    const qint64 took = t.isValid() ? t.elapsed() : -1;
    QVERIFY2(took >= 0, "the run ended before the stop");
    QVERIFY2(took <= kBoundMs, qPrintable(QString::number(took)));
    QCOMPARE(w->job().yesText().toInt() + w->job().noText().toInt(), 3); // the rows before it
    QVERIFY(!w->job().isBusy());
    QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));
}

TAMBRIX_GUI_TEST_MAIN(TestTdsWindows)
#include "tst_tds_windows.moc"
