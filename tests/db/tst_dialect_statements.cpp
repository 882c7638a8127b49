// Every statement the reports and batch look-ups send, built from their fragments with sample
// inputs (CR LF lines, empty filter lines included), run through the program's query helpers
// on the small demo database and checked against SQL written directly for SQLite.

#include "common/DemoFixture.h"
#include "common/DirectSqlite.h"
#include "core/StringHelper.h"
#include "db/ADOHelper.h"

#include <QtTest>
#include <algorithm>

namespace {

using Rows = QList<QStringList>;

// How a result is compared with the direct SQL's rows.
enum Compare {
    SameRows, // the same rows, in any order
    TopRows,  // a "set rowcount" cut: as many rows as the limit, each one of the direct rows,
              // and the counts those of the direct top rows
};

// The order the statement asks for, checked on the program's result.
enum Order { Unordered, NumberDesc, NumberAsc, TextAsc, TextDesc };

// One check: the statement as the program sends it, a direct SQLite query that should return the
// same rows, and how the two are compared.
struct Case {
    QString statement;
    QString direct;
    // SameRows compares the rows as sets in any order; TopRows checks a row-limited result.
    Compare compare = SameRows;
    // Result column whose order is checked and whose counts TopRows compares; -1 means none.
    int orderColumn = -1;
    Order order = Unordered;
    QList<int> columns; // columns compared; empty: all
    int minRows = 1;    // the demo shows the report with data
    int limit = 0;      // TopRows: the row count
};

// Start and end of the default report range; S lies a month before E.
const QString S = QStringLiteral("2026-05-15"); // the default range on 2026-06-15
const QString E = QStringLiteral("2026-06-15");

// Joins the fragments through the program's own helper; statements() then requires the joined text
// to end with CR LF.
QString lines(const QStringList& l) {
    return JoinStatementLines(l);
}

// The direct SQL's date condition.
QString between(const QString& column, const QString& s = S, const QString& e = E) {
    // Builds an inclusive full-day range, using the column twice through %1: between("l.DateLoan")
    // gives "l.DateLoan >= 'S 00:00:00' and l.DateLoan <= 'E 23:59:59'" with the S and E dates
    // filled in.
    return QStringLiteral("%1 >= '%2 00:00:00' and %1 <= '%3 23:59:59'").arg(column, s, e);
}

// The Julian day of a midnight ends in .5, so adding 1.5 gives a whole day number; taking that
// modulo 7 and adding 1 gives 1 to 7 with Sunday as 1, as the comment states.
QString weekdayOf(const QString& column) { // Sunday = 1, by the Julian day
    return QStringLiteral("((cast(julianday(substr(%1, 1, 10)) + 1.5 as integer) % 7) + 1)")
        .arg(column);
}

// A VALUES clause turned into a table; column1 and column2 are the names SQLite gives its columns.
// A code with no entry gets a null label through the later left join.
QString statusLabels() { // code → label of the arrears report, as its own table
    return QStringLiteral(
        "(select column1 as code, column2 as label from (values (0, ' 正常 '), (1, ' 借满 '), "
        "(2, ' 超期 '), (4, ' 暂停 '), (8, ' 欠款 '), (10, ' 超期 & 欠款 '), (16, ' 违约 '), "
        "(32, ' 挂失 '), (64, ' 失效 '), (66, ' 超期 & 失效 '), (72, ' 欠款 & 失效 '), "
        "(74, ' 超期 & 欠款 & 失效 '), (96, ' 挂失 & 失效 '), (128, ' 退证 '), "
        "(136, ' 欠款 & 退证 '), (256, ' 自停 '), (328, ' 欠款 & 失效 & 自停 ')))");
}

// One " case " line, seventeen " when " lines and " end": nineteen lines in all. Its codes and
// labels must match statusLabels, or the arrears cases differ.
QString statusCase() { // the arrears report's expression: nineteen lines
    QStringList l{QStringLiteral(" case ")};
    const QList<QPair<int, QString>> codes = {{0, " 正常 "},
                                              {1, " 借满 "},
                                              {2, " 超期 "},
                                              {4, " 暂停 "},
                                              {8, " 欠款 "},
                                              {10, " 超期 & 欠款 "},
                                              {16, " 违约 "},
                                              {32, " 挂失 "},
                                              {64, " 失效 "},
                                              {66, " 超期 & 失效 "},
                                              {72, " 欠款 & 失效 "},
                                              {74, " 超期 & 欠款 & 失效 "},
                                              {96, " 挂失 & 失效 "},
                                              {128, " 退证 "},
                                              {136, " 欠款 & 退证 "},
                                              {256, " 自停 "},
                                              {328, " 欠款 & 失效 & 自停 "}};
    for (const auto& c : codes)
        l.append(QStringLiteral(" when Status = %1 then '%2'").arg(c.first).arg(c.second));
    l.append(QStringLiteral(" end"));
    return lines(l);
}

// Reads every cell of the program's result as text, keeping only the listed columns in their
// result order; an empty list keeps all of them.
Rows resultRows(const QueryResult& q, const QList<int>& columns) {
    Rows rows;
    for (int r = 0; r < q.recordCount(); ++r) {
        QStringList row;
        for (int c = 0; c < q.fieldCount(); ++c)
            if (columns.isEmpty() || columns.contains(c))
                row.append(q.cell(r, c));
        rows.append(row);
    }
    return rows;
}

// Applies the same column choice to the direct rows; QStringList::value returns an empty string
// for a column that is absent instead of failing.
Rows pick(const Rows& rows, const QList<int>& columns) {
    if (columns.isEmpty())
        return rows;
    Rows out;
    for (const QStringList& r : rows) {
        QStringList row;
        for (int c : columns)
            row.append(r.value(c));
        out.append(row);
    }
    return out;
}

// Sorting makes set comparison independent of order and prepares rows for std::binary_search.
Rows sorted(Rows rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

// Registers Case so that it can be a QTest data column.
Q_DECLARE_METATYPE(Case)

class TestDialectStatements : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void statements_data();
    void statements();
    void statusFilterOfEveryChoice_data();
    void statusFilterOfEveryChoice();

private:
    DemoFixture m_demo;
    QString v(const QString& sql) { return DirectValue(m_demo.dbPath, sql); }
};

void TestDialectStatements::initTestCase() {
    QVERIFY(m_demo.setUp());
}

void TestDialectStatements::statements_data() {
    QTest::addColumn<Case>("c");
    // Adds a row with a fixed name; the loops call QTest::newRow themselves to name each row from
    // its variant.
    auto add = [](const char* name, const Case& c) { QTest::newRow(name) << c; };

    // ---- reader types (the combo of every window that has one) --------------------------
    {
        Case c;
        c.statement = lines({" select Rank, DispName ", " from C_PatronRank "});
        c.direct = QStringLiteral("select Rank, DispName from C_PatronRank");
        add("reader types", c);
    }

    // ---- loans by date --------------------------------------------------------------------
    struct Grouping {
        const char* name;
        const char* loanSelect;
        const char* retuSelect;
        const char* loanGroup;
        const char* retuGroup;
        QString (*direct)(const QString&);
    };
    // The month key is characters 6 and 7 of the date text as an integer, and the hour key is
    // characters 12 and 13.
    const Grouping groupings[] = {
        {"month", " select month(DateLoan) as xDatetime,count(Id) as Total",
         " select month(DateRetu) as xDatetime,count(Id) as Total", " group by  month(DateLoan)",
         " group by  month(DateRetu)",
         [](const QString& c) { return "cast(substr(" + c + ", 6, 2) as integer)"; }},
        {"weekday", " select datepart(weekday,DateLoan) as xDatetime,count(Id) as Total",
         "select datepart(weekday,DateRetu) as xDatetime,count(Id) as Total",
         " group by  datepart(weekday,DateLoan)", " group by  datepart(weekday,DateRetu)",
         weekdayOf},
        {"hour", " select datepart(hh,DateLoan) as xDatetime,count(Id) as Total",
         "select datepart(hh,DateRetu) as xDatetime,count(Id) as Total",
         " group by  datepart(hh,DateLoan)", " group by  datepart(hh,DateRetu)",
         [](const QString& c) { return "cast(substr(" + c + ", 12, 2) as integer)"; }},
    };
    for (const Grouping& g : groupings) {
        for (const bool loan : {true, false}) {
            const QString col = loan ? QStringLiteral("DateLoan") : QStringLiteral("DateRetu");
            // months over two and a half years: each month gathers that month of every year
            const QString s =
                QLatin1String(g.name) == QLatin1String("month") ? QStringLiteral("2024-01-01") : S;
            Case c;
            c.statement =
                lines({QLatin1String(loan ? g.loanSelect : g.retuSelect), " from C_Loan ",
                       " where " + col + " between '" + s + " 00:00:00' and '" + E + " 23:59:59'",
                       QLatin1String(loan ? g.loanGroup : g.retuGroup), " order by Total desc"});
            // In SQLite, "group by 1" groups by the first select expression, which is the direct
            // form of the key.
            c.direct = QStringLiteral("select %1, count(*) from C_Loan where %2 group by 1")
                           .arg(g.direct(col), between(col, s, E));
            c.orderColumn = 1;
            c.order = NumberDesc;
            // The minimum is seven rows for weekdays, six for hours and twelve for months.
            c.minRows = QLatin1String(g.name) == QLatin1String("weekday") ? 7 : 6;
            if (QLatin1String(g.name) == QLatin1String("month"))
                c.minRows = 12;
            const QByteArray name =
                QByteArray("loans by date, ") + g.name + (loan ? ", loans" : ", returns");
            QTest::newRow(name.constData()) << c;
        }
    }

    // ---- loans by station -----------------------------------------------------------------
    for (const bool loan : {true, false}) {
        const QString ws = loan ? QStringLiteral("LoanWs") : QStringLiteral("RetuWs");
        const QString col = loan ? QStringLiteral("DateLoan") : QStringLiteral("DateRetu");
        Case c;
        c.statement = lines(
            {" select WsName, count(" + ws + ") as Total ", " from C_Loan as a, P_Station as b ",
             " where a." + ws + " = b.WsNo ", " and (" + col + " between '" + S + " 00:00:00'",
             " and '" + E + " 23:59:59')", " group by WsName ", " order by Total desc "});
        // The inner join drops loans whose station is unknown, as the program's comma join does.
        c.direct = QStringLiteral("select s.WsName, count(*) from C_Loan l join P_Station s on "
                                  "l.%1 = s.WsNo where %2 group by s.WsName")
                       .arg(ws, between(col));
        c.orderColumn = 1;
        c.order = NumberDesc;
        c.minRows = 4;
        QTest::newRow(loan ? "loans by station, loans" : "loans by station, returns") << c;
    }

    // ---- loans by department --------------------------------------------------------------
    struct RankChoice {
        const char* name;
        // The line appended to the statement; an empty QString adds an empty line and no filter.
        QString line;   // GetRankMethod
        QString direct; // the same filter, directly
    };
    // The direct filters qualify Rank with po, while the statement lines use it bare.
    const RankChoice ranks[] = {{"all", QString(), QString()},
                                {"type 1", " and Rank = 1", " and po.Rank = 1"},
                                {"type 3", " and Rank = 3", " and po.Rank = 3"}};
    for (const RankChoice& r : ranks) {
        for (const bool loan : {true, false}) {
            const QString col = loan ? QStringLiteral("DateLoan") : QStringLiteral("DateRetu");
            Case c;
            // Grouping by FullName merges departments that share a full name, in both queries
            // alike.
            c.statement = lines({" select FullName, Count(l.Id) as Total ",
                                 " from C_Loan as l, C_PatronOrg as po ", " where l.Org = po.Org ",
                                 " and (" + col + " between '" + S + " 00:00:00'",
                                 " and '" + E + " 23:59:59')", r.line, " group by FullName ",
                                 " order by Total desc "});
            c.direct = QStringLiteral("select po.FullName, count(*) from C_Loan l join "
                                      "C_PatronOrg po on l.Org = po.Org where %1%2 group by "
                                      "po.FullName")
                           .arg(between("l." + col), r.direct);
            c.orderColumn = 1;
            c.order = NumberDesc;
            const QByteArray name =
                QByteArray("loans by department, ") + (loan ? "loans, " : "returns, ") + r.name;
            QTest::newRow(name.constData()) << c;
        }
        // Loans not returned yet, with no date range.
        Case c;
        c.statement =
            lines({" select FullName,count(l.Id) as Total", " from C_Loan as l, C_PatronOrg as po",
                   " where  l.Org=po.Org  and DateRetu is Null ", r.line, " group by FullName",
                   " order by Total  desc"});
        c.direct = QStringLiteral("select po.FullName, count(*) from C_Loan l join C_PatronOrg po "
                                  "on l.Org = po.Org where l.DateRetu is null%1 group by "
                                  "po.FullName")
                       .arg(r.direct);
        c.orderColumn = 1;
        c.order = NumberDesc;
        const QByteArray name = QByteArray("loans by department, not returned, ") + r.name;
        QTest::newRow(name.constData()) << c;
    }

    // ---- loans by book class --------------------------------------------------------------
    {
        // The join on both CtrlNo and library id counts a loan once for each call number its
        // record has in the library that lent it.
        Case c;
        c.statement =
            lines({" select distinct substring(CallNo, 1, 1) as xCategory,", " count(*) as Total ",
                   " from C_Loan as l, B_CallNo as c ",
                   " where l.CtrlNo = c.CtrlNo and l.LibId = c.CallNoLibId ",
                   " and (DateLoan between '" + S + " 00:00:00'", " and '" + E + " 23:59:59')",
                   " group by substring(CallNo, 1, 1)", " order by Total desc "});
        c.direct = "select substr(c.CallNo, 1, 1), count(*) from C_Loan l join B_CallNo c on "
                   "c.CtrlNo = l.CtrlNo and c.CallNoLibId = l.LibId where " +
                   between("l.DateLoan") + " group by 1";
        c.orderColumn = 1;
        c.order = NumberDesc;
        // At least ten class letters must appear.
        c.minRows = 10;
        add("loans by book class", c);
    }

    // ---- loans per calendar month (按年月) ---------------------------------------------------
    for (const bool loan : {true, false}) {
        const QString col = loan ? QStringLiteral("DateLoan") : QStringLiteral("DateRetu");
        // Builds year * 100 + month, a yyyymm number; the direct query gets the same value by
        // casting strftime('%Y%m') to an integer.
        const QString month = "datepart(yy," + col + ")*100+month(" + col + ")";
        Case c;
        c.statement =
            lines({" select " + month + " as xDatetime,count(Id) as Total", " from C_Loan ",
                   " where " + col + " between '2024-01-01 00:00:00' and '" + E + " 23:59:59'",
                   " group by  " + month, " order by Total desc"});
        c.direct = QStringLiteral("select cast(strftime('%Y%m', %1) as integer), count(*) from "
                                  "C_Loan where %2 group by 1")
                       .arg(col, between(col, QStringLiteral("2024-01-01"), E));
        c.orderColumn = 1;
        c.order = NumberDesc;
        // At least 24 distinct months over the longer range.
        c.minRows = 24;
        QTest::newRow(loan ? "loans per calendar month, loans"
                           : "loans per calendar month, returns")
            << c;
    }

    // ---- the collection (馆藏图书统计) -----------------------------------------------------
    for (const char* library : {"", "FG"}) {
        const QString lib = QString::fromLatin1(library);
        Case c;
        c.statement =
            lines({" select substring(c.CallNo, 1, 1) as xCategory,",
                   " count(distinct c.CtrlNo) as Titles, count(distinct b.Barcode) as Copies ",
                   " from B_CallNo as c, B_Barcode as b ", " where c.CtrlNo = b.CtrlNo ",
                   lib.isEmpty() ? QString() : " and c.CallNoLibId = '" + lib + "' ",
                   " group by substring(c.CallNo, 1, 1) "});
        // per first letter: the records with such a call number (there) and their copies
        const QString there = lib.isEmpty() ? QString() : " and n.CallNoLibId = '" + lib + "'";
        // For each first letter that has copies: Titles counts records with a call number under
        // that letter (in that library) that have at least one copy, and Copies counts copies
        // whose record has such a call number. A record filed under two letters counts under each,
        // as it does in the program's join.
        c.direct = QStringLiteral(
                       "select k.letter, (select count(*) from B_Brief r where exists (select 1 "
                       "from B_CallNo n where n.CtrlNo = r.CtrlNo and substr(n.CallNo, 1, 1) = "
                       "k.letter%1) and exists (select 1 from B_Barcode b where b.CtrlNo = "
                       "r.CtrlNo)), (select count(*) from B_Barcode b where exists (select 1 from "
                       "B_CallNo n where n.CtrlNo = b.CtrlNo and substr(n.CallNo, 1, 1) = "
                       "k.letter%1)) from (select distinct substr(n.CallNo, 1, 1) as letter from "
                       "B_CallNo n where exists (select 1 from B_Barcode b where b.CtrlNo = "
                       "n.CtrlNo)%1) k")
                       .arg(there);
        // At least twenty letters must appear.
        c.minRows = 20;
        QTest::newRow(lib.isEmpty() ? "collection, every library" : "collection, one library") << c;
    }
    {
        // The direct query counts records without a call number and sums their copies per record.
        Case c;
        c.statement =
            lines({" select count(distinct CtrlNo) as Titles, count(Barcode) as Copies ",
                   " from B_Barcode ", " where CtrlNo not in (select CtrlNo from B_CallNo) "});
        c.direct = QStringLiteral("select count(*), sum(n) from (select CtrlNo, count(*) as n "
                                  "from B_Barcode b where not exists (select 1 from B_CallNo c "
                                  "where c.CtrlNo = b.CtrlNo) group by CtrlNo)");
        add("collection, copies without a call number", c);
    }
    {
        Case c;
        c.statement =
            lines({" select distinct CallNoLibId ", " from B_CallNo ", " order by CallNoLibId "});
        // Grouping gives the distinct library ids; the order is checked on the program's result.
        c.direct = QStringLiteral("select CallNoLibId from B_CallNo group by CallNoLibId");
        c.orderColumn = 0;
        c.order = TextAsc;
        c.minRows = 2;
        add("collection, libraries", c);
    }

    // ---- loan history ---------------------------------------------------------------------
    for (const bool loan : {true, false}) {
        const QString col = loan ? QStringLiteral("DateLoan") : QStringLiteral("DateRetu");
        Case c;
        // B_CallNo is joined without a library condition, so each call number of a record yields
        // its own row.
        c.statement = lines({" select distinct DateLoan, DateRetu, CardNo, PName, F200, CallNo ",
                             " from C_Patron as a , C_Loan as b , B_Brief as c , B_CallNo as d ",
                             " where a.ID = b.ID and B.CtrlNo = c.CtrlNo and c.CtrlNo = "
                             "d.CtrlNo ",
                             " and  (" + col + " between '" + S + " 00:00:00'",
                             " and '" + E + " 23:59:59')", " order by " + col + " desc"});
        c.direct = "select distinct l.DateLoan, l.DateRetu, p.CardNo, p.PName, b.F200, n.CallNo "
                   "from C_Loan l join C_Patron p on p.Id = l.Id join B_Brief b on b.CtrlNo = "
                   "l.CtrlNo join B_CallNo n on n.CtrlNo = b.CtrlNo where " +
                   between("l." + col);
        // The order column is DateLoan for loans and DateRetu for returns; fixed-layout date text
        // sorts correctly as text.
        c.orderColumn = loan ? 0 : 1;
        c.order = TextDesc;
        c.minRows = 100;
        QTest::newRow(loan ? "loan history, loans" : "loan history, returns") << c;
    }

    // ---- loan count distribution ----------------------------------------------------------
    for (const RankChoice& r : ranks) {
        Case c;
        c.statement =
            lines({" select CardNo,max(PName) as PName, max(Addr) as Addr,count(*) as Total ",
                   " from C_Loan as a,C_Patron as b,C_PatronOrg as c",
                   " where  b.Org=c.Org and DateRetu is null and a.ID=b.ID ", r.line,
                   " group by CardNo", " order by Total desc"});
        // PName and Addr are left unaggregated; the direct rows are meant to match the program's
        // max() per card.
        c.direct = QStringLiteral("select p.CardNo, p.PName, p.Addr, count(*) from C_Loan l join "
                                  "C_Patron p on p.Id = l.Id join C_PatronOrg po on po.Org = "
                                  "p.Org where l.DateRetu is null%1 group by p.CardNo")
                       .arg(r.direct);
        c.orderColumn = 3;
        c.order = NumberDesc;
        const QByteArray name = QByteArray("loan count distribution, ") + r.name;
        QTest::newRow(name.constData()) << c;
    }

    // ---- all readers ----------------------------------------------------------------------
    struct ReaderFilter {
        const char* name;
        QString rank, grade, status; // the statement's lines (grade: absent when empty)
        QString direct;
    };
    // Each underscore in a like pattern matches one character: '07_______' matches nine characters
    // starting with 07, and '2024_______' eleven starting with 2024, matching the direct length
    // and prefix checks.
    const ReaderFilter filters[] = {
        {"all", QString(), QString(), QString(), QString()},
        {"type 1, grade 2007", " and Rank = 1", " and p.CardNo like '07_______'", QString(),
         " and po.Rank = 1 and length(p.CardNo) = 9 and substr(p.CardNo, 1, 2) = '07'"},
        {"grade 2024, status 0", QString(), " and p.CardNo like '2024_______'",
         " and  p.Status = 0",
         " and length(p.CardNo) = 11 and substr(p.CardNo, 1, 4) = '2024' and p.Status = 0"},
        {"status 96 with its blank", QString(), QString(), " and  p.Status =  96",
         " and p.Status = 96"},
        {"type 3, status 0", " and Rank = 3", QString(), " and  p.Status = 0",
         " and po.Rank = 3 and p.Status = 0"},
    };
    // The grade line is added only when it is set; the rank and status lines are always added,
    // possibly as empty lines.
    for (const ReaderFilter& f : filters) {
        QStringList l{" select min(po.Org) as Org, po.DispName, count(p.CardNo) as minTotal ",
                      " from C_Patron p, C_PatronOrg po ", " where p.Org = po.Org  ", f.rank};
        if (!f.grade.isEmpty())
            l.append(f.grade);
        l << f.status << " group by po.DispName "
          << " order by 1 ";
        Case c;
        c.statement = lines(l);
        c.direct = QStringLiteral("select po.Org, po.DispName, count(*) from C_Patron p join "
                                  "C_PatronOrg po on p.Org = po.Org where 1 = 1%1 group by "
                                  "po.DispName")
                       .arg(f.direct);
        // departments sharing a display name show one of their codes
        c.columns = {1, 2};
        // "order by 1" sorts on the Org code, so text order is checked on column 0, which is left
        // out of the row comparison.
        c.orderColumn = 0;
        c.order = TextAsc;
        const QByteArray name = QByteArray("all readers, ") + f.name;
        QTest::newRow(name.constData()) << c;
    }

    // ---- readers with loans now, readers who never borrowed ------------------------------
    {
        // Departments counted by readers who have a loan not returned yet.
        Case c;
        c.statement =
            lines({" select po.DispName, count(p.Id) as minTotal ",
                   " from C_PatronOrg po, C_Patron p ", " where po.Org = p.Org and p.Id in ( ",
                   " select distinct  l.Id ", " from C_Loan l ", " where DateRetu is null ", " )",
                   " group by po.DispName ", " order by minTotal desc "});
        c.direct = "select po.DispName, count(*) from C_Patron p join C_PatronOrg po on po.Org = "
                   "p.Org where exists (select 1 from C_Loan l where l.Id = p.Id and l.DateRetu "
                   "is null) group by po.DispName";
        c.orderColumn = 1;
        c.order = NumberDesc;
        add("readers with loans now", c);
        // Reuses the same order settings and turns the condition into readers without any loan.
        c.statement = lines(
            {" select po.DispName, count(p.Id) as minTotal ", " from C_PatronOrg po, C_Patron p ",
             " where po.Org = p.Org and p.Id  not in ( ", " select distinct  l.Id ",
             " from C_Loan l ", " )", " group by po.DispName ", " order by minTotal desc "});
        c.direct = "select po.DispName, count(*) from C_Patron p join C_PatronOrg po on po.Org = "
                   "p.Org where not exists (select 1 from C_Loan l where l.Id = p.Id) group by "
                   "po.DispName";
        add("readers who never borrowed", c);
    }

    // ---- top readers, top books -----------------------------------------------------------
    {
        // The "set rowcount 100" line limits the program's result to 100 rows, which TopRows
        // checks.
        Case c;
        c.statement = lines(
            {" set rowcount 100 ",
             " select max(PName) as PName,CardNo,max(Addr) as Addr,Count(a.Id) as Total ",
             " from C_Loan as a,C_Patron as b,C_PatronOrg as c ",
             " where  a.Id=b.Id  and  b.Org=c.Org ", " and  (DateLoan between '" + S + " 00:00:00'",
             " and '" + E + " 23:59:59') ", " group by CardNo ", " order by Total  desc "});
        c.direct = "select p.PName, p.CardNo, p.Addr, count(*) from C_Loan l join C_Patron p on "
                   "p.Id = l.Id join C_PatronOrg po on po.Org = p.Org where " +
                   between("l.DateLoan") + " group by p.CardNo";
        c.compare = TopRows;
        c.limit = 100;
        c.orderColumn = 3;
        c.order = NumberDesc;
        c.minRows = 100;
        add("top readers", c);

        // convert(nvarchar(255), F200) cuts titles to 255 characters, like substr in the direct
        // query; both still group on the full F200. The case keeps TopRows with its limit of 100
        // and changes only the order column.
        c.statement =
            lines({" set rowcount 100", " select convert(nvarchar(255),F200) as F200, ",
                   " Count(a.CtrlNo) as Total ", " from C_Loan as a,B_Brief as b",
                   " where a.CtrlNo=b.CtrlNo ", " and (DateLoan between '" + S + " 00:00:00'",
                   " and '" + E + " 23:59:59')", " group by F200", " order by Total  desc"});
        c.direct = "select substr(b.F200, 1, 255), count(*) from C_Loan l join B_Brief b on "
                   "b.CtrlNo = l.CtrlNo where " +
                   between("l.DateLoan") + " group by b.F200";
        c.orderColumn = 1;
        add("top books", c);

        // over three years the long proceedings titles rank high: they come cut to 255
        c.statement.replace(S, QStringLiteral("2023-06-16"));
        c.direct.replace(S, QStringLiteral("2023-06-16"));
        add("top books, three years", c);
    }

    // ---- arrears --------------------------------------------------------------------------
    {
        // The first reader by Id in arrears with status 8 and a known department; the QVERIFY
        // stops building the data if there is none.
        const QString card =
            v("select CardNo from C_Patron p join C_PatronOrg po on po.Org = p.Org where "
              "p.pBalance < 0 and p.Status = 8 order by p.Id limit 1");
        QVERIFY(!card.isEmpty());
        // The status column is given in the "name = expression" form, with the case expression on
        // the lines that follow.
        const QString head = " select CardNo, PName, DispName, Addr, pBalance,  Status = ";
        // A left join keeps readers whose status has no label, with a null label.
        const QString direct = "select p.CardNo, p.PName, po.DispName, p.Addr, p.pBalance, "
                               "s.label from C_Patron p join C_PatronOrg po on po.Org = p.Org "
                               "left join " +
                               statusLabels() + " s on s.code = p.Status where ";
        Case c;
        c.statement = lines({head, statusCase(), " from C_Patron p, C_PatronOrg po ",
                             " where  p.Org = po.Org ", " and CardNo ='" + card + "'",
                             " order by pBalance asc "});
        c.direct = direct + "p.CardNo = '" + card + "'";
        add("arrears, one card", c);
        c.statement =
            lines({head, statusCase(), " from C_Patron p, C_PatronOrg po ",
                   " where  p.Org = po.Org ", " and p.pBalance < 0 ", " order by pBalance asc "});
        c.direct = direct + "p.pBalance < 0";
        c.orderColumn = 4;
        c.order = NumberAsc;
        c.minRows = 20;
        add("arrears, all", c);
        c.statement = lines({head, statusCase(), " from C_Patron p, C_PatronOrg po ",
                             " where  p.Org = po.Org ", " and CardNo ='no such card'",
                             " order by pBalance asc "});
        c.direct = direct + "p.CardNo = 'no such card'";
        // No rows are expected: SameRows then requires both results to be empty, and the order
        // check is switched off.
        c.orderColumn = -1;
        c.minRows = 0;
        add("arrears, unknown card", c);
    }

    // ---- book information by accession number ---------------------------------------------
    {
        // an item whose record has two call numbers in the main library
        const QString barcode =
            v("select min(bc.Barcode) from B_Barcode bc where bc.CtrlNo in (select CtrlNo from "
              "B_CallNo where CallNoLibId = 'ZG' group by CtrlNo having count(*) > 1)");
        // Stops building the data if no such item exists.
        QVERIFY(!barcode.isEmpty());
        // The lowest accession number overall, expected to give at least one row.
        const QString plain = v("select min(Barcode) from B_Barcode");
        for (const QString& key : {barcode, plain}) {
            Case c;
            c.statement =
                lines({" select cn.CallNo ", " from  B_CallNo cn, B_Barcode bc ",
                       " where  cn.CtrlNo = bc.CtrlNo ", " and bc.Barcode ='" + key + "'"});
            c.direct = "select n.CallNo from B_Barcode bc join B_CallNo n on n.CtrlNo = "
                       "bc.CtrlNo where bc.Barcode = '" +
                       key + "'";
            // A record with two call numbers in the main library yields two rows for one item.
            c.minRows = key == barcode ? 2 : 1; // two call numbers: two rows
            QTest::newRow(qPrintable("call number of " + key)) << c;
            // Joining B_Brief as well must keep one row per call number.
            c.statement = lines({" select cn.CallNo, b.F01x, b.F200 ",
                                 " from  B_Brief b, B_CallNo cn, B_Barcode bc ",
                                 " where  b.CtrlNo = cn.CtrlNo and cn.CtrlNo = bc.CtrlNo ",
                                 " and bc.Barcode ='" + key + "'"});
            c.direct = "select n.CallNo, b.F01x, b.F200 from B_Barcode bc join B_CallNo n on "
                       "n.CtrlNo = bc.CtrlNo join B_Brief b on b.CtrlNo = bc.CtrlNo where "
                       "bc.Barcode = '" +
                       key + "'";
            QTest::newRow(qPrintable("book information of " + key)) << c;
        }
    }

    // ---- holdings check by ISBN -----------------------------------------------------------
    {
        // One ISBN stored with hyphens and one stored as plain digits.
        const QString hyphenated = v("select min(F01x) from B_Brief where F01x like '978-%'");
        const QString stored = v("select min(F01x) from B_Brief where F01x like '9787%'");
        QVERIFY(hyphenated.contains(QLatin1Char('-')));
        const QString digitsOfHyphenated = QString(hyphenated).remove(QLatin1Char('-'));
        struct Key {
            const char* name;
            QString key;
            int rows;
        };
        // A hyphenated key is compared unchanged and a plain key is compared with the hyphens
        // removed, so a hyphenated key built from a plain ISBN must find nothing.
        const Key keys[] = {
            {"hyphenated key, compared unchanged", hyphenated, 1},
            {"plain key of a hyphenated ISBN", digitsOfHyphenated, 1},
            {"plain key of a plain ISBN", stored, 1},
            {"hyphenated key of a plain ISBN", stored.left(3) + "-" + stored.mid(3), 0},
            {"not held", QStringLiteral("9780000000000"), 0}};
        for (const Key& k : keys) {
            Case c;
            const bool hyphen = k.key.contains(QLatin1Char('-'));
            // The direct form removes hyphens with replace(F01x, '-', '').
            c.statement = lines({" select F01x from B_Brief ",
                                 hyphen ? " where F01x ='" + k.key + "'"
                                        : " where Str_Replace(F01x,'-',null) ='" + k.key + "'"});
            c.direct =
                hyphen ? "select F01x from B_Brief where F01x = '" + k.key + "'"
                       : "select F01x from B_Brief where replace(F01x, '-', '') = '" + k.key + "'";
            // The number of rows expected for each key.
            c.minRows = k.rows;
            QTest::newRow(k.name) << c;
        }
    }
}

// Runs the program's statement and the direct SQL on the demo database, then compares the rows,
// then checks the order of the program's rows.
void TestDialectStatements::statements() {
    QFETCH(Case, c);
    // Every statement built by lines must end with CR LF.
    QVERIFY2(c.statement.endsWith(QLatin1String("\r\n")), "statement lines end with CR LF");
    // Runs the statement through the program's query helpers with the Sybase kind.
    QueryPtr q = OpenQuery(SybaseKind(), c.statement);
    const Rows got = resultRows(*q, c.columns);
    const Rows all = DirectRows(m_demo.dbPath, c.direct);
    // The same columns are taken from the direct rows.
    const Rows want = pick(all, c.columns);
    QVERIFY2(
        got.size() >= c.minRows,
        qPrintable(QStringLiteral("%1 rows, expected at least %2").arg(got.size()).arg(c.minRows)));

    if (c.compare == SameRows) {
        QCOMPARE(sorted(got), sorted(want));
    } else {
        // The program's result must hold exactly limit rows, and the direct query must return more
        // than limit, so the cut is visible.
        QCOMPARE(got.size(), std::min<int>(c.limit, want.size()));
        QVERIFY(want.size() > c.limit); // the cut shows
        const Rows wantSorted = sorted(want);
        // Each row kept must be one of the direct rows; which tied rows survive at the cut may
        // differ.
        for (const QStringList& row : got)
            QVERIFY2(std::binary_search(wantSorted.begin(), wantSorted.end(), row),
                     qPrintable(row.join(QLatin1Char('|'))));
        // Compares the counts with the limit largest direct counts: if rows 100 and 101 both have
        // 3 loans, either may be kept, but the count list still ends in 3.
        QList<int> gotCounts, wantCounts;
        for (const QStringList& row : got)
            gotCounts.append(row[c.orderColumn].toInt());
        for (const QStringList& row : want)
            wantCounts.append(row[c.orderColumn].toInt());
        std::sort(wantCounts.begin(), wantCounts.end(), std::greater<int>());
        QCOMPARE(gotCounts, wantCounts.mid(0, c.limit));
    }

    if (c.order != Unordered) {
        for (int r = 1; r < q->recordCount(); ++r) {
            const QString a = q->cell(r - 1, c.orderColumn);
            const QString b = q->cell(r, c.orderColumn);
            bool inOrder = true;
            switch (c.order) {
            case NumberDesc:
                inOrder = a.toDouble() >= b.toDouble();
                break;
            case NumberAsc:
                inOrder = a.toDouble() <= b.toDouble();
                break;
            case TextAsc:
                inOrder = a <= b;
                break;
            case TextDesc:
                inOrder = a >= b;
                break;
            case Unordered:
                break;
            }
            QVERIFY2(inOrder, qPrintable(QStringLiteral("row %1: %2 then %3").arg(r).arg(a, b)));
        }
    }
}

// The status choices of the all-readers report: each filters on its own code exactly.
void TestDialectStatements::statusFilterOfEveryChoice_data() {
    QTest::addColumn<QString>("code"); // TextBefore of the choice item, blanks kept
    // " 96" keeps its leading blank, as in the choice item's text.
    for (const char* code : {"0", "1", "2", "4", "8", "10", "16", "32", "64", "66", "72", "74",
                             " 96", "128", "136", "256", "328"})
        QTest::newRow(code) << QString::fromLatin1(code);
}

void TestDialectStatements::statusFilterOfEveryChoice() {
    QFETCH(QString, code);
    // The rank line is empty and the status line joins the code as it stands, so " 96" gives
    // "p.Status =  96".
    const QString statement =
        lines({" select min(po.Org) as Org, po.DispName, count(p.CardNo) as minTotal ",
               " from C_Patron p, C_PatronOrg po ", " where p.Org = po.Org  ", QString(),
               " and  p.Status = " + code, " group by po.DispName ", " order by 1 "});
    QueryPtr q = OpenQuery(SybaseKind(), statement);
    // Sums the per-department counts; they must equal the number of readers with that code who
    // have a known department, with the blank trimmed for the direct query.
    int total = 0;
    for (int r = 0; r < q->recordCount(); ++r)
        total += q->cell(r, 2).toInt();
    QCOMPARE(QString::number(total),
             v("select count(*) from C_Patron p join C_PatronOrg po on po.Org = p.Org where "
               "p.Status = " +
               code.trimmed()));
}

// QTEST_GUILESS_MAIN runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestDialectStatements)
#include "tst_dialect_statements.moc"
