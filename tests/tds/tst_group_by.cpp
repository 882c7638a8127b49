// Every statement the program can send groups as standard SQL does: a select item beside
// "group by" is an aggregate, a constant, or one of the grouped expressions. The server's
// Transact-SQL would otherwise list every qualifying row with the aggregate repeated, where
// SQLite collapses the groups.

#include "batch/BatchLookup.h"
#include "core/StringHelper.h"
#include "db/SqlTranslator.h"
#include "report/ReportRun.h"
#include "reports/Collection.h"
#include "reports/ReportCatalogue.h"

#include <QSet>
#include <QtTest>

namespace {

// Space tokens are dropped so that neighbour checks (a word then "(", "group" then "by", a word
// then ".") see the next meaningful token directly.
std::vector<SqlToken> tokens(const QString& sql) {
    std::vector<SqlToken> out;
    for (const SqlToken& t : TokenizeSql(sql))
        if (t.kind != SqlToken::Space)
            out.push_back(t);
    return out;
}

// Only Word tokens match, compared without case, so a string literal spelled 'select' never counts
// as a keyword.
bool isWord(const SqlToken& t, const char* word) {
    return t.kind == SqlToken::Word &&
           t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isPunct(const SqlToken& t, const char* p) {
    return t.kind == SqlToken::Punct && t.text == QLatin1String(p);
}

using Item = std::vector<SqlToken>;

// The lowercased tokens are joined without spaces, so "count ( * )" and "count(*)" give the same
// key, and "PO . Org" equals "po.org".
QString text(const Item& item) {
    QString s;
    for (const SqlToken& t : item)
        s += t.text.toLower();
    return s;
}

// The part after the last dot: "po.org" -> "org".
QString column(const QString& s) {
    // With no dot, lastIndexOf gives -1 and mid(0) returns the whole string.
    return s.mid(s.lastIndexOf(QLatin1Char('.')) + 1);
}

// True when any of the five names is directly followed by "(" anywhere in the item, so "1 +
// count(*)" counts as aggregated; the i + 1 bound keeps an empty item at false.
bool aggregate(const Item& item) {
    for (size_t i = 0; i + 1 < item.size(); ++i)
        for (const char* f : {"count", "sum", "min", "max", "avg"})
            if (isWord(item[i], f) && isPunct(item[i + 1], "("))
                return true;
    return false;
}

// An empty item is not a constant; only an item made entirely of string and number tokens is one.
bool constant(const Item& item) {
    for (const SqlToken& t : item)
        if (t.kind != SqlToken::String && t.kind != SqlToken::Number)
            return false;
    return !item.empty();
}

// The select items beside "group by" that are neither aggregated nor grouped, as text.
QStringList ungrouped(const QString& sql) {
    // Every "select" token is checked on its own, nested ones included. In "select a from t where
    // x in (select Org, count(*) from p group by Id)" the outer select has no group by at depth 0,
    // while the inner one groups only "id" and so reports "org".
    const std::vector<SqlToken> t = tokens(sql);
    QStringList problems;
    for (size_t s = 0; s < t.size(); ++s) {
        if (!isWord(t[s], "select"))
            continue;
        // the select list, up to "from" at this select's depth
        std::vector<Item> items(1);
        // The depth runs on into the group-by scan below. When the list ends on the closing
        // parenthesis of a sub-select, depth is -1, and that scan stops at once with no group by.
        int depth = 0;
        size_t i = s + 1;
        for (; i < t.size(); ++i) {
            if (isPunct(t[i], "("))
                ++depth;
            else if (isPunct(t[i], ")") && --depth < 0)
                break;
            if (depth == 0 && isWord(t[i], "from"))
                break;
            if (depth == 0 && isPunct(t[i], ",")) {
                items.emplace_back();
                continue;
            }
            // The keywords are dropped so that "select distinct CardNo" yields the item CardNo.
            if (depth == 0 && (isWord(t[i], "distinct") || isWord(t[i], "top")))
                continue;
            items.back().push_back(t[i]);
        }
        // its group by, up to the end of this select
        QSet<QString> grouped;
        bool hasGroupBy = false;
        for (; i < t.size(); ++i) {
            if (isPunct(t[i], "("))
                ++depth;
            else if (isPunct(t[i], ")") && --depth < 0)
                break;
            if (depth != 0)
                continue;
            // Another statement of a batch ("set", ";") or a following select at depth 0 ends the
            // search, so a later group by is not credited to this select.
            if (isPunct(t[i], ";") || isWord(t[i], "set") || isWord(t[i], "select"))
                break;
            if (isWord(t[i], "group") && i + 1 < t.size() && isWord(t[i + 1], "by")) {
                hasGroupBy = true;
                Item g;
                // Moves past both "group" and "by".
                for (i += 2; i < t.size(); ++i) {
                    if (isPunct(t[i], "("))
                        ++depth;
                    else if (isPunct(t[i], ")"))
                        --depth;
                    // The list ends at the parenthesis that closes an enclosing sub-select, or at
                    // the next clause or statement at depth 0.
                    if (depth < 0 ||
                        (depth == 0 &&
                         (isWord(t[i], "order") || isWord(t[i], "having") || isPunct(t[i], ";") ||
                          isWord(t[i], "set") || isWord(t[i], "select"))))
                        break;
                    // Only commas at depth 0 separate grouped expressions; the comma inside
                    // convert(a, b) stays within its expression.
                    if (depth == 0 && isPunct(t[i], ",")) {
                        grouped.insert(text(g));
                        g.clear();
                        continue;
                    }
                    g.push_back(t[i]);
                }
                grouped.insert(text(g));
                break;
            }
        }
        if (!hasGroupBy)
            continue;
        // Keeping only the last dotted part lets "group by po.DispName" cover a select item
        // written as DispName, and the other way round.
        QSet<QString> groupedColumns;
        for (const QString& g : grouped)
            groupedColumns.insert(column(g));
        for (Item item : items) {
            // "x as Name", "x Name" and "Name = x" all select x
            for (size_t k = 0; k < item.size(); ++k)
                if (isWord(item[k], "as")) {
                    // Everything from "as" on is the alias, so only the selected expression
                    // remains.
                    item.resize(k);
                    break;
                }
            // "Name = x" becomes x; the size test requires something after the "=".
            if (item.size() > 2 && isPunct(item[1], "="))
                item.erase(item.begin(), item.begin() + 2);
            if (aggregate(item) || constant(item))
                continue;
            const QString e = text(item);
            if (grouped.contains(e) || groupedColumns.contains(column(e)))
                continue;
            // an expression of grouped columns only, like convert(nvarchar(255), F200)
            static const QSet<QString> notColumns{
                "nvarchar", "varchar", "char", "int",  "integer", "datetime", "case", "when",
                "then",     "else",    "end",  "null", "and",     "or",       "is",   "not"};
            // Each remaining word that is not a type or keyword, and is not followed by "(" (a
            // function) or "." (a qualifier), must be a grouped column. For
            // convert(nvarchar(255),F200), convert and nvarchar are skipped, 255 is a number, and
            // F200 is grouped.
            bool onlyGrouped = true;
            for (size_t k = 0; k < item.size(); ++k) {
                if (item[k].kind != SqlToken::Word || notColumns.contains(item[k].text.toLower()))
                    continue;
                if (k + 1 < item.size() && (isPunct(item[k + 1], "(") || isPunct(item[k + 1], ".")))
                    continue; // a function, or a qualifier
                onlyGrouped = onlyGrouped && groupedColumns.contains(item[k].text.toLower());
            }
            if (!onlyGrouped)
                problems.append(e);
        }
    }
    return problems;
}

// Every combination of one report's option values.
void combinations(const ReportEntry& e, size_t at, QHash<QString, QString> given,
                  QList<QHash<QString, QString>>* out) {
    // Once every option has a value or is left out, the combination is complete.
    if (at == e.options.size()) {
        out->append(given);
        return;
    }
    const ReportOption& o = e.options[at];
    // The null entry stands for "not given". A Choice replaces the whole list, so a choice option
    // is always given one of its choices. A Date option is only ever left out. One three-way
    // choice and one flag give 3 × 2 = 6 combinations.
    QStringList values{QString()}; // not given
    switch (o.kind) {
    case OptionKind::Choice:
        values = o.choices;
        break;
    case OptionKind::Flag:
        values << QStringLiteral("1");
        break;
    case OptionKind::Code:
        values << QStringLiteral("3");
        break;
    case OptionKind::Text:
        values << QStringLiteral("2015000001");
        break;
    case OptionKind::Date:
        break;
    }
    for (const QString& v : values) {
        QHash<QString, QString> g = given;
        // A null value leaves the option absent rather than set to an empty string.
        if (!v.isNull())
            g.insert(o.name, v);
        // Each branch gets its own copy, because given is passed by value.
        combinations(e, at + 1, g, out);
    }
}

} // namespace

class TestGroupBy : public QObject {
    Q_OBJECT
private slots:
    void checkerFindsBareColumns_data();
    void checkerFindsBareColumns();
    void everyStatementGroupsStandardly();
};

void TestGroupBy::checkerFindsBareColumns_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("problems");
    // CardNo is grouped, count(*) is aggregated and the alias Total is cut off. That leaves PName
    // and Addr, reported lowercased in select-list order.
    QTest::newRow("bare columns beside group by")
        << " select CardNo,PName, Addr,count(*) as Total \r\n from C_Loan\r\n group by CardNo"
        << QStringList{"pname", "addr"};
    QTest::newRow("aggregated") << "select CardNo, max(PName) as PName from C group by CardNo"
                                << QStringList();
    QTest::newRow("qualified in the group by")
        << "select po.DispName, count(*) from p, po group by po.DispName order by po.Org"
        << QStringList();
    QTest::newRow("sub-select grouped wrongly")
        << "select a from t where x in (select Org, count(*) from p group by Id)"
        << QStringList{"org"};
    QTest::newRow("no group by") << "select a, b from t" << QStringList();
    QTest::newRow("expression of a grouped column")
        << "select convert(nvarchar(255),F200) as F200, count(*) from b group by F200"
        << QStringList();
}

void TestGroupBy::checkerFindsBareColumns() {
    QFETCH(QString, sql);
    QFETCH(QStringList, problems);
    QCOMPARE(ungrouped(sql), problems);
}

// Gathers every statement of every report, under every option combination the checks accept,
// together with the batch lookup, rank and library-list statements, then checks each one for
// ungrouped select items.
void TestGroupBy::everyStatementGroupsStandardly() {
    QStringList statements;
    for (const ReportEntry& e : ReportCatalogue()) {
        QList<QHash<QString, QString>> all;
        combinations(e, 0, {}, &all);
        for (const QHash<QString, QString>& given : all) {
            const ReportOptions options(&e.options, given);
            // Combinations refused by the generic option check or the report's own check are
            // skipped, since no statement would be run for them.
            if (!options.check().isEmpty() || (e.check && !e.check(options).isEmpty()))
                continue;
            // every statement of the run: an earlier period's, the further counts of a result
            // made of several, the form for a server that cannot carry the labels
            statements.append(EntryStatements(e, options, options.compareWith()));
            const ReportJob job = e.job(options);
            if (!job.labelled.lines.isEmpty())
                statements.append(JoinStatementLines(job.labelled.lines));
        }
    }
    // Counted before the fixed statements are added; more than 20 shows that the catalogue walk
    // actually produced statements.
    const int reports = statements.size();
    QVERIFY2(reports > 20, qPrintable(QString::number(reports)));
    for (bool title : {false, true})
        statements.append(BatchLookup::BookStatementLines(QStringLiteral("00123"), title)
                              .join(QStringLiteral("\r\n")));
    statements.append(BatchLookup::HoldingsStatementLines(QStringLiteral("9787111"))
                          .join(QStringLiteral("\r\n")));
    statements.append(RankStatementLines().join(QStringLiteral("\r\n")));
    statements.append(JoinStatementLines(LibraryListStatement()));
    int grouped = 0;
    for (const QString& sql : statements) {
        const QStringList p = ungrouped(sql);
        QVERIFY2(p.isEmpty(), qPrintable(p.join(", ") + "\n" + sql));
        // Without at least some statements containing "group by", the empty results above would
        // prove nothing; the final check requires more than 10.
        grouped += sql.contains(QLatin1String("group by"), Qt::CaseInsensitive) ? 1 : 0;
    }
    QVERIFY(grouped > 10);
}

QTEST_GUILESS_MAIN(TestGroupBy)
#include "tst_group_by.moc"
