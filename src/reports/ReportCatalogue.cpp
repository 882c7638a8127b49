/*
 * Holds the fixed list of report entries and finds one by name. It also wraps the option values
 * given for one report so that each read falls back to the option's declared default, and checks
 * each given value according to the option's kind. RunReportEntry and EntryStatements build the
 * job from the options. When a comparison is asked for and the job is comparable, they add the job
 * for the earlier period that EarlierJob derives, so the statements listed are the ones run. The
 * shared option descriptions that entries put in their lists are built here too.
 */
#include "reports/ReportCatalogue.h"

#include "reports/AllReaders.h"
#include "reports/Balance.h"
#include "reports/Collection.h"
#include "reports/LoanBookClass.h"
#include "reports/LoanDate.h"
#include "reports/LoanDepartment.h"
#include "reports/LoanDistribute.h"
#include "reports/LoanHistory.h"
#include "reports/LoanStation.h"
#include "reports/LoanTrend.h"
#include "reports/NeverLoan.h"
#include "reports/NowLoan.h"
#include "reports/TopBooks.h"
#include "reports/TopReaders.h"

// ---- the catalogue ---------------------------------------------------------------------------

const std::vector<ReportEntry>& ReportCatalogue() {
    // One line per report, in the order of the report tree.
    static const std::vector<ReportEntry> catalogue = {
        // loan statistics
        LoanDepartmentEntry(),
        LoanBookClassEntry(),
        LoanDateEntry(),
        LoanTrendEntry(), // no window: 按年月 shows loans or returns, the pack both
        LoanStationEntry(),
        LoanDistributeEntry(),
        // reader statistics and rankings (top 100)
        AllReadersEntry(),
        NowLoanEntry(),
        NeverLoanEntry(),
        TopReadersEntry(),
        TopBooksEntry(),
        // other queries
        BalanceEntry(),
        LoanHistoryEntry(),
        CollectionEntry(),
    };
    // The function-local static is built once, on the first call. FindReport hands out pointers
    // into it, and these stay valid because the vector is never changed afterwards.
    return catalogue;
}

// Linear search on the exact, case-sensitive name; the first match wins. Null for an unknown name,
// which CmdReport turns into a usage error.
const ReportEntry* FindReport(const QString& name) {
    for (const ReportEntry& e : ReportCatalogue())
        if (e.name == name)
            return &e;
    return nullptr;
}

// ---- option values ---------------------------------------------------------------------------

ReportOptions::ReportOptions(const std::vector<ReportOption>* options,
                             QHash<QString, QString> given)
    : m_options(options), m_given(std::move(given)) {}

// Searches the entry's own option list. m_options must outlive this object; CmdReport passes
// &entry->options from the static catalogue. Null when the name is not declared.
const ReportOption* ReportOptions::find(const QString& name) const {
    for (const ReportOption& o : *m_options)
        if (o.name == name)
            return &o;
    return nullptr;
}

// A given value wins even when it is empty. Otherwise a Choice option falls back to its first
// choice (empty if it lists none), any other kind to defaultValue, and an undeclared name to an
// empty string.
QString ReportOptions::value(const QString& name) const {
    const auto it = m_given.constFind(name);
    if (it != m_given.constEnd())
        return it.value();
    const ReportOption* o = find(name);
    if (!o)
        return QString();
    if (o->kind == OptionKind::Choice)
        return o->choices.value(0);
    return o->defaultValue;
}

namespace {
// Returns an invalid QDate when the text does not match the pattern; check() reports such values
// before any date() is read.
QDate parseDate(const QString& text) {
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}
} // namespace

// Does not look at the option list: any name other than "from" falls back to DefaultRangeEnd(). A
// given but unparseable value yields an invalid date, so check() has to run first.
QDate ReportOptions::date(const QString& name) const {
    const auto it = m_given.constFind(name);
    if (it != m_given.constEnd())
        return parseDate(it.value());
    return name == QLatin1String("from") ? DefaultRangeStart() : DefaultRangeEnd();
}

// Walks only the given values and skips names the report does not declare. It returns the first
// error met, in hash order, so which of several bad values is reported is not fixed.
QString ReportOptions::check() const {
    for (auto it = m_given.constBegin(); it != m_given.constEnd(); ++it) {
        const ReportOption* o = find(it.key());
        if (!o)
            continue;
        const QString& v = it.value();
        switch (o->kind) {
        // The match is exact and case-sensitive against the listed choices.
        case OptionKind::Choice:
            if (!o->choices.contains(v))
                return QStringLiteral("--%1 must be one of %2, not '%3'")
                    .arg(o->name, o->choices.join(QStringLiteral(", ")), v);
            break;
        case OptionKind::Date:
            if (!parseDate(v).isValid())
                return QStringLiteral("--%1 needs a date written yyyy-MM-dd, not '%2'")
                    .arg(o->name, v);
            break;
        case OptionKind::Code:
            if (!IsRankCode(v))
                return QStringLiteral("--%1 takes a code of letters and digits, not '%2'")
                    .arg(o->name, v);
            break;
        // A flag carries no value to check; only its presence counts.
        case OptionKind::Flag:
            break;
        case OptionKind::Text:
            // A Text option without its own check accepts any value.
            if (o->check) {
                const QString error = o->check(v);
                if (!error.isEmpty())
                    return QStringLiteral("--%1: %2").arg(o->name, error);
            }
            break;
        }
    }
    return QString();
}

// Copies every given value and replaces only the period, so --compare, --rank and the rest carry
// over to the earlier job; the option list pointer is shared.
ReportOptions ReportOptions::overPeriod(const QDate& from, const QDate& to) const {
    QHash<QString, QString> given = m_given;
    given.insert(QStringLiteral("from"), from.toString(QStringLiteral("yyyy-MM-dd")));
    given.insert(QStringLiteral("to"), to.toString(QStringLiteral("yyyy-MM-dd")));
    return ReportOptions(m_options, given);
}

// Tested with isSet first because value() would fall back to the first choice, "year", even when
// --compare was never given.
CompareWith ReportOptions::compareWith() const {
    CompareWith with = CompareWith::None;
    if (isSet(QStringLiteral("compare")))
        ParseCompareWith(value(QStringLiteral("compare")), &with);
    return with;
}

// ---- running an entry ------------------------------------------------------------------------

ReportJob EarlierJob(const ReportEntry& entry, const ReportOptions& options, CompareWith with) {
    // Uses the same defaults as the job itself when --from or --to is absent, so the earlier
    // period is shifted from the period actually counted.
    const DateRange earlier = ComparedRange(options.date(QStringLiteral("from")),
                                            options.date(QStringLiteral("to")), with);
    return entry.job(options.overPeriod(earlier.from, earlier.to));
}

void RunReportEntry(ReportRun& run, const ReportEntry& entry, const ReportOptions& options,
                    CompareWith with, QueryControl* control, DbSession* session) {
    // Without a comparison, or for a job that counts the present state, the job runs alone.
    // CmdReport refuses --compare on such a job before it gets here.
    const ReportJob job = entry.job(options);
    if (with == CompareWith::None || !job.compare.comparable()) {
        run.run(job, control, session);
        return;
    }
    run.runCompared(job, EarlierJob(entry, options, with), with, control, session);
}

QStringList EntryStatements(const ReportEntry& entry, const ReportOptions& options,
                            CompareWith with) {
    // Must test the same condition as RunReportEntry so that the listing matches the run: the
    // job's own statements first, then those of the earlier period.
    const ReportJob job = entry.job(options);
    QStringList statements = job.statements();
    if (with != CompareWith::None && job.compare.comparable())
        statements += EarlierJob(entry, options, with).statements();
    return statements;
}

// ---- shared options --------------------------------------------------------------------------

ReportOption FromOption() {
    ReportOption o;
    o.name = QStringLiteral("from");
    o.valueName = QStringLiteral("DATE");
    o.help = QStringLiteral("first day, yyyy-MM-dd (default one month before today)");
    o.kind = OptionKind::Date;
    return o;
}

ReportOption ToOption() {
    ReportOption o;
    o.name = QStringLiteral("to");
    o.valueName = QStringLiteral("DATE");
    o.help = QStringLiteral("last day, yyyy-MM-dd, included up to 23:59:59 (default today)");
    o.kind = OptionKind::Date;
    return o;
}

ReportOption EventOption(const QStringList& choices) {
    ReportOption o;
    o.name = QStringLiteral("event");
    o.valueName = choices.join(QLatin1Char('|'));
    // The help names the first choice as the default, matching what value() returns when --event
    // is not given.
    o.help = QStringLiteral("what is counted (default %1)").arg(choices.value(0));
    o.kind = OptionKind::Choice;
    o.choices = choices;
    return o;
}

ReportOption CompareOption() {
    ReportOption o;
    o.name = QStringLiteral("compare");
    o.valueName = QStringLiteral("year|previous");
    o.help = QStringLiteral("beside each figure the same report over the same days a year "
                            "earlier (year) or over the period just before, of the same length "
                            "(previous; whole months give as many whole months): the columns "
                            "对比期, 增减 and 增减%");
    o.kind = OptionKind::Choice;
    // "year" comes first, but compareWith() only reads the value once --compare is set, so this
    // order gives no default comparison.
    o.choices = {QStringLiteral("year"), QStringLiteral("previous")};
    return o;
}

ReportOption RankOption() {
    ReportOption o;
    o.name = QStringLiteral("rank");
    o.valueName = QStringLiteral("CODE");
    o.help = QStringLiteral("only this reader type (its code; default all reader types)");
    o.kind = OptionKind::Code;
    return o;
}

QString RankOptionFilterLine(const ReportOptions& options) {
    // Nothing is filtered unless --rank was given; the value has already passed IsRankCode in
    // check().
    if (!options.isSet(QStringLiteral("rank")))
        return QString();
    return RankFilterLine(options.value(QStringLiteral("rank")));
}

QString RankOptionWords(const ReportOptions& options) {
    if (!options.isSet(QStringLiteral("rank")))
        return QString();
    return RankWords(options.value(QStringLiteral("rank")));
}

// ---- titles ----------------------------------------------------------------------------------
