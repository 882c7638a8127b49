/*
 * Builds the report that counts registered readers per department, narrowed by reader type, grade
 * and card status, and its command-line entry. The window and the command line both end in
 * AllReadersJob. That job joins the lines from AllReadersStatement with the choices in words. On
 * the command line, the values reach it through jobFromOptions, with checkGrade and checkStatus as
 * the checks of the grade and status options. Both paths give the status the same choice-list
 * index, so they build the same filter lines.
 */
#include "reports/AllReaders.h"

#include "core/Clock.h"
#include "core/StringHelper.h"
#include "report/CardNoStatus.h"
#include "reports/ReportCatalogue.h"

namespace {
constexpr int kFirstGrade = 2005;
constexpr int kLastTwoDigitGrade = 2008; // card numbers of 9 characters up to this year
} // namespace

// The first item, 全部, stands for every grade, so an index above 0 is always a year. A currentYear
// before 2005 leaves only that first item.
QStringList AllReadersGradeItems(int currentYear) {
    QStringList items{QStringLiteral("全部")};
    for (int year = kFirstGrade; year <= currentYear; ++year)
        items.append(QString::number(year));
    return items;
}

// Text that is not a number gives 0 from toInt and comes back unchanged. For example, "2006" gives
// "06", while "2010" stays "2010".
QString GradePrefix(const QString& year) {
    const int y = year.toInt();
    if (y >= kFirstGrade && y <= kLastTwoDigitGrade)
        return year.right(2);
    return year;
}

QString GradeFilterLine(const QString& year) {
    // For "2006" the pattern is '06' followed by seven underscores, which matches only
    // nine-character card numbers. For "2010" it matches eleven characters.
    return QStringLiteral(" and p.CardNo like '") + GradePrefix(year) + QStringLiteral("_______'");
}

QStringList AllReadersStatement(const QString& rankLine, const QString& grade,
                                const QString& statusLine) {
    // Organisations that share a display name fold into one row that keeps the smallest Org, and
    // "order by 1" sorts the rows by that Org.
    QStringList lines{
        QStringLiteral(" select min(po.Org) as Org, po.DispName, count(p.CardNo) as minTotal "),
        QStringLiteral(" from C_Patron p, C_PatronOrg po "),
        QStringLiteral(" where p.Org = po.Org  "),
        rankLine,
    };
    if (!grade.isEmpty())
        lines.append(GradeFilterLine(grade));
    lines << statusLine << QStringLiteral(" group by po.DispName ")
          << QStringLiteral(" order by 1 ");
    return lines;
}

ReportShape AllReadersShape() {
    ReportShape shape;
    shape.columns = 3;
    shape.headers = {QStringLiteral("部门号"), QStringLiteral("院系"), QStringLiteral("读者人数")};
    shape.firstColumn = 0;
    shape.rankNumbers = false;
    shape.totals = {{QStringLiteral("lblTotal"), QStringLiteral("总计:"), TotalKind::Sum, 2}};
    shape.autoSize = AutoSizeRule::WithRecords;
    shape.columnKinds = {ColumnKind::Text, ColumnKind::Text, ColumnKind::Integer};
    return shape;
}

ReportJob AllReadersJob(const QString& rankLine, const QString& grade, const QString& statusLine,
                        const QString& rankWords, const QString& statusWords) {
    // The grade is named in words here, beside the rank and status words the caller gives.
    const QString gradeWords = grade.isEmpty() ? QString() : QStringLiteral("年级 ") + grade;
    return {QStringList(), AllReadersStatement(rankLine, grade, statusLine),
            JoinWords({rankWords, gradeWords, statusWords})};
}

QString StatusItemOfCode(const QString& code) {
    const QStringList items = StatusChoiceItems();
    // Item 0 is skipped. Every other item is matched on its trimmed text before '#', so " 96#…"
    // answers to "96".
    for (int i = 1; i < items.size(); ++i)
        if (TextBefore(items[i], QStringLiteral("#")).trimmed() == code)
            return items[i];
    return QString();
}

namespace {
QString checkGrade(const QString& value) {
    const QStringList items = AllReadersGradeItems(CurrentDate().year());
    // Only a listed year passes: indexOf gives 0 for the 全部 item and -1 for text not in the list.
    // Because the list is built from today's date, the accepted range grows with the year.
    if (items.indexOf(value) > 0)
        return QString();
    if (items.size() < 2)
        return QStringLiteral("no grade before %1 to choose from").arg(kFirstGrade);
    // The message names the first and last year on offer, read from the same list the check uses.
    return QStringLiteral("a year from %1 to %2, not '%3'").arg(items[1], items.last(), value);
}

QString checkStatus(const QString& value) {
    if (!StatusItemOfCode(value).isEmpty())
        return QString();
    QStringList codes;
    const QStringList items = StatusChoiceItems();
    // The codes are read the same way StatusItemOfCode reads them, so the message lists exactly
    // the accepted codes.
    for (int i = 1; i < items.size(); ++i)
        codes.append(TextBefore(items[i], QStringLiteral("#")).trimmed());
    return QStringLiteral("one of the status codes %1, not '%2'")
        .arg(codes.join(QStringLiteral(", ")), value);
}

ReportJob jobFromOptions(const ReportOptions& o) {
    QString statusLine, statusWords;
    if (o.isSet(QStringLiteral("status"))) {
        const QString item = StatusItemOfCode(o.value(QStringLiteral("status")));
        // This is the item's place in the status choice list, the same index the window's combo
        // gives. StatusFilterLine and StatusWords therefore build the same line and words as in
        // the window. Without the option both stay empty, and no status is filtered.
        const int index = static_cast<int>(StatusChoiceItems().indexOf(item));
        statusLine = StatusFilterLine(index, item);
        statusWords = StatusWords(index, item);
    }
    return AllReadersJob(RankOptionFilterLine(o), o.value(QStringLiteral("grade")), statusLine,
                         RankOptionWords(o), statusWords);
}
} // namespace

ReportEntry AllReadersEntry() {
    ReportOption grade;
    grade.name = QStringLiteral("grade");
    grade.valueName = QStringLiteral("YEAR");
    grade.help = QStringLiteral("only card numbers of this enrolment year, 2005 up to this year "
                                "(default all)");
    grade.kind = OptionKind::Text;
    grade.check = checkGrade;
    ReportOption status;
    status.name = QStringLiteral("status");
    status.valueName = QStringLiteral("CODE");
    status.help = QStringLiteral("only cards with this status code, e.g. 0, 8 or 96 (default all)");
    status.kind = OptionKind::Text;
    status.check = checkStatus;
    return {QStringLiteral("all-readers"),
            QStringLiteral("全部读者人数统计"),
            QStringLiteral("registered readers per department"),
            {RankOption(), grade, status},
            AllReadersShape,
            jobFromOptions};
}
