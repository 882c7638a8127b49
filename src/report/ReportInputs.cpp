// The inputs the report windows share: dates as the statements write them, the default
// range, the reader-type choice and the words titles use for the choices.

#include "core/Clock.h"
#include "core/Reporter.h"
#include "core/StringHelper.h"
#include "db/QueryResult.h"
#include "report/ReportRun.h"
#include "report/SGridHelper.h"

// ISO date text, e.g. 2024-03-31; both day bounds below build on it.
QString StatementDate(const QDate& date) {
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// With EndOfDayText this makes a range that covers whole days: 2024-03-01 00:00:00 to 2024-03-31
// 23:59:59.
QString StartOfDayText(const QDate& date) {
    return StatementDate(date) + QStringLiteral(" 00:00:00");
}

QString EndOfDayText(const QDate& date) {
    return StatementDate(date) + QStringLiteral(" 23:59:59");
}

QDate DefaultRangeStart() {
    return DefaultStartDate(CurrentDate());
}

QDate DefaultRangeEnd() {
    return CurrentDate();
}

QStringList RankStatementLines() {
    return {QStringLiteral(" select Rank, DispName "), QStringLiteral(" from C_PatronRank ")};
}

QString AllRanksItem() {
    return QStringLiteral("全部");
}

// The query's exception is captured rather than thrown, so InitRankFrom treats a failed open and a
// failed read the same way; result stays null when the open failed.
void InitRank(ChoiceList& list) {
    QueryPtr result;
    std::exception_ptr error;
    try {
        result = OpenQuery(SybaseKind(), JoinStatementLines(RankStatementLines()));
    } catch (...) {
        error = std::current_exception();
    }
    InitRankFrom(list, result.get(), error);
}

void InitRankFrom(ChoiceList& list, QueryResult* result, const std::exception_ptr& error) {
    // As FillComboFromQuery: "Rank#DispName" per row; an error keeps the list as it was.
    try {
        // Only ETambrixError is caught below; any other exception leaves this function before the
        // all-readers item is appended.
        if (error)
            std::rethrow_exception(error);
        QStringList items;
        for (result->first(); !result->eof(); result->next())
            items.append(result->value(QStringLiteral("Rank")) + QStringLiteral("#") +
                         result->value(QStringLiteral("DispName")));
        // Items are assigned only after every row was read, so a failure halfway keeps the old
        // items.
        list.items = items;
    } catch (const ETambrixError& e) {
        ReportCaughtError(e);
    }
    // The all-readers item is always last and selected; GetRankMethod and GetRankWords treat the
    // last index as no filter.
    list.items.append(AllRanksItem());
    list.current = list.items.size() - 1;
}

QString GetRankMethod(const ChoiceList& list) {
    if (list.current < 0 || list.current >= list.items.size() - 1)
        return QString();
    return RankFilterLine(TextBefore(list.items[list.current], QStringLiteral("#")));
}

// The digit test runs on the trimmed text: "12" gives " and Rank = 12", and "A1" gives " and Rank
// = 'A1'", escaped through SqlLiteralText.
QString RankFilterLine(const QString& code) {
    const QString trimmed = code.trimmed();
    bool digits = !trimmed.isEmpty();
    for (QChar ch : trimmed)
        digits = digits && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
    if (digits)
        return QStringLiteral(" and Rank = ") + code;
    return QStringLiteral(" and Rank = '") + SqlLiteralText(code) + QLatin1Char('\'');
}

// "3#教师" gives "读者类型 教师"; only the first '#' splits, and text without '#' is used whole.
QString RankWords(const QString& itemOrCode) {
    const QString name = itemOrCode.contains(QLatin1Char('#'))
                             ? itemOrCode.section(QLatin1Char('#'), 1, -1).trimmed()
                             : itemOrCode.trimmed();
    return QStringLiteral("读者类型 ") + name;
}

QString GetRankWords(const ChoiceList& list) {
    if (list.current < 0 || list.current >= list.items.size() - 1)
        return QString();
    return RankWords(list.items[list.current]);
}

// Empty words are dropped so no double spaces appear: {"a", "", "b"} gives "a b".
QString JoinWords(const QStringList& words) {
    QStringList kept;
    for (const QString& w : words)
        if (!w.isEmpty())
            kept.append(w);
    return kept.join(QLatin1Char(' '));
}

// A code is 1 to 32 ASCII letters or digits.
bool IsRankCode(const QString& code) {
    if (code.isEmpty() || code.size() > 32)
        return false;
    for (QChar ch : code) {
        const bool ascii = ch.unicode() < 128;
        if (!ascii || !ch.isLetterOrNumber())
            return false;
    }
    return true;
}
