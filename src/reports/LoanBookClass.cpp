/*
 * Builds the loans-per-class report. One statement counts a period's loans per first letter of the
 * call number, joining each loan to the call numbers of its record in the loan's library. With
 * perCopy, the job also runs the collection statement for every library and appends 册均借阅 in a
 * completion step, matching rows by class letter. The entry maps the from, to, per-copy and
 * compare options to LoanBookClassJob.
 */
#include "reports/LoanBookClass.h"

#include "reports/Collection.h"
#include "reports/ReportCatalogue.h"

// count(*) counts join rows: a loan whose record has two call numbers in the loan's library counts
// once per call number, under each letter, or twice under one letter.
QStringList LoanBookClassStatement(const QDate& start, const QDate& end) {
    return {
        QStringLiteral(" select distinct substring(CallNo, 1, 1) as xCategory,"),
        QStringLiteral(" count(*) as Total "),
        QStringLiteral(" from C_Loan as l, B_CallNo as c "),
        QStringLiteral(" where l.CtrlNo = c.CtrlNo and l.LibId = c.CallNoLibId "),
        QStringLiteral(" and (DateLoan between '") + StartOfDayText(start) + QStringLiteral("'"),
        QStringLiteral(" and '") + EndOfDayText(end) + QStringLiteral("')"),
        QStringLiteral(" group by substring(CallNo, 1, 1)"),
        QStringLiteral(" order by Total desc "),
    };
}

ReportShape LoanBookClassShape() {
    ReportShape shape;
    shape.columns = 3;
    shape.headers = {QStringLiteral("排名"), QStringLiteral("中图法分类"), QStringLiteral("小计")};
    shape.firstColumn = 1;
    shape.rankNumbers = true;
    shape.totals = {{QStringLiteral("lblTotal"), QStringLiteral("总计:"), TotalKind::Sum, 2}};
    shape.autoSize = AutoSizeRule::WithRecords;
    // Four kinds for three columns: the fourth, Amount, lines up with the 册均借阅 column that a
    // perCopy job adds.
    shape.columnKinds = {ColumnKind::Integer, ColumnKind::Text, ColumnKind::Integer,
                         ColumnKind::Amount};
    return shape;
}

namespace {
// The loans per class with their loans per copy.
QueryPtr withPerCopy(std::vector<QueryPtr>& results) {
    // Results come in statement order: the loans statement first, then the collection statement
    // appended to moreLines.
    const QueryResult& loans = *results.at(0);
    const QHash<QString, qint64> copies = CopiesByClass(*results.at(1));
    QStringList fields = loans.fieldNames();
    fields << QStringLiteral("PerCopy");
    std::vector<QString> cells;
    for (int r = 0; r < loans.recordCount(); ++r) {
        for (int f = 0; f < loans.fieldCount(); ++f)
            cells.push_back(loans.cell(r, f));
        // The class letter keys the copies. With 35 loans and 100 copies this gives "0.35"; a
        // letter with no copies gets 0, and PerCopyText leaves the cell empty.
        cells.push_back(
            PerCopyText(loans.cell(r, 1).trimmed().toLongLong(), copies.value(loans.cell(r, 0))));
    }
    return std::make_unique<QueryResult>(fields, cells);
}
} // namespace

ReportJob LoanBookClassJob(const QDate& start, const QDate& end, bool perCopy) {
    ReportJob job{QStringList(), LoanBookClassStatement(start, end), QString(), start, end};
    job.compare = {0, 1};
    if (perCopy) {
        // Only a perCopy job carries headers of its own: the shape's three plus 册均借阅.
        job.headers = LoanBookClassShape().headers;
        job.headers << QStringLiteral("册均借阅");
        // Empty library: copies of every library, whatever library the loans came from.
        job.moreLines.append(CollectionClassStatement(QString()));
        job.complete = withPerCopy;
        job.choices = QStringLiteral("含册均借阅");
    }
    return job;
}

namespace {
ReportJob jobFromOptions(const ReportOptions& o) {
    // "per-copy" is a flag, so being set alone turns on the column.
    return LoanBookClassJob(o.date(QStringLiteral("from")), o.date(QStringLiteral("to")),
                            o.isSet(QStringLiteral("per-copy")));
}
} // namespace

namespace {
ReportOption perCopyOption() {
    ReportOption o;
    o.name = QStringLiteral("per-copy");
    o.help = QStringLiteral("the column 册均借阅: the class's loans per copy held (every "
                            "library's copies, two decimals)");
    o.kind = OptionKind::Flag;
    return o;
}
} // namespace

ReportEntry LoanBookClassEntry() {
    return {QStringLiteral("loan-book-class"),
            QStringLiteral("按中图法分类"),
            QStringLiteral("loans per book class (first letter of the call number)"),
            {FromOption(), ToOption(), perCopyOption(), CompareOption()},
            LoanBookClassShape,
            jobFromOptions};
}
