// The demo library database: repeatable, Tambrix-shaped, realistic where the reports look.

#include "common/DemoFixture.h"
#include "common/DirectSqlite.h"
#include "core/Errors.h"
#include "db/ADOHelper.h"
#include "db/DemoDatabase.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtTest>

class TestDemoDb : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void sameSeedSameBytes();
    void otherSeedOtherData();
    void replacesOnlyWhenWritten();
    void scaleNames();

    void eightTablesWithIndexes();
    void rankOnlyInOrganisations();
    void shapeOfTheData_data();
    void shapeOfTheData();
    void loansInOpeningHoursUpToToday();
    void fewerLoansAtWeekends();
    void lastMonthIsBusy();

    void emptyDatabaseForHandMadeRows();

private:
    DemoFixture m_demo;
    // Runs one query straight on the fixture's database file and returns its single value as text,
    // so counts are checked against strings such as "600".
    QString v(const QString& sql) { return DirectValue(m_demo.dbPath, sql); }
};

namespace {
// Hashes the whole file with SHA-256; a file that cannot be opened gives an empty array, which is
// why callers first check that the hash is not empty, since two missing files would otherwise
// compare equal.
QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}
} // namespace

// Every slot but emptyDatabaseForHandMadeRows reads m_demo.dbPath, so the shared demo database
// must be built here first.
void TestDemoDb::initTestCase() {
    QVERIFY(m_demo.setUp());
}

void TestDemoDb::sameSeedSameBytes() {
    // The hash comparison below expects the fixture's file to come from these same scale, seed and
    // day arguments, byte for byte.
    const QString again = m_demo.dir.filePath(QStringLiteral("again.sqlite"));
    WriteDemoDatabase(again, DemoScale::Small, DemoFixture::kSeed, DemoFixture::today());
    QVERIFY(!fileHash(again).isEmpty());
    QCOMPARE(fileHash(again), fileHash(m_demo.dbPath));
    // After a successful write, no file with the ".partial" suffix is left beside the target.
    QVERIFY(!QFile::exists(again + QStringLiteral(".partial")));
}

void TestDemoDb::otherSeedOtherData() {
    const QString other = m_demo.dir.filePath(QStringLiteral("other.sqlite"));
    // Changing only the seed by one must change the bytes.
    WriteDemoDatabase(other, DemoScale::Small, DemoFixture::kSeed + 1, DemoFixture::today());
    QVERIFY(fileHash(other) != fileHash(m_demo.dbPath));
    const QString otherDay = m_demo.dir.filePath(QStringLiteral("otherday.sqlite"));
    // Changing only the day must also change the bytes, and the latest loan must then fall on that
    // day.
    WriteDemoDatabase(otherDay, DemoScale::Small, DemoFixture::kSeed, QDate(2026, 6, 16));
    QVERIFY(fileHash(otherDay) != fileHash(m_demo.dbPath));
    // DateLoan is text whose first ten characters are the date, so the maximum of that prefix is
    // the latest loan day.
    QCOMPARE(DirectValue(otherDay, QStringLiteral("select max(substr(DateLoan, 1, 10)) from "
                                                  "C_Loan")),
             QStringLiteral("2026-06-16"));
}

void TestDemoDb::replacesOnlyWhenWritten() {
    // A path that cannot be written leaves no partial file and raises the database error.
    const QString bad = m_demo.dir.filePath(QStringLiteral("no/such/folder/x.sqlite"));
    // The parent folders do not exist, so the write must throw EDatabaseError, and the check below
    // requires that nothing is left at the path.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             WriteDemoDatabase(bad, DemoScale::Small, 1, DemoFixture::today()));
    QVERIFY(!QFile::exists(bad));
    // A null QDate as the day is rejected with the same exception.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, WriteDemoDatabase(m_demo.dir.filePath("y.sqlite"),
                                                               DemoScale::Small, 1, QDate()));
}

void TestDemoDb::scaleNames() {
    DemoScale s = DemoScale::Small;
    // Parsing ignores letter case and surrounding blanks, as the "LARGE" and " medium " inputs
    // show; an unknown name makes it return false.
    QVERIFY(ParseDemoScale(QStringLiteral("LARGE"), &s));
    QCOMPARE(s, DemoScale::Large);
    QVERIFY(ParseDemoScale(QStringLiteral(" medium "), &s));
    // The name written back is the lower-case form.
    QCOMPARE(DemoScaleName(s), QStringLiteral("medium"));
    QVERIFY(!ParseDemoScale(QStringLiteral("huge"), &s));
}

void TestDemoDb::eightTablesWithIndexes() {
    // Kept sorted by name because the query orders by name; comparing the whole list means no
    // extra table may exist.
    const QStringList tables = {"B_Barcode", "B_Brief",     "B_CallNo",     "C_Loan",
                                "C_Patron",  "C_PatronOrg", "C_PatronRank", "P_Station"};
    QStringList got;
    // The like filter drops SQLite's own tables, whose names start with "sqlite".
    for (const QStringList& r :
         DirectRows(m_demo.dbPath, QStringLiteral("select name from sqlite_master "
                                                  "where type = 'table' and name not "
                                                  "like 'sqlite%' order by name")))
        got.append(r[0]);
    QCOMPARE(got, tables);
    // indexes on the join and date columns
    for (const char* col : {"DateLoan", "DateRetu", "Id", "CtrlNo"})
        QVERIFY2(v(QStringLiteral("select count(*) from pragma_index_list('C_Loan') l, "
                                  "pragma_index_info(l.name) i where i.name = '%1' and i.seqno "
                                  "= 0")
                       .arg(QLatin1String(col))) == QLatin1String("1"),
                 col);
    // B_Barcode carries exactly two indexes.
    QCOMPARE(v("select count(*) from pragma_index_list('B_Barcode')"), QStringLiteral("2"));
    // Row counts of the small scale the fixture uses.
    QCOMPARE(v("select count(*) from C_PatronRank"), QStringLiteral("6"));
    QCOMPARE(v("select count(*) from C_Patron"), QStringLiteral("600"));
    // 2500 catalogued records and 25 new ones without a call number
    QCOMPARE(v("select count(*) from B_Brief"), QStringLiteral("2525"));
    // Exactly 8000 loans at the small scale.
    QCOMPARE(v("select count(*) from C_Loan"), QStringLiteral("8000"));
}

void TestDemoDb::rankOnlyInOrganisations() {
    // The reader-type filter appends an unqualified Rank: only C_PatronOrg may have it.
    const QString q = QStringLiteral("select count(*) from pragma_table_info('%1') where name "
                                     "= 'Rank'");
    QCOMPARE(v(q.arg("C_PatronOrg")), QStringLiteral("1"));
    // No other table has a Rank column, so an unqualified Rank in a join with any of them resolves
    // to C_PatronOrg alone.
    for (const char* t : {"C_Patron", "C_Loan", "B_Brief", "B_CallNo", "B_Barcode", "P_Station"})
        QCOMPARE(v(q.arg(QLatin1String(t))), QStringLiteral("0"));
    // every organisation's type is a known reader type
    QCOMPARE(v("select count(*) from C_PatronOrg where Rank not in (select Rank from "
               "C_PatronRank)"),
             QStringLiteral("0"));
}

// Each row is a query that yields one integer and a lower bound for it; the "count(*) = ..."
// queries yield 1 when true and 0 when false, so a bound of 1 asserts them.
void TestDemoDb::shapeOfTheData_data() {
    QTest::addColumn<QString>("sql"); // counts rows with the property
    QTest::addColumn<int>("atLeast");
    // Card numbers come in two shapes: nine characters led by a two-digit year, and eleven
    // characters led by a four-digit year.
    QTest::newRow("9-character cards of 2005-2008")
        << "select count(*) from C_Patron where length(CardNo) = 9 and substr(CardNo, 1, 2) "
           "between '05' and '08'"
        << 1;
    QTest::newRow("11-character cards from 2009")
        << "select count(*) from C_Patron where length(CardNo) = 11 and substr(CardNo, 1, 4) "
           ">= '2009'"
        << 300;
    QTest::newRow("card numbers unique")
        << "select count(*) = count(distinct CardNo) from C_Patron" << 1;
    QTest::newRow("Chinese names")
        << "select count(*) from C_Patron where unicode(PName) > 19967" << 590;
    QTest::newRow("classes") << "select count(*) from C_Patron where Addr like '%班'" << 300;
    QTest::newRow("balance 0 for most")
        << "select count(*) from C_Patron where pBalance = 0" << 450;
    // The test is true only when pBalance has a fractional part: -12.5 gives -25 against
    // cast(-12.5) * 2 = -24, while -12.0 gives -24 on both sides.
    QTest::newRow("in arrears, with halves")
        << "select count(*) from C_Patron where pBalance < 0 and pBalance * 2 <> "
           "cast(pBalance as integer) * 2"
        << 3;
    QTest::newRow("deposits") << "select count(*) from C_Patron where pBalance > 0" << 1;
    // At least eight different listed codes must be in use, and the next row needs at least one
    // reader with a code outside the list.
    QTest::newRow("known status codes")
        << "select count(distinct Status) from C_Patron where Status in "
           "(0,1,2,4,8,10,16,32,64,66,72,74,96,128,136,256,328)"
        << 8;
    QTest::newRow("unknown status codes") << "select count(*) from C_Patron where Status not in "
                                             "(0,1,2,4,8,10,16,32,64,66,72,74,96,128,136,256,328)"
                                          << 1;
    // These readers point at an Org missing from C_PatronOrg, so any join on Org drops them.
    QTest::newRow("readers of a department that is gone")
        << "select count(*) from C_Patron where Org not in (select Org from C_PatronOrg)" << 1;
    QTest::newRow("two departments share a full name")
        << "select count(*) from (select FullName from C_PatronOrg group by FullName having "
           "count(*) > 1)"
        << 2;
    QTest::newRow("titles beyond 255 characters")
        << "select count(*) from B_Brief where length(F200) > 255" << 2;
    QTest::newRow("records sharing a title")
        << "select count(*) from (select F200 from B_Brief group by F200 having count(*) > 1)" << 5;
    QTest::newRow("ISBN with hyphens")
        << "select count(*) from B_Brief where F01x like '%-%'" << 1000;
    QTest::newRow("ISBN without hyphens")
        << "select count(*) from B_Brief where F01x not like '%-%' and length(F01x) = 13" << 500;
    // Yields 1 only when the number of call numbers starting with an ASCII letter equals the
    // number of all call numbers.
    QTest::newRow("call number class letter first")
        << "select count(*) = (select count(*) from B_CallNo) from B_CallNo where "
           "substr(CallNo, 1, 1) between 'A' and 'Z' or substr(CallNo, 1, 1) between 'a' and 'z'"
        << 1;
    QTest::newRow("literature I247.5") << "select count(*) from B_CallNo where CallNo like "
                                          "'I247.5/%'"
                                       << 50;
    QTest::newRow("several call numbers in one library")
        << "select count(*) from (select CtrlNo from B_CallNo where CallNoLibId = 'ZG' group by "
           "CtrlNo having count(*) > 1)"
        << 20;
    QTest::newRow("held by the branch too")
        << "select count(distinct CtrlNo) from B_CallNo where CallNoLibId = 'FG'" << 400;
    // True when no call number starts with V in either case.
    QTest::newRow("a main class without call numbers (V)")
        << "select count(*) = 0 from B_CallNo where upper(substr(CallNo, 1, 1)) = 'V'" << 1;
    // At least 25 copies belong to records with no call number.
    QTest::newRow("copies without a call number")
        << "select count(*) from B_Barcode where CtrlNo not in (select CtrlNo from B_CallNo)" << 25;
    // True when every loan's record has a call number, so the copies counted above have never been
    // lent.
    QTest::newRow("new books not lent yet")
        << "select count(*) = 0 from C_Loan where CtrlNo not in (select CtrlNo from B_CallNo)" << 1;
    QTest::newRow("accession numbers unique")
        << "select count(*) = count(distinct Barcode) from B_Barcode" << 1;
    QTest::newRow("two stations share a name")
        << "select count(*) from (select WsName from P_Station group by WsName having count(*) "
           "> 1)"
        << 1;
    QTest::newRow("books still out") << "select count(*) from C_Loan where DateRetu is null" << 100;
    QTest::newRow("loans at an unknown station")
        << "select count(*) from C_Loan where LoanWs not in (select WsNo from P_Station)" << 1;
    QTest::newRow("loans of an unknown organisation")
        << "select count(*) from C_Loan where Org not in (select Org from C_PatronOrg)" << 1;
    // True when no return time is at or before its loan time.
    QTest::newRow("returned after the loan")
        << "select count(*) = 0 from C_Loan where DateRetu <= DateLoan" << 1;
    QTest::newRow("returned at another station")
        << "select count(*) from C_Loan where RetuWs <> LoanWs" << 1000;
    // The loans must touch at least four distinct calendar years.
    QTest::newRow("loans over three years")
        << "select count(distinct substr(DateLoan, 1, 4)) from C_Loan" << 4;
}

// A result that is not a number fails the ok check before it is compared with the bound.
void TestDemoDb::shapeOfTheData() {
    QFETCH(QString, sql);
    QFETCH(int, atLeast);
    bool ok = false;
    const int n = v(sql).toInt(&ok);
    QVERIFY(ok);
    QVERIFY2(n >= atLeast, qPrintable(QStringLiteral("%1 < %2").arg(n).arg(atLeast)));
}

// Characters 12 and 13 are the hour of "YYYY-MM-DD HH:MM:SS"; two-digit text compares like
// numbers, so every hour must lie from 08 to 20. For an open loan DateRetu is null, so its
// conditions are null and it is not counted.
void TestDemoDb::loansInOpeningHoursUpToToday() {
    QCOMPARE(v("select count(*) from C_Loan where substr(DateLoan, 12, 2) < '08' or "
               "substr(DateLoan, 12, 2) > '20' or substr(DateRetu, 12, 2) < '08' or "
               "substr(DateRetu, 12, 2) > '20'"),
             QStringLiteral("0"));
    // The latest loan falls on the fixture's today, and no return is later than the end of that
    // day.
    QCOMPARE(v("select max(substr(DateLoan, 1, 10)) from C_Loan"), QStringLiteral("2026-06-15"));
    QCOMPARE(v("select count(*) from C_Loan where DateRetu > '2026-06-15 23:59:59'"),
             QStringLiteral("0"));
    // Every DateLoan must have the exact fixed-width date and time layout that the substr and
    // range checks rely on.
    QCOMPARE(v("select count(*) from C_Loan where DateLoan not glob "
               "'[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]'"),
             QStringLiteral("0"));
}

void TestDemoDb::fewerLoansAtWeekends() {
    // per day of the week over all loans (0 = Sunday)
    const auto rows =
        DirectRows(m_demo.dbPath, QStringLiteral("select strftime('%w', DateLoan), count(*) from "
                                                 "C_Loan group by 1 order by 1"));
    // strftime('%w') gives 0 for Sunday through 6 for Saturday; ordering by it makes row 0 Sunday
    // and row 6 Saturday, and there must be loans on all seven days.
    QCOMPARE(rows.size(), 7);
    const int sunday = rows[0][1].toInt();
    const int saturday = rows[6][1].toInt();
    // Each day from Monday to Friday must have more loans than Saturday and more than Sunday.
    for (int d = 1; d <= 5; ++d) {
        QVERIFY(rows[d][1].toInt() > saturday);
        QVERIFY(rows[d][1].toInt() > sunday);
    }
}

void TestDemoDb::lastMonthIsBusy() {
    // The reports' default range (a month back to today) finds plenty, and a top-100 cut shows.
    const QString range = QStringLiteral("DateLoan between '2026-05-15 00:00:00' and "
                                         "'2026-06-15 23:59:59'");
    QVERIFY(v("select count(*) from C_Loan where " + range).toInt() > 200);
    // Joining readers and departments drops loans whose reader or department is missing, as the
    // reports do, and more than 100 distinct cards must remain.
    QVERIFY(v("select count(distinct b.CardNo) from C_Loan a, C_Patron b, C_PatronOrg c where "
              "a.Id = b.Id and b.Org = c.Org and " +
              range)
                .toInt() > 100);
    // More than 100 distinct titles must be lent in the range.
    QVERIFY(v("select count(distinct F200) from C_Loan a, B_Brief b where a.CtrlNo = b.CtrlNo "
              "and " +
              range)
                .toInt() > 100);
    // Returns in the same range must also exceed 100.
    QVERIFY(v("select count(*) from C_Loan where DateRetu between '2026-05-15 00:00:00' and "
              "'2026-06-15 23:59:59'")
                .toInt() > 100);
    // several numbers of books out per reader, for the distribution
    QVERIFY(v("select count(distinct n) from (select count(*) n from C_Loan where DateRetu is "
              "null group by Id)")
                .toInt() >= 3);
}

// A fixture of its own: setUpEmpty leaves the tables without rows, so this test cannot disturb the
// shared demo database.
void TestDemoDb::emptyDatabaseForHandMadeRows() {
    DemoFixture db;
    QVERIFY(db.setUpEmpty());
    QCOMPARE(DirectValue(db.dbPath, QStringLiteral("select count(*) from C_Loan")),
             QStringLiteral("0"));
    // One department and one reader with a fractional negative balance, inserted by hand.
    QVERIFY(db.exec(QStringLiteral(
        "insert into C_PatronOrg (Org, DispName, FullName, Rank) values ('1', 'A', 'A', 3);"
        "insert into C_Patron (Id, CardNo, PName, Org, Addr, pBalance, Status) "
        "values (1, '2015000001', '王伟', '1', '计科1501班', -12.5, 8);")));
    // the program reads it through config.ini like the demo
    QueryPtr q = OpenQuery(SybaseKind(), QStringLiteral("select CardNo, pBalance from C_Patron"));
    QCOMPARE(q->recordCount(), 1);
    QCOMPARE(q->value(1), QStringLiteral("-12.5"));
    // The program's config path must be the one this fixture set up.
    QCOMPARE(ConfigFilePath(), db.configPath);
}

// QTEST_GUILESS_MAIN runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestDemoDb)
#include "tst_demo_db.moc"
