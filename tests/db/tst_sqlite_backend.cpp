// The embedded backend: values as text, read-only access, the server's functions and dialect,
// errors.

#include "common/DemoFixture.h"
#include "common/DirectSqlite.h"
#include "core/Errors.h"
#include "core/StringHelper.h"
#include "db/ADOHelper.h"
#include "db/DbBackend.h"
#include "db/QueryControl.h"
#include "db/SqliteBackend.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QtTest>

#include <chrono>
#include <thread>

// Tests the embedded SQLite backend end to end through ExecuteStatement and HasRows, against one
// demo database that initTestCase fills once. The tests check that every cell comes back as text
// and that any statement that would write is refused. They also cover the emulated server
// functions and rowcount setting, path and connection-string handling, and how driver errors and
// cancellation surface as exceptions. Every slot reaches the database through run, which uses the
// fixture's connection string, so all slots share its rows and rely on initTestCase having run
// first. hash fingerprints the whole file so the write tests can prove the bytes never changed.
// Data-driven slots take their rows from the matching _data method, as QtTest requires.
class TestSqliteBackend : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void valuesAsText_data();
    void valuesAsText();
    void fieldsInSelectOrder();
    void emptyResult();
    void firstResultOfTheBatch();
    void rowCountLimitsTheSelect_data();
    void rowCountLimitsTheSelect();

    void writesFailAndChangeNothing_data();
    void writesFailAndChangeNothing();
    void readingPragmasAllowed();

    void missingFileIsAnErrorNotANewDatabase();
    void relativePathFromTheExecutablesFolder();
    void errorsCarryTheDriversMessage_data();
    void errorsCarryTheDriversMessage();
    void providerDoesNotMatterForSqlite();
    void cancelFromAnotherThread_data();
    void cancelFromAnotherThread();

    void weekdaySundayIsOne_data();
    void weekdaySundayIsOne();
    void convertCutsCharacters();
    void strReplace_data();
    void strReplace();
    void getdateIsTheProgramsClock();
    void identifiersInAnyCase();
    void bareColumnsBesideGroupBy();
    void statementLinesWithEmptyLines();

private:
    // Shared by every slot. Later tests count on exactly the rows initTestCase inserts, for
    // example 4 patrons and 3 loans, so a test that changed them would break the others.
    DemoFixture m_db;
    // Each call builds a fresh statement on the fixture's connection string, and any
    // EDatabaseError or EQueryCancelled propagates straight to the calling test.
    QueryPtr run(const QString& sql) { return ExecuteStatement(m_db.connectionString(), sql); }
    // SHA-256 of the full file contents; if the file cannot be opened the result is an empty
    // array.
    QByteArray hash() const {
        QFile f(m_db.dbPath);
        return f.open(QIODevice::ReadOnly)
                   ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                   : QByteArray();
    }
};

void TestSqliteBackend::initTestCase() {
    QVERIFY(m_db.setUpEmpty());
    // The only data any test sees. The derived expectations come from here: the balances -1000.5 +
    // 0.25 + 200.0 + 0 give -800.25 for the sum row, loans 1 and 3 have no return time, and
    // patrons 1–2 sit in Org '1' while 3–4 sit in Org '2'.
    QVERIFY(m_db.exec(QStringLiteral(
        "insert into C_PatronOrg values ('1', '计算机学院', '计算机科学与技术学院', 1);"
        "insert into C_PatronOrg values ('2', '教职工', '教职工', 3);"
        "insert into C_Patron values (1, '201501234567', '王伟', '1', '计科1501班', -1000.5, 8);"
        "insert into C_Patron values (2, '071100001', '欧阳娜', '1', null, 0.25, 0);"
        "insert into C_Patron values (3, 'T00001', '李强', '2', null, 200.0, 96);"
        "insert into C_Patron values (4, 'T00002', '张敏', '2', '', 0, 3);"
        "insert into B_Brief values (1, '围城', '978-7-02-002475-3');"
        "insert into B_Brief values (2, '三体', '9787536692930');"
        "insert into B_Brief values (3, null, null);"
        "insert into C_Loan values (1, 1, 'ZG', '2026-06-14 09:30:00', null, '1', 1, null);"
        "insert into C_Loan values (2, 2, 'ZG', '2026-06-13 20:59:59', '2026-06-15 08:00:00', "
        "'1', 3, 6);"
        "insert into C_Loan values (3, 1, 'FG', '2026-06-15 12:00:00', null, '2', 5, null);")));
}

// Each row is wrapped as "select <expression> as v" and the single cell must read back as the
// given text.
void TestSqliteBackend::valuesAsText_data() {
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("text");
    QTest::newRow("null") << "null"
                          << "";
    QTest::newRow("integer") << "42"
                             << "42";
    QTest::newRow("negative integer") << "-7"
                                      << "-7";
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so this row fails if integers pass
    // through floating point on the way to text.
    QTest::newRow("big integer") << "9007199254740993"
                                 << "9007199254740993";
    QTest::newRow("arrears") << "(select pBalance from C_Patron where Id = 1)"
                             << "-1000.5";
    QTest::newRow("quarter") << "(select pBalance from C_Patron where Id = 2)"
                             << "0.25";
    // A real with no fractional part loses its ".0", and 1e20 below must be written out in full
    // digits rather than in exponent form.
    QTest::newRow("whole real") << "200.0"
                                << "200";
    QTest::newRow("money stored whole") << "(select pBalance from C_Patron where Id = 3)"
                                        << "200";
    QTest::newRow("no exponent") << "1e20"
                                 << "100000000000000000000";
    QTest::newRow("tenth") << "0.1"
                           << "0.1";
    QTest::newRow("datetime") << "(select DateLoan from C_Loan where Id = 2)"
                              << "2026-06-13 20:59:59";
    QTest::newRow("datetime null") << "(select DateRetu from C_Loan where Id = 1)"
                                   << "";
    QTest::newRow("chinese") << "(select PName from C_Patron where Id = 2)"
                             << "欧阳娜";
    // NULL and the empty string both read back as "", so text alone cannot tell them apart.
    QTest::newRow("empty text") << "''"
                                << "";
    QTest::newRow("sum of money") << "(select sum(pBalance) from C_Patron)"
                                  << "-800.25";
}

void TestSqliteBackend::valuesAsText() {
    QFETCH(QString, expression);
    QFETCH(QString, text);
    QueryPtr q = run(QStringLiteral("select ") + expression + QStringLiteral(" as v"));
    QCOMPARE(q->recordCount(), 1);
    QCOMPARE(q->value(0), text);
    // Redundant with the comparison above for the null row, but it states the rule directly: NULL
    // gives an empty string rather than some marker text.
    if (expression == QLatin1String("null"))
        QVERIFY(q->value(0).isEmpty());
}

void TestSqliteBackend::fieldsInSelectOrder() {
    QueryPtr q = run(QStringLiteral("select PName, CardNo as Card, count(*) from C_Patron "
                                    "where Id = 1"));
    // Field names follow the select list: an alias replaces the column name, and an unaliased
    // expression is named by its own text, as with "count(*)".
    QCOMPARE(q->fieldNames(), (QStringList{"PName", "Card", "count(*)"}));
    // Lookup by name ignores case: "card" finds the field aliased "Card".
    QCOMPARE(q->value(QStringLiteral("card")), QStringLiteral("201501234567"));
}

void TestSqliteBackend::emptyResult() {
    QueryPtr q = run(QStringLiteral("select CardNo, PName from C_Patron where 1 = 0"));
    QCOMPARE(q->recordCount(), 0);
    // Even with no rows, the columns of the select are still reported.
    QCOMPARE(q->fieldCount(), 2);
    QVERIFY(q->eof());
    QVERIFY(!HasRows(m_db.connectionString(), QStringLiteral("select 1 where 1 = 0")));
    QVERIFY(HasRows(m_db.connectionString(), QStringLiteral("select 1")));
}

void TestSqliteBackend::firstResultOfTheBatch() {
    // Only the first statement's result set is returned; the second select's column "b" never
    // appears.
    QueryPtr q = run(QStringLiteral("select 1 as a; select 2 as b"));
    QCOMPARE(q->fieldNames(), QStringList{"a"});
    // A batch that is only a rowcount setting, padded with spaces, yields no columns and no rows
    // instead of an error.
    q = run(QStringLiteral(" set rowcount 10 "));
    QCOMPARE(q->fieldCount(), 0);
    QCOMPARE(q->recordCount(), 0);
}

void TestSqliteBackend::rowCountLimitsTheSelect_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("cards");
    const QString select = QStringLiteral(" select CardNo from C_Patron order by Id ");
    QTest::newRow("none") << select << QStringList{"201501234567", "071100001", "T00001", "T00002"};
    // The setting may be followed by CRLF, a bare space or nothing before the select, and it caps
    // the rows at 2.
    QTest::newRow("2") << " set rowcount 2 \r\n" + select
                       << QStringList{"201501234567", "071100001"};
    QTest::newRow("beyond the rows")
        << " set rowcount 100" + select
        << QStringList{"201501234567", "071100001", "T00001", "T00002"};
    // A later "set rowcount 0" cancels the earlier limit of 1, so all four cards return.
    QTest::newRow("0 lifts it") << "set rowcount 1 set rowcount 0 " + select
                                << QStringList{"201501234567", "071100001", "T00001", "T00002"};
}

void TestSqliteBackend::rowCountLimitsTheSelect() {
    QFETCH(QString, sql);
    QFETCH(QStringList, cards);
    QueryPtr q = run(sql);
    QStringList got;
    // Rows are read by index through cell, so the order by Id in the select fixes the expected
    // order.
    for (int r = 0; r < q->recordCount(); ++r)
        got.append(q->cell(r, 0));
    QCOMPARE(got, cards);
}

void TestSqliteBackend::writesFailAndChangeNothing_data() {
    QTest::addColumn<QString>("sql");
    QTest::newRow("delete") << "delete from C_Loan";
    QTest::newRow("update") << "update C_Patron set pBalance = 0";
    QTest::newRow("insert") << "insert into P_Station values (9, 'x')";
    QTest::newRow("drop") << "drop table C_Loan";
    QTest::newRow("create") << "create table x (a)";
    QTest::newRow("create temp") << "create temp table x (a)";
    QTest::newRow("after a select") << "select 1 as a; delete from C_Loan";
    // The attached file would land in the fixture folder, where the test then checks that no such
    // file was created.
    QTest::newRow("attach") << "attach database '" + m_db.dir.filePath("x.db") + "' as x";
    QTest::newRow("pragma write") << "pragma user_version = 7";
    QTest::newRow("pragma journal") << "pragma journal_mode = wal";
    QTest::newRow("vacuum") << "vacuum";
}

void TestSqliteBackend::writesFailAndChangeNothing() {
    QFETCH(QString, sql);
    // Taken before the statement so the comparison below proves the file's bytes are unchanged,
    // not merely that the row count matches.
    const QByteArray before = hash();
    bool threw = false;
    try {
        run(sql);
    } catch (const EDatabaseError& e) {
        threw = true;
        QVERIFY(!e.message().isEmpty());
    }
    QVERIFY(threw); // also when a select comes first: the whole batch is refused
    QCOMPARE(hash(), before);
    // Read through a separate direct connection, independent of the backend under test; 3 is the
    // loan count from initTestCase.
    QCOMPARE(DirectValue(m_db.dbPath, QStringLiteral("select count(*) from C_Loan")),
             QStringLiteral("3"));
    QVERIFY(!QFile::exists(m_db.dir.filePath(QStringLiteral("x.db"))));
}

void TestSqliteBackend::readingPragmasAllowed() {
    QueryPtr q = run(QStringLiteral("pragma table_info(C_Loan)"));
    // table_info yields one row per column, and C_Loan has 8 columns, matching the 8 values each
    // insert supplies.
    QCOMPARE(q->recordCount(), 8);
    q = run(QStringLiteral("pragma user_version"));
    QCOMPARE(q->recordCount(), 1);
}

void TestSqliteBackend::missingFileIsAnErrorNotANewDatabase() {
    const QString missing = m_db.dir.filePath(QStringLiteral("missing.sqlite"));
    ConnectionSettings s;
    // Only the "sqlite:" prefix on the data source selects the embedded backend; the other
    // settings stay at their defaults.
    s.dataSource = QStringLiteral("sqlite:") + missing;
    try {
        ExecuteStatement(BuildConnectionString(SybaseKind(), s), QStringLiteral("select 1"));
        QFAIL("no error");
    } catch (const EDatabaseError& e) {
        // The message must name the missing path, and the following check shows that opening it
        // did not create a new empty file.
        QVERIFY2(e.message().contains(missing), qPrintable(e.message()));
    }
    QVERIFY(!QFile::exists(missing));
    // A prefix with no path after it must also fail rather than open some default database.
    s.dataSource = QStringLiteral("sqlite:");
    QVERIFY_THROWS_EXCEPTION(
        EDatabaseError,
        ExecuteStatement(BuildConnectionString(SybaseKind(), s), QStringLiteral("select 1")));
    // a file that is no database
    const QString text = m_db.dir.filePath(QStringLiteral("text.sqlite"));
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Long enough that the driver reads a full header and rejects it as not a database instead of
    // treating it as an empty file.
    f.write("this is not a database, just some text that is long enough to have a header");
    f.close();
    s.dataSource = QStringLiteral("sqlite:") + text;
    QVERIFY_THROWS_EXCEPTION(
        EDatabaseError,
        ExecuteStatement(BuildConnectionString(SybaseKind(), s), QStringLiteral("select 1")));
}

void TestSqliteBackend::relativePathFromTheExecutablesFolder() {
    const QString appDir = QCoreApplication::applicationDirPath();
    // A relative path is resolved against the executable's folder and normalised, so
    // "sub/../x.sqlite" becomes "x.sqlite" there; an absolute path is kept as it is.
    QCOMPARE(SqliteDatabasePath(QStringLiteral("sqlite:demo.sqlite")),
             appDir + QStringLiteral("/demo.sqlite"));
    QCOMPARE(SqliteDatabasePath(QStringLiteral("SQLite:sub/../x.sqlite")),
             appDir + QStringLiteral("/x.sqlite"));
    QCOMPARE(SqliteDatabasePath(QStringLiteral("sqlite:/abs/x.sqlite")),
             QStringLiteral("/abs/x.sqlite"));
    // The prefix is matched without regard to case or leading spaces.
    QVERIFY(IsSqliteDataSource(QStringLiteral(" SQLITE:x")));
    QVERIFY(!IsSqliteDataSource(QStringLiteral("dbserver:5000")));

    // a copy beside the test program, named relatively, whatever the current directory is
    const QString name = QStringLiteral("tst_sqlite_backend_copy.sqlite");
    const QString copy = appDir + QLatin1Char('/') + name;
    QFile::remove(copy);
    QVERIFY(QFile::copy(m_db.dbPath, copy));
    const QString cwd = QDir::currentPath();
    // The current directory is moved to a folder without the copy, so the open succeeds only if
    // resolution really uses the executable's folder.
    QDir::setCurrent(m_db.dir.path());
    ConnectionSettings s;
    s.dataSource = QStringLiteral("sqlite:") + name;
    QueryPtr q = ExecuteStatement(BuildConnectionString(SybaseKind(), s),
                                  QStringLiteral("select count(*) from C_Patron"));
    // Directory and copy are restored before the comparison, because a failing QCOMPARE returns
    // from the slot and would skip this cleanup.
    QDir::setCurrent(cwd);
    QFile::remove(copy);
    QCOMPARE(q->value(0), QStringLiteral("4"));
}

void TestSqliteBackend::errorsCarryTheDriversMessage_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown table") << "select * from C_Loans"
                                   << "no such table: C_Loans";
    QTest::newRow("unknown column") << "select Foo from C_Loan"
                                    << "no such column: Foo";
    QTest::newRow("syntax") << "select from where"
                            << "syntax error";
    QTest::newRow("ambiguous") << "select Org from C_Patron, C_PatronOrg"
                               << "ambiguous column name: Org";
}

void TestSqliteBackend::errorsCarryTheDriversMessage() {
    QFETCH(QString, sql);
    QFETCH(QString, message);
    try {
        run(sql);
        QFAIL("no error");
    } catch (const EDatabaseError& e) {
        // Only a substring is checked, since the backend may wrap the driver's text with more
        // context.
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        QCOMPARE(e.typeName(), QStringLiteral("EDatabaseError"));
    }
}

void TestSqliteBackend::providerDoesNotMatterForSqlite() {
    // the mssql and access forms with a sqlite data source reach the same file
    const QString mssql = QStringLiteral("Provider= SQLOLEDB.1;Persist Security Info = True; "
                                         "User ID = u; Initial Catalog = x; Data Source = "
                                         "sqlite:%1; Password = secret;")
                              .arg(m_db.dbPath);
    QCOMPARE(ExecuteStatement(mssql, QStringLiteral("select count(*) from C_Loan"))->value(0),
             QStringLiteral("3"));
    // An empty password value and a different provider form still reach the same file.
    const QString access = QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=sqlite:%1;"
                                          "Jet OLEDB:Database Password=;")
                               .arg(m_db.dbPath);
    QCOMPARE(ExecuteStatement(access, QStringLiteral("select count(*) from C_Loan"))->value(0),
             QStringLiteral("3"));
}

void TestSqliteBackend::cancelFromAnotherThread_data() {
    QTest::addColumn<QString>("statement");
    // one that computes for a long time before its one row, one that yields rows for ever
    QTest::newRow("computing") << QStringLiteral(
        "with recursive c(x) as (select 1 union all select x + 1 from c) "
        "select count(*) from c");
    QTest::newRow("fetching") << QStringLiteral(
        "with recursive c(x) as (select 1 union all select x + 1 from c) select x from c");
}

void TestSqliteBackend::cancelFromAnotherThread() {
    QFETCH(QString, statement);
    QueryControl control;
    QElapsedTimer clock;
    clock.start();
    // Captures control by reference; the thread is joined below before control goes out of scope.
    std::thread canceller([&control] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        control.cancel();
    });
    bool cancelled = false;
    try {
        ExecuteStatement(m_db.connectionString(), statement, &control);
    } catch (const EQueryCancelled&) {
        cancelled = true;
    }
    // Joined before any QVERIFY, because a failing check returns from the slot and destroying a
    // joinable std::thread calls std::terminate.
    canceller.join();
    QVERIFY(cancelled);
    // 5000 ms allows generous slack over the 300 ms delay while still proving the statement did
    // not run on unchecked.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));

    // a control cancelled before the statement starts stops it at once
    QueryControl early;
    early.cancel();
    QVERIFY_THROWS_EXCEPTION(EQueryCancelled,
                             ExecuteStatement(m_db.connectionString(), statement, &early));
}

void TestSqliteBackend::weekdaySundayIsOne_data() {
    QTest::addColumn<QString>("when");
    QTest::addColumn<QString>("weekday");
    QTest::newRow("Sunday") << "2026-06-14 09:30:00"
                            << "1";
    QTest::newRow("Monday") << "2026-06-15 00:00:00"
                            << "2";
    QTest::newRow("Saturday") << "2026-06-13 23:59:59"
                              << "7";
    QTest::newRow("leap day, a Thursday") << "2024-02-29 12:00:00"
                                          << "5";
}

void TestSqliteBackend::weekdaySundayIsOne() {
    QFETCH(QString, when);
    QFETCH(QString, weekday);
    // weekday and its short form dw must agree. hh gives the hour and month the month, both as
    // plain numbers.
    QueryPtr q = run(QStringLiteral("select datepart(weekday, '%1'), datepart(dw,'%1'), "
                                    "datepart(hh, '%1'), month('%1')")
                         .arg(when));
    QCOMPARE(q->value(0), weekday);
    QCOMPARE(q->value(1), weekday);
    // The expected hour is taken from the text and converted through toInt, so "09" must come back
    // as "9" with no leading zero.
    QCOMPARE(q->value(2), QString::number(when.mid(11, 2).toInt()));
    QCOMPARE(q->value(3), QString::number(when.mid(5, 2).toInt()));
}

void TestSqliteBackend::convertCutsCharacters() {
    // 中 is one UTF-16 unit but three UTF-8 bytes, so a byte-based cut would keep far fewer than
    // 255 characters.
    const QString title = QString(300, QChar(0x4E2D)) + QStringLiteral("end"); // 中 × 300
    QueryPtr q = run(QStringLiteral("select convert(nvarchar(255), '%1') as F200, "
                                    "convert(nvarchar(2), 'ab中文'), convert(nvarchar(255), "
                                    "null), convert(varchar(3), 12345)")
                         .arg(title));
    // nvarchar(255) keeps the first 255 characters, so the trailing "end" is dropped.
    QCOMPARE(q->value(0), title.left(255));
    QCOMPARE(q->value(0).size(), 255);
    QCOMPARE(q->value(1), QStringLiteral("ab"));
    QCOMPARE(q->value(2), QString());
    // A number converted to varchar(3) is turned into text and then cut: 12345 becomes "123".
    QCOMPARE(q->value(3), QStringLiteral("123"));
}

void TestSqliteBackend::strReplace_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("result");
    // A null replacement deletes each match instead of making the whole result null.
    QTest::newRow("hyphens removed") << "Str_Replace('978-7-02-002475-3', '-', null)"
                                     << "9787020024753";
    QTest::newRow("no hyphens") << "Str_Replace('9787536692930','-',null)"
                                << "9787536692930";
    // A null input stays null; coalesce turns that into visible text, since null would otherwise
    // read as "".
    QTest::newRow("null text") << "coalesce(Str_Replace(null, '-', null), 'NULL')"
                               << "NULL";
    QTest::newRow("replaced") << "str_replace('a-b-c', '-', '+')"
                              << "a+b+c";
    // The function name matches in any case: Str_Replace, str_replace and STR_REPLACE all resolve
    // to it.
    QTest::newRow("chinese") << "STR_REPLACE('中-文', '-', null)"
                             << "中文";
}

void TestSqliteBackend::strReplace() {
    QFETCH(QString, call);
    QFETCH(QString, result);
    QCOMPARE(run(QStringLiteral("select ") + call)->value(0), result);
}

void TestSqliteBackend::getdateIsTheProgramsClock() {
    // getdate must report the program's clock, which for this run is expected to read one exact
    // instant; a live wall clock would fail this.
    QCOMPARE(run(QStringLiteral("select getdate()"))->value(0),
             QStringLiteral("2026-06-15 12:00:00"));
}

void TestSqliteBackend::identifiersInAnyCase() {
    // Tables, aliases and columns are written in mixed case. Loans 1 and 3 have no return time, so
    // the join on Id yields patrons 1 and 3, and card 201501234567 comes first.
    QueryPtr q = run(QStringLiteral("select a.cardno from C_PATRON as a, c_loan as b where a.ID "
                                    "= B.id and b.DATERETU is null order by A.Id"));
    QCOMPARE(q->recordCount(), 2);
    QCOMPARE(q->cell(0, 0), QStringLiteral("201501234567"));
}

void TestSqliteBackend::bareColumnsBesideGroupBy() {
    // CardNo alone is grouped while PName stays bare. Loans 1–3 each join to a different patron,
    // so there are three groups, each with a count of 1.
    QueryPtr q = run(QStringLiteral("select CardNo, PName, count(*) as Total from C_Loan as a, "
                                    "C_Patron as b where a.Id = b.Id group by CardNo order by "
                                    "Total desc, CardNo"));
    QCOMPARE(q->recordCount(), 3);
    QCOMPARE(q->fieldNames(), (QStringList{"CardNo", "PName", "Total"}));
}

void TestSqliteBackend::statementLinesWithEmptyLines() {
    // The empty strings between the lines must not break the joined statement.
    const QString sql = JoinStatementLines({QStringLiteral(" select po.Org, count(p.CardNo) as n "),
                                            QStringLiteral(" from C_Patron p, C_PatronOrg po "),
                                            QStringLiteral(" where p.Org = po.Org  "), QString(),
                                            QString(), QStringLiteral(" group by po.Org "),
                                            QStringLiteral(" order by po.Org asc ")});
    QueryPtr q = run(sql);
    // Two orgs, '1' and '2', each with two patrons; ascending order puts '1' first, whose count is
    // 2.
    QCOMPARE(q->recordCount(), 2);
    QCOMPARE(q->cell(0, 1), QStringLiteral("2"));
}

// Creates a QCoreApplication without a GUI, which applicationDirPath in the path tests requires.
QTEST_GUILESS_MAIN(TestSqliteBackend)
#include "tst_sqlite_backend.moc"
