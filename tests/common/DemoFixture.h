#pragma once
// Test databases for every test program that reads the library database.
//
//   DemoFixture demo;                 // in a test class, or one per test
//   QVERIFY(demo.setUp());            // (initTestCase is a good place: it takes ~0.1 s)
//
// setUp() writes, in a fresh temporary folder:
//   demo.dbPath      demo.sqlite: the small demo database, seed DemoFixture::kSeed, today
//                    DemoFixture::today() (2026-06-15): about 600 readers, 2,525 records,
//                    8,000 loans over three years, the last month busy enough that more than
//                    100 readers and 100 titles borrow in it (a top-100 cut shows);
//   demo.configPath  config.ini whose "sybase" section points at it ("sqlite:" + absolute
//                    path, database demo, user demo, no password);
// and then makes the program use them: SetConfigFilePath(configPath) and the clock fixed at
// today 12:00 (SetCurrentDateTime), so OpenQuery(SybaseKind(), ...) and the default date
// ranges work as in the program. demo.connectionString() is the "sybase" string for
// OpenQueryOn/HasRows. The destructor removes the folder and gives config path and clock back
// to the fixture that was active before (or to the defaults).
//
// A hand-made database shows one edge case with exactly the rows it needs:
//   DemoFixture db;
//   QVERIFY(db.setUpEmpty());         // the eight tables and their indexes, no rows
//   db.exec("insert into C_PatronOrg (Org, DispName, FullName, Rank) values ('1', 'A', 'A', 3);"
//           "insert into C_Patron (Id, CardNo, PName, Org, Addr, pBalance, Status) "
//           "values (1, '2015000001', '王伟', '1', '计科1501班', -12.5, 8);");
// exec() writes with plain SQLite (several statements allowed) and fails the test on an error;
// only the program's own backend is read-only. Datetimes are text 'yyyy-MM-dd HH:mm:ss'.
//
// Columns (SQLite types in brackets):
//   C_PatronRank (Rank [integer], DispName)        C_PatronOrg (Org, DispName, FullName, Rank)
//   C_Patron (Id, CardNo, PName, Org, Addr, pBalance [money], Status [integer])
//   B_Brief (CtrlNo, F200, F01x)    B_CallNo (CtrlNo, CallNo, CallNoLibId)
//   B_Barcode (CtrlNo, Barcode)     P_Station (WsNo, WsName)
//   C_Loan (Id, CtrlNo, LibId, DateLoan, DateRetu, Org, LoanWs, RetuWs)
// The demo's libraries are 'ZG' (main) and 'FG' (branch); stations 1-7 (3 and 4 share the name
// "自助借还机", 7 lends nothing), loans at the unknown station 99 or of the unknown
// organisation '999' occur now and then; readers of organisation '099' have no entry in
// C_PatronOrg. No call number begins with V (a main class the library does not hold); the 25
// records after the 2,500 catalogued ones have copies but no call number and were never lent.

#include "core/Clock.h"
#include "core/Errors.h"
#include "db/ADOHelper.h"
#include "db/DemoDatabase.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

struct DemoFixture {
    static constexpr quint64 kSeed = 7;
    static QDate today() { return QDate(2026, 6, 15); }
    // The environment of a program run whose "today" is today() (TAMBRIX_TODAY).
    static QProcessEnvironment todayEnvironment() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAMBRIX_TODAY"), today().toString(Qt::ISODate));
        return env;
    }

    QTemporaryDir dir;
    QString dbPath;
    QString configPath;

    DemoFixture() = default;
    DemoFixture(const DemoFixture&) = delete;
    DemoFixture& operator=(const DemoFixture&) = delete;
    ~DemoFixture() {
        if (!m_active)
            return;
        if (active() == this)
            active() = m_previous;
        if (m_previous) {
            SetConfigFilePath(m_previous->configPath);
            SetCurrentDateTime(QDateTime(today(), QTime(12, 0, 0)));
        } else {
            SetConfigFilePath(QString());
            SetCurrentDateTime(QDateTime());
        }
    }

    // The small demo database (or another scale) and its config.ini; see above.
    bool setUp(DemoScale scale = DemoScale::Small) {
        return prepare([&] { WriteDemoDatabase(dbPath, scale, kSeed, today()); });
    }

    // The empty tables, for hand-made rows.
    bool setUpEmpty() {
        return prepare([&] { CreateEmptyTambrixDatabase(dbPath); });
    }

    // Writes to the test database; a failure fails the running test (and returns false).
    bool exec(const QString& sql) {
        try {
            ExecuteWritableSql(dbPath, sql);
            return true;
        } catch (const ETambrixError& e) {
            QTest::qFail(qPrintable(QStringLiteral("test SQL failed: ") + e.message()), __FILE__,
                         __LINE__);
            return false;
        }
    }

    // The environment for running the program on the demo database: "today" fixed at
    // today() (12:00) as the fixture fixes it in the test itself, the offscreen platform for
    // PDFs.
    static QProcessEnvironment commandEnvironment() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAMBRIX_TODAY"), today().toString(Qt::ISODate));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    // The "sybase" connection string of config.ini.
    QString connectionString() const {
        ConnectionSettings s;
        s.dataSource = QStringLiteral("sqlite:") + dbPath;
        s.database = s.userId = QStringLiteral("demo");
        return BuildConnectionString(SybaseKind(), s);
    }

private:
    bool m_active = false;
    DemoFixture* m_previous = nullptr;

    static DemoFixture*& active() {
        static DemoFixture* current = nullptr;
        return current;
    }

    template <class Write> bool prepare(Write write) {
        if (!dir.isValid())
            return false;
        dbPath = QDir(dir.path()).absoluteFilePath(QStringLiteral("demo.sqlite"));
        configPath = QDir(dir.path()).absoluteFilePath(QStringLiteral("config.ini"));
        try {
            write();
            ConnectionSettings s;
            s.dataSource = QStringLiteral("sqlite:") + dbPath;
            s.database = s.userId = QStringLiteral("demo");
            SaveSybaseSettings(configPath, s);
        } catch (const ETambrixError& e) {
            qWarning("DemoFixture: %s", qPrintable(e.message()));
            return false;
        }
        SetConfigFilePath(configPath);
        SetCurrentDateTime(QDateTime(today(), QTime(12, 0, 0)));
        if (!m_active) {
            m_previous = active();
            active() = this;
        }
        m_active = true;
        return true;
    }
};
