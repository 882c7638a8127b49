/*
 * Counts titles and copies per first letter of the call number, either across every library or for
 * one, and with a loan period adds loans and loans per copy. CollectionJob queues the class
 * counts, then the count of copies without a call number when every library is counted, then the
 * loans when a period is given. collectionRows reads the results in that order to build the grid.
 * Each of the 22 main classes gets a row even without copies, and other first letters follow in
 * sorted order.
 */
#include "reports/Collection.h"

#include "core/StringHelper.h"
#include "reports/LoanBookClass.h"
#include "reports/ReportCatalogue.h"

#include <QSet>
#include <algorithm>
#include <vector>

namespace {

// A row of the class table: the call-number letter, read as Latin-1, and the class name, read as
// UTF-8.
struct MainClass {
    const char* letter;
    const char* name;
};

// The 22 main classes of the Chinese Library Classification, in their order.
const MainClass kMainClasses[] = {
    {"A", "马克思主义、列宁主义、毛泽东思想、邓小平理论"},
    {"B", "哲学、宗教"},
    {"C", "社会科学总论"},
    {"D", "政治、法律"},
    {"E", "军事"},
    {"F", "经济"},
    {"G", "文化、科学、教育、体育"},
    {"H", "语言、文字"},
    {"I", "文学"},
    {"J", "艺术"},
    {"K", "历史、地理"},
    {"N", "自然科学总论"},
    {"O", "数理科学和化学"},
    {"P", "天文学、地球科学"},
    {"Q", "生物科学"},
    {"R", "医药、卫生"},
    {"S", "农业科学"},
    {"T", "工业技术"},
    {"U", "交通运输"},
    {"V", "航空、航天"},
    {"X", "环境科学、安全科学"},
    {"Z", "综合性图书"},
};

// Text that is not a whole number, empty text included, counts as 0.
qint64 integerOf(const QString& text) {
    return text.trimmed().toLongLong();
}

// The result shown: every main class, the other first letters found, the copies without a call
// number (all libraries), and with a period the loans and loans per copy.
QueryPtr collectionRows(std::vector<QueryPtr>& results, bool allLibraries, bool withLoans) {
    // results[0] is always the class counts. results[1] is the count of copies without a call
    // number only when allLibraries is set. The loans, when asked for, are always the last result.
    const QueryResult& classes = *results.at(0);
    QHash<QString, int> rowOf;
    for (int r = 0; r < classes.recordCount(); ++r)
        rowOf.insert(classes.cell(r, 0), r);
    QHash<QString, QString> loans;
    if (withLoans) {
        const QueryResult& l = *results.back();
        for (int r = 0; r < l.recordCount(); ++r)
            loans.insert(l.cell(r, 0), l.cell(r, 1));
    }

    QStringList fields{QStringLiteral("xCategory"), QStringLiteral("ClassName"),
                       QStringLiteral("Titles"), QStringLiteral("Copies")};
    if (withLoans)
        fields << QStringLiteral("Loans") << QStringLiteral("PerCopy");
    std::vector<QString> cells;
    auto add = [&](const QString& key, const QString& name, const QString& titles,
                   const QString& copies, bool known) {
        // Each call adds one row of four cells, or six with loans, so cells stays row-major with
        // fields.size() cells per row.
        cells.insert(cells.end(), {key, name, titles, copies});
        if (!withLoans)
            return;
        if (!known) { // loans of copies without a call number fall in no class
            cells.insert(cells.end(), 2, QString());
            return;
        }
        // A class with no loans in the period shows 0. For example, 15 loans over 4 copies gives
        // "3.75".
        const QString n = loans.value(key, QStringLiteral("0"));
        cells.push_back(n);
        cells.push_back(PerCopyText(integerOf(n), integerOf(copies)));
    };
    QSet<QString> shown;
    for (const MainClass& c : kMainClasses) {
        const QString key = QString::fromLatin1(c.letter);
        const int r = rowOf.value(key, -1);
        // A main class missing from the counts still gets a row of zeros, so the 22 rows always
        // appear, in table order.
        add(key, QString::fromUtf8(c.name), r < 0 ? QStringLiteral("0") : classes.cell(r, 1),
            r < 0 ? QStringLiteral("0") : classes.cell(r, 2), true);
        shown.insert(key);
    }
    QStringList others;
    for (auto it = rowOf.cbegin(); it != rowOf.cend(); ++it)
        if (!shown.contains(it.key()))
            others.append(it.key());
    // Hash order is arbitrary; sorting keeps the extra rows in a fixed order from run to run.
    std::sort(others.begin(), others.end());
    for (const QString& key : others) {
        // A main class typed in lower case keeps its own row, named as the class it stands for.
        const QString upper = MainClassName(key.toUpper());
        // For example, "k" takes the K class name with the lower-case note. A letter not in the
        // table, or an empty key, gets the non-main-class name.
        const QString name = key != key.toUpper() && !upper.isEmpty()
                                 ? upper + QStringLiteral("（小写索取号）")
                                 : QStringLiteral("（非中图法大类）");
        // Every key in others came from rowOf, so this lookup always finds its row.
        const int r = rowOf.value(key);
        add(key, name, classes.cell(r, 1), classes.cell(r, 2), true);
    }
    if (allLibraries) {
        const QueryResult& none = *results.at(1);
        // When no row comes back, the counts show as 0 instead of reading a row that is not there.
        const bool any = none.recordCount() > 0;
        add(UncataloguedKey(), QString(), any ? none.cell(0, 0) : QStringLiteral("0"),
            any ? none.cell(0, 1) : QStringLiteral("0"), false);
    }
    return std::make_unique<QueryResult>(fields, cells);
}

} // namespace

QStringList CollectionClassStatement(const QString& library) {
    // Titles count distinct control numbers and copies count distinct barcodes, per first
    // character of the call number. The library is quoted through SqlLiteralText; an empty library
    // leaves an empty line, so every library is counted.
    return {
        QStringLiteral(" select substring(c.CallNo, 1, 1) as xCategory,"),
        QStringLiteral(" count(distinct c.CtrlNo) as Titles, count(distinct b.Barcode) as Copies "),
        QStringLiteral(" from B_CallNo as c, B_Barcode as b "),
        QStringLiteral(" where c.CtrlNo = b.CtrlNo "),
        library.isEmpty() ? QString()
                          : QStringLiteral(" and c.CallNoLibId = '") + SqlLiteralText(library) +
                                QStringLiteral("' "),
        QStringLiteral(" group by substring(c.CallNo, 1, 1) "),
    };
}

QStringList UncataloguedStatement() {
    // Counts copies whose control number has no call number row at all, whatever the library;
    // these copies fall in no class.
    return {
        QStringLiteral(" select count(distinct CtrlNo) as Titles, count(Barcode) as Copies "),
        QStringLiteral(" from B_Barcode "),
        QStringLiteral(" where CtrlNo not in (select CtrlNo from B_CallNo) "),
    };
}

QStringList LibraryListStatement() {
    return {
        QStringLiteral(" select distinct CallNoLibId "),
        QStringLiteral(" from B_CallNo "),
        QStringLiteral(" order by CallNoLibId "),
    };
}

QString MainClassName(const QString& letter) {
    // The match on the letter is exact, so a lower-case letter gives empty text, as does any
    // letter not in the table.
    for (const MainClass& c : kMainClasses)
        if (letter == QLatin1String(c.letter))
            return QString::fromUtf8(c.name);
    return QString();
}

QString UncataloguedKey() {
    return QStringLiteral("无索取号");
}

QHash<QString, qint64> CopiesByClass(const QueryResult& classes) {
    QHash<QString, qint64> copies;
    // Maps each first letter to its copies; a count that is not a number is read as 0.
    for (int r = 0; r < classes.recordCount(); ++r)
        copies.insert(classes.cell(r, 0), integerOf(classes.cell(r, 2)));
    return copies;
}

QString PerCopyText(qint64 loans, qint64 copies) {
    // No copies, or a negative count, gives empty text instead of dividing by zero. The result is
    // rounded to two decimals.
    if (copies <= 0)
        return QString();
    return QString::number(static_cast<double>(loans) / static_cast<double>(copies), 'f', 2);
}

ReportShape CollectionShape() {
    ReportShape shape;
    shape.columns = 4;
    shape.headers = {QStringLiteral("中图法分类"), QStringLiteral("类名"), QStringLiteral("种数"),
                     QStringLiteral("册数")};
    shape.firstColumn = 0;
    shape.rankNumbers = false;
    shape.totals = {
        {QStringLiteral("lblTotal"), QStringLiteral("种数合计:"), TotalKind::Sum, 2},
        {QStringLiteral("lblTotalCopies"), QStringLiteral("册数合计:"), TotalKind::Sum, 3}};
    shape.autoSize = AutoSizeRule::WithRecords;
    // There are six kinds for four columns: the last two, Integer and Amount, belong to the loan
    // columns that CollectionJob adds to the headers.
    shape.columnKinds = {ColumnKind::Text,    ColumnKind::Text,    ColumnKind::Integer,
                         ColumnKind::Integer, ColumnKind::Integer, ColumnKind::Amount};
    return shape;
}

ReportJob CollectionJob(const QString& library, const QDate& loansFrom, const QDate& loansTo) {
    const bool all = library.isEmpty();
    // Loans are added only when both dates are valid; a single invalid date leaves them out.
    const bool withLoans = loansFrom.isValid() && loansTo.isValid();
    ReportJob job;
    job.lines = CollectionClassStatement(library);
    // This statement is appended before the loans, so it lands at results[1], where collectionRows
    // reads it.
    if (all)
        job.moreLines.append(UncataloguedStatement());
    QStringList words;
    if (!all)
        words << QStringLiteral("馆藏地 ") + library;
    if (withLoans) {
        // The headers are set only with loans, grown from the shape's four to six to match the six
        // cells of each row.
        job.headers = CollectionShape().headers;
        job.headers << QStringLiteral("借阅") << QStringLiteral("册均借阅");
        job.moreLines.append(LoanBookClassStatement(loansFrom, loansTo));
        job.from = loansFrom;
        job.to = loansTo;
        words << QStringLiteral("含借阅");
    }
    job.choices = JoinWords(words);
    // all and withLoans are captured by value, so the completion builds the same rows the queued
    // statements were chosen for.
    job.complete = [all, withLoans](std::vector<QueryPtr>& results) {
        return collectionRows(results, all, withLoans);
    };
    return job;
}

namespace {
// The loans are every library's: per copy needs the copies of every library.
QString checkOptions(const ReportOptions& o) {
    if (o.isSet(QStringLiteral("per-copy")) && o.isSet(QStringLiteral("library")))
        return QStringLiteral("--per-copy sets every library's loans beside the copies: it goes "
                              "without --library");
    return QString();
}

ReportJob jobFromOptions(const ReportOptions& o) {
    const QString library = o.value(QStringLiteral("library"));
    // Without --per-copy, only the library is passed, and the dates are left to CollectionJob's
    // defaults.
    if (!o.isSet(QStringLiteral("per-copy")))
        return CollectionJob(library);
    return CollectionJob(library, o.date(QStringLiteral("from")), o.date(QStringLiteral("to")));
}
} // namespace

ReportEntry CollectionEntry() {
    ReportOption library;
    library.name = QStringLiteral("library");
    library.valueName = QStringLiteral("CODE");
    library.help = QStringLiteral("only the call numbers of this library (its CallNoLibId; "
                                  "default every library, with the copies without a call number)");
    library.kind = OptionKind::Code;
    ReportOption perCopy;
    perCopy.name = QStringLiteral("per-copy");
    perCopy.help = QStringLiteral("beside the copies the loans of --from … --to per class and "
                                  "loans per copy (册均借阅)");
    perCopy.kind = OptionKind::Flag;
    return {QStringLiteral("collection"),
            QStringLiteral("馆藏图书统计"),
            QStringLiteral("titles and copies per main class of the call number"),
            {library, perCopy, FromOption(), ToOption()},
            CollectionShape,
            jobFromOptions,
            checkOptions};
}
