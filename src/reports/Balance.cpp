/*
 * Builds the balance report: one reader by exact card number, or every reader whose balance is
 * below 0, each with name, department, class, balance and status. balanceJob pairs the statement
 * that writes the status labels on the server with one that returns only the status code; for the
 * code statement, StatusLabelOfCode labels field 5. The command line picks one of the two jobs
 * through checkOptions and jobFromOptions.
 */
#include "reports/Balance.h"

#include "core/StringHelper.h"
#include "report/CardNoStatus.h"
#include "reports/ReportCatalogue.h"

QString CardNoFilterLine(const QString& keyword) {
    // The keyword is trimmed here, so a caller may pass the text exactly as typed.
    return QStringLiteral(" and CardNo ='") + SqlLiteralText(keyword.trimmed()) +
           QStringLiteral("'");
}

QString ArrearsFilterLine() {
    return QStringLiteral(" and p.pBalance < 0 ");
}

QStringList BalanceStatement(const QString& filterLine) {
    return {
        QStringLiteral(" select CardNo, PName, DispName, Addr, pBalance,  Status = "),
        StatusCaseExpression(),
        QStringLiteral(" from C_Patron p, C_PatronOrg po "),
        QStringLiteral(" where  p.Org = po.Org "),
        filterLine,
        QStringLiteral(" order by pBalance asc "),
    };
}

QStringList BalanceCodeStatement(const QString& filterLine) {
    QStringList lines = BalanceStatement(filterLine);
    lines[1] = QStringLiteral(" Status ");
    return lines;
}

ReportShape BalanceShape() {
    ReportShape shape;
    shape.columns = 6;
    shape.headers = {QStringLiteral("图书证号"), QStringLiteral("姓名"), QStringLiteral("院系"),
                     QStringLiteral("班级"),     QStringLiteral("余额"), QStringLiteral("状态")};
    shape.firstColumn = 0;
    shape.rankNumbers = false;
    // A balance that is not a number is left out of the money total and named in an error
    // message, so that the count and the money total always describe the same rows.
    shape.totals = {
        {QStringLiteral("lblTotal"), QStringLiteral("总计:"), TotalKind::Count, -1},
        {QStringLiteral("lblTotalMoney"), QStringLiteral("欠款总额:"), TotalKind::AmountOfNumbers,
         4},
    };
    // The columns are sized along with the records.
    shape.autoSize = AutoSizeRule::WithRecords;
    shape.columnKinds = {ColumnKind::Text, ColumnKind::Text,   ColumnKind::Text,
                         ColumnKind::Text, ColumnKind::Amount, ColumnKind::Text};
    return shape;
}

namespace {
// The status column is field 5; where the server cannot carry the labels, the codes come and
// are labelled here.
ReportJob balanceJob(const QString& filterLine) {
    ReportJob job{QStringList(), BalanceStatement(filterLine)};
    // Field 5 is the status column of the code statement; StatusLabelOfCode turns each code in it
    // into its label.
    job.labelled = {BalanceCodeStatement(filterLine), 5, StatusLabelOfCode};
    return job;
}
} // namespace

ReportJob BalanceSearchJob(const QString& keyword) {
    return balanceJob(CardNoFilterLine(keyword));
}

ReportJob BalanceAllJob() {
    return balanceJob(ArrearsFilterLine());
}

namespace {
QString checkOptions(const ReportOptions& o) {
    const bool card = o.isSet(QStringLiteral("card"));
    const bool all = o.isSet(QStringLiteral("all"));
    // Equal flags refuse both the case with both options and the case with neither, so exactly one
    // must be given.
    if (card == all)
        return QStringLiteral("give either --card CARDNO or --all");
    return QString();
}

ReportJob jobFromOptions(const ReportOptions& o) {
    if (o.isSet(QStringLiteral("all")))
        return BalanceAllJob();
    // Without --all, the card value is searched as given; CardNoFilterLine trims it.
    return BalanceSearchJob(o.value(QStringLiteral("card")));
}
} // namespace

ReportEntry BalanceEntry() {
    ReportOption card;
    card.name = QStringLiteral("card");
    card.valueName = QStringLiteral("CARDNO");
    card.help = QStringLiteral("the reader with exactly this card number, whatever the balance");
    card.kind = OptionKind::Text;
    ReportOption all;
    all.name = QStringLiteral("all");
    all.help = QStringLiteral("every reader whose balance is below 0, largest debt first");
    all.kind = OptionKind::Flag;
    return {QStringLiteral("balance"),
            QStringLiteral("欠款查询"),
            QStringLiteral("balances: one reader by card number, or all readers in arrears"),
            {card, all},
            BalanceShape,
            jobFromOptions,
            checkOptions};
}
