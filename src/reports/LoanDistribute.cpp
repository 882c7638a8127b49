/*
 * Builds the report of books out now per reader. Its statement counts each card's unreturned
 * loans. Its shape has two totals and a summary function that turns the per-reader counts into a
 * distribution. LoanDistributeJob pairs the statement with the reader type words, and
 * jobFromOptions feeds it from the catalogue's rank option.
 */
#include "reports/LoanDistribute.h"

#include "report/ResultGrid.h"
#include "reports/ReportCatalogue.h"

#include <map>

// Rows of C_Loan with DateRetu null are the loans still out. They are grouped by card and sorted
// by Total descending, which LoanDistributeSummary relies on to take its maximum from the first
// data row. rankLine goes verbatim between the where clause and group by, so it has to continue
// that clause or be empty.
QStringList LoanDistributeStatement(const QString& rankLine) {
    return {
        QStringLiteral(" select CardNo,max(PName) as PName, max(Addr) as Addr,count(*) as Total "),
        QStringLiteral(" from C_Loan as a,C_Patron as b,C_PatronOrg as c"),
        QStringLiteral(" where  b.Org=c.Org and DateRetu is null and a.ID=b.ID "),
        rankLine,
        QStringLiteral(" group by CardNo"),
        QStringLiteral(" order by Total desc"),
    };
}

QStringList LoanDistributeSummary(const ResultGrid& grid) {
    // The rows come most books first, so the first row holds the largest number.
    const int max = CellInteger(grid.cell(3, 1));
    std::map<int, int> readers; // books held -> readers holding exactly that many
    for (int r = 1; r < grid.rowCount(); ++r)
        ++readers[CellInteger(grid.cell(3, r))];
    QStringList lines;
    // Worked: counts 3, 1, 1 give max 3 and three lines, for 1 book (2 readers), 2 books (0
    // readers) and 3 books (1 reader). A number no reader holds still gets its line, with 0.
    for (int n = 1; n <= max; ++n) {
        const auto it = readers.find(n);
        const int count = it == readers.end() ? 0 : it->second;
        lines.append(QStringLiteral("借阅了 ") + QString::number(n) +
                     QStringLiteral(" 册图书的有： ") + QString::number(count) +
                     QStringLiteral(" 个读者！ "));
    }
    return lines;
}

ReportShape LoanDistributeShape() {
    ReportShape shape;
    shape.columns = 3; // designed with three; a run shows the fourth
    shape.headers = {QStringLiteral("图书证号"), QStringLiteral("姓名"), QStringLiteral("班级"),
                     QStringLiteral("当前借阅量")};
    shape.firstColumn = 0;
    shape.rankNumbers = false;
    // Readers with loans is a row count, and books out is the sum of column 3.
    shape.totals = {
        {QStringLiteral("lblTotalLoanReaders"), QStringLiteral("有借阅读者总数:"), TotalKind::Count,
         -1},
        {QStringLiteral("lblTotalLoanBooks"), QStringLiteral("被借阅图书总数:"), TotalKind::Sum, 3},
    };
    shape.autoSize = AutoSizeRule::Always;
    shape.columnKinds = {ColumnKind::Text, ColumnKind::Text, ColumnKind::Text, ColumnKind::Integer};
    shape.summary = LoanDistributeSummary;
    return shape;
}

ReportJob LoanDistributeJob(const QString& rankLine, const QString& filters) {
    return {QStringList(), LoanDistributeStatement(rankLine), filters};
}

namespace {
ReportJob jobFromOptions(const ReportOptions& o) {
    return LoanDistributeJob(RankOptionFilterLine(o), RankOptionWords(o));
}
} // namespace

ReportEntry LoanDistributeEntry() {
    return {QStringLiteral("loan-distribute"),
            QStringLiteral("借阅数量分布(未还图书)"),
            QStringLiteral("readers with books out now, and how many hold 1, 2, 3 … books"),
            {RankOption()},
            LoanDistributeShape,
            jobFromOptions};
}
