/*
 * Writes the statistics pack, one workbook with a sheet per catalogue report, and holds the pack
 * command that starts it. PackSheets lists each sheet's name, report, options and range.
 * PackSheetOptions fills each report's from and to options from a PackPeriod, taking the trend
 * range for the trend sheet. WriteStatisticsPack runs every sheet's report in list order on one
 * database session, streaming rows where it can, and keeps each sheet's title, period and totals.
 * From those it builds the contents sheet, which was added first and is written last. CmdPack
 * turns dates or a year into a PackPeriod and reports progress on standard error.
 */
#include "reports/PackCommand.h"

#include "core/Cli.h"
#include "core/Clock.h"
#include "core/Errors.h"
#include "db/ADOHelper.h"
#include "db/DbCommands.h"
#include "db/DbSession.h"
#include "report/CliOutput.h"
#include "report/ReportDocument.h"
#include "report/ReportRun.h"
#include "report/ResultGrid.h"
#include "report/Workbook.h"
#include "reports/LoanTrend.h"
#include "reports/ReportCatalogue.h"

#include <QElapsedTimer>
#include <algorithm>
#include <memory>

namespace {

// Sheet names hold Chinese, so they are read as UTF-8; report names, option keys and option values
// are read as Latin-1. The range defaults to the period.
PackSheet sheet(const char* name, const char* report,
                std::initializer_list<std::pair<const char*, const char*>> options = {},
                PackRange range = PackRange::Period) {
    PackSheet s{QString::fromUtf8(name), QString::fromLatin1(report), {}, range};
    for (const auto& [key, value] : options)
        s.options.insert(QString::fromLatin1(key), QString::fromLatin1(value));
    return s;
}

// The same yyyy-MM-dd form that CmdPack parses.
QString dateText(const QDate& date) {
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// The static vector is built on the first call; its order is the order of the sheets in the
// workbook and of the progress steps.
const std::vector<PackSheet>& PackSheets() {
    // The sheets over the period are set beside the same period a year earlier.
    static const std::vector<PackSheet> sheets = {
        sheet("部门-借书", "loan-department", {{"event", "loan"}, {"compare", "year"}}),
        sheet("部门-还书", "loan-department", {{"event", "return"}, {"compare", "year"}}),
        sheet("部门-未还", "loan-department", {{"event", "out"}}),
        sheet("图书分类", "loan-book-class", {{"compare", "year"}}),
        sheet("借书-按月份", "loan-date",
              {{"event", "loan"}, {"group", "month"}, {"compare", "year"}}),
        sheet("借书-按星期", "loan-date",
              {{"event", "loan"}, {"group", "weekday"}, {"compare", "year"}}),
        sheet("借书-按小时", "loan-date",
              {{"event", "loan"}, {"group", "hour"}, {"compare", "year"}}),
        sheet("还书-按月份", "loan-date",
              {{"event", "return"}, {"group", "month"}, {"compare", "year"}}),
        sheet("还书-按星期", "loan-date",
              {{"event", "return"}, {"group", "weekday"}, {"compare", "year"}}),
        sheet("还书-按小时", "loan-date",
              {{"event", "return"}, {"group", "hour"}, {"compare", "year"}}),
        sheet("月度趋势", "loan-trend", {}, PackRange::Trend),
        sheet("站点-借书", "loan-station", {{"event", "loan"}, {"compare", "year"}}),
        sheet("站点-还书", "loan-station", {{"event", "return"}, {"compare", "year"}}),
        sheet("借阅量分布", "loan-distribute"),
        sheet("全部读者", "all-readers"),
        sheet("有借阅的读者", "now-loan"),
        sheet("从未借阅的读者", "never-loan"),
        sheet("读者借阅排行", "top-readers", {{"compare", "year"}}),
        sheet("图书借阅排行", "top-books", {{"compare", "year"}}),
        sheet("欠款读者", "balance", {{"all", ""}}),
        sheet("馆藏", "collection", {{"per-copy", ""}}),
    };
    return sheets;
}

PackPeriod MonthlyPackPeriod(const QDate& from, const QDate& to) {
    // The trend start depends on the period's length. For March alone, TrendStart(to, 12) is 1
    // April of the year before; from is later than that, so the trend covers 24 months. A period
    // of twelve or more whole months keeps from as the trend start.
    return {from, to, from > TrendStart(to, 12) ? TrendStart(to) : from};
}

PackPeriod AnnualPackPeriod(int year) {
    const QDate today = CurrentDate();
    const QDate first(year, 1, 1);
    const QDate last(year, 12, 31);
    // A past year ends on 31 December. In the current year the end is today, unless today is
    // already 31 December. The trend starts with the year.
    return {first, today.year() == year && today < last ? today : last, first};
}

DateRange PackSheetRange(const PackSheet& sheet, const PackPeriod& period) {
    if (sheet.range == PackRange::Trend)
        return {period.trendFrom, period.to};
    return {period.from, period.to};
}

ReportOptions PackSheetOptions(const PackSheet& sheet, const ReportEntry& entry,
                               const PackPeriod& period) {
    QHash<QString, QString> given = sheet.options;
    const DateRange range = PackSheetRange(sheet, period);
    // Only options the entry declares receive dates, so a report without from and to gets none.
    // The sheet's own options are kept except from and to, which are overwritten.
    for (const ReportOption& o : entry.options) {
        if (o.name == QLatin1String("from"))
            given.insert(o.name, dateText(range.from));
        else if (o.name == QLatin1String("to"))
            given.insert(o.name, dateText(range.to));
    }
    return ReportOptions(&entry.options, given);
}

QStringList PackSheetStatements(const PackSheet& sheet, const PackPeriod& period) {
    const ReportEntry* entry = FindReport(sheet.report);
    // An unknown report name gives no statements.
    if (!entry)
        return {};
    const ReportOptions options = PackSheetOptions(sheet, *entry, period);
    return EntryStatements(*entry, options, options.compareWith());
}

QDate PackDefaultStart() {
    const QDate today = CurrentDate();
    // The first of this month moved back one month is the first day of last month; in January that
    // falls in December of the year before.
    return QDate(today.year(), today.month(), 1).addMonths(-1);
}

QDate PackDefaultEnd() {
    const QDate today = CurrentDate();
    // The first of this month minus one day is the last day of last month.
    return QDate(today.year(), today.month(), 1).addDays(-1);
}

QString PackStepText(int index, int count) {
    const std::vector<PackSheet>& sheets = PackSheets();
    // An index outside the sheets, as for the final step, gives the text for writing the workbook.
    if (index < 0 || index >= static_cast<int>(sheets.size()))
        return QStringLiteral("正在写入工作簿…");
    const PackSheet& s = sheets[static_cast<size_t>(index)];
    const ReportEntry* entry = FindReport(s.report);
    return QStringLiteral("正在统计 %1/%2：%3（%4）")
        .arg(index + 1)
        .arg(count)
        .arg(entry ? entry->title : s.sheetName, s.sheetName);
}

void WriteStatisticsPack(const QDate& from, const QDate& to, const QString& path,
                         const PackProgress& progress, QueryControl* control) {
    // Monthly form: MonthlyPackPeriod chooses the trend range from the two dates.
    WriteStatisticsPack(MonthlyPackPeriod(from, to), path, progress, control);
}

void WriteStatisticsPack(const PackPeriod& period, const QString& path,
                         const PackProgress& progress, QueryControl* control) {
    const QDate& from = period.from;
    const QDate& to = period.to;
    const std::vector<PackSheet>& sheets = PackSheets();
    const int count = static_cast<int>(sheets.size());
    // Each sheet is written as its report runs, its rows as they come where the sheet has no
    // chart; only the contents wait for the end, on the first sheet.
    ReportWorkbook workbook(path, true);
    // Added before any report sheet so that it is the first sheet, although its cells are known
    // only after the loop.
    const int contentsSheet = workbook.addSheet(QStringLiteral("目录"));
    QList<ReportDocument> documents; // the contents' lines: no grids kept
    QElapsedTimer timer;
    qint64 ms = 0;
    // Every sheet's statement on one connection, logged out when the pack is done or fails.
    DbSession session(GetConnectionString(SybaseKind()));
    for (int i = 0; i < count; ++i) {
        const PackSheet& s = sheets[static_cast<size_t>(i)];
        const ReportEntry* entry = FindReport(s.report);
        if (!entry)
            continue; // every sheet names a report of the catalogue (tested)
        // The callback gets the previous sheet's time in milliseconds, 0 for the first, before
        // this sheet starts.
        if (progress)
            progress(i, count, s.sheetName, ms);
        timer.start();
        const ReportOptions options = PackSheetOptions(s, *entry, period);
        const CompareWith with = options.compareWith();
        const ReportJob job = entry->job(options);
        ReportRun run(entry->shape());
        run.prepare();
        // The lambda reads run each time it is called, so each document reflects the run as it
        // stands at that moment.
        auto document = [&run, entry, &s] {
            ReportDocument doc = DocumentOfRun(run, entry->title);
            doc.sheetName = s.sheetName;
            return doc;
        };
        const int sheet = workbook.addSheet(s.sheetName);
        // Rows are streamed only when the sheet makes no comparison and StreamsReportOutput
        // agrees. Otherwise the whole report runs first and the sheet is written afterwards.
        if (with == CompareWith::None && StreamsReportOutput(run, job, OutputFormat::Xlsx)) {
            run.stream(job, workbook.stream(sheet, document), control, &session);
            workbook.endStream(document());
        } else {
            RunReportEntry(run, *entry, options, with, control, &session);
            workbook.write(sheet, document());
        }
        ReportDocument line = document();
        // The contents use only the title, sheet name, period and totals of each document.
        line.grid = nullptr;
        documents.append(line);
        // This sheet's time, passed on with the next progress call.
        ms = timer.elapsed();
    }

    // "目录": one line per sheet with its report, period and totals, each total's caption and
    // number in cells of their own, so that the numbers can be summed.
    const int sheetCount = static_cast<int>(documents.size());
    // At least one caption and total pair of columns, even when no sheet has a total.
    int totalCount = 1;
    for (const ReportDocument& d : documents)
        totalCount = std::max(totalCount, static_cast<int>(d.totals.size()));
    QStringList headers = {QStringLiteral("序号"), QStringLiteral("工作表"), QStringLiteral("报表"),
                           QStringLiteral("统计期间")};
    std::vector<ColumnKind> kinds = {ColumnKind::Integer, ColumnKind::Text, ColumnKind::Text,
                                     ColumnKind::Text};
    // Worked: if at most two totals appear on any sheet, there are 4 + 2 × 2 = 8 columns, and a
    // sheet with one total fills only six of them.
    for (int t = 0; t < totalCount; ++t) {
        headers << QStringLiteral("总计项") << QStringLiteral("总计");
        kinds.insert(kinds.end(), {ColumnKind::Text, ColumnKind::Total});
    }
    // Sized for the header row plus one row per sheet.
    ResultGrid contents(static_cast<int>(headers.size()), sheetCount + 1);
    contents.setName(QStringLiteral("目录"));
    contents.setRowCells(0, 0, headers.constData(), static_cast<int>(headers.size()));
    for (int i = 0; i < sheetCount; ++i) {
        const ReportDocument& d = documents[i];
        QStringList row = {QString::number(i + 1), d.sheetName, d.title, d.period};
        for (const ReportTotal& t : d.totals)
            row << t.caption << t.text;
        contents.setRowCells(i + 1, 0, row.constData(), static_cast<int>(row.size()));
    }
    ReportDocument first;
    first.grid = &contents;
    first.sheetName = contents.name();
    first.title = QStringLiteral("统计报表包");
    first.period = PeriodText(from, to);
    first.kinds = kinds;
    first.notes = {QStringLiteral("制表时间: ") +
                   CurrentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
    // What the sheets over the period are compared with.
    const DateRange earlier = ComparedRange(from, to, CompareWith::YearBefore);
    first.notes.append(QStringLiteral("对比期: ") + CompareWithWords(CompareWith::YearBefore) +
                       QLatin1Char(' ') + PeriodText(earlier.from, earlier.to));

    // No statement runs after the loop, so the session is closed before the workbook is written
    // out.
    session.close();
    // The final call passes index equal to count, which CmdPack prints as the writing step; it
    // also carries the last sheet's time.
    if (progress)
        progress(count, count, QStringLiteral("目录"), ms);
    workbook.write(contentsSheet, first);
    workbook.finish();
}

int CmdPack(const QStringList& args) {
    CliCommand cmd(
        QStringLiteral(
            "tambrix-stats pack [--from DATE] [--to DATE | --year YEAR] --output FILE.xlsx"),
        QStringLiteral("the statistics pack: one workbook with a sheet per report for "
                       "the period, totals and charts included, each count over the period "
                       "beside the same period a year earlier, the loans and returns per month "
                       "and the collection"));
    cmd.addOption(QStringLiteral("from"), QStringLiteral("DATE"),
                  QStringLiteral("first day, yyyy-MM-dd (default the first day of last month)"));
    cmd.addOption(QStringLiteral("to"), QStringLiteral("DATE"),
                  QStringLiteral("last day, yyyy-MM-dd (default the last day of last month)"));
    cmd.addOption(QStringLiteral("year"), QStringLiteral("YEAR"),
                  QStringLiteral("the annual pack: January to December of the year (to today in "
                                 "the current year), its trend over the same months"));
    cmd.addOption(QStringLiteral("output"), QStringLiteral("FILE"),
                  QStringLiteral("the workbook to write (.xlsx), required"));
    AddConfigOption(cmd);
    cmd.addNote(
        QStringLiteral("On a terminal, progress goes to standard error, one line per sheet; "
                       "run from cron or a timer, the command prints nothing unless it "
                       "fails."));
    // A non-negative result is an exit code to return at once.
    const int parsed = cmd.parse(args);
    if (parsed >= 0)
        return parsed;
    if (!cmd.positional().isEmpty())
        return cmd.usageError(
            QStringLiteral("unexpected argument '%1'").arg(cmd.positional().first()));
    // An unset option takes the fallback. A set option that is not yyyy-MM-dd returns false, so
    // the caller can report it.
    auto date = [&cmd](const QString& name, const QDate& fallback, QDate* out) {
        if (!cmd.isSet(name)) {
            *out = fallback;
            return true;
        }
        *out = QDate::fromString(cmd.value(name), QStringLiteral("yyyy-MM-dd"));
        return out->isValid();
    };
    QDate from, to;
    // The defaults are last month. They are computed even when --year is given, and the year
    // branch below discards them.
    if (!date(QStringLiteral("from"), PackDefaultStart(), &from))
        return cmd.usageError(QStringLiteral("--from needs a date written yyyy-MM-dd, not '%1'")
                                  .arg(cmd.value(QStringLiteral("from"))));
    if (!date(QStringLiteral("to"), PackDefaultEnd(), &to))
        return cmd.usageError(QStringLiteral("--to needs a date written yyyy-MM-dd, not '%1'")
                                  .arg(cmd.value(QStringLiteral("to"))));
    // Checked before the year branch. With --year, neither date is set and the defaults always
    // pass.
    if (to < from)
        return cmd.usageError(QStringLiteral("--to is before --from"));
    PackPeriod period = MonthlyPackPeriod(from, to);
    if (cmd.isSet(QStringLiteral("year"))) {
        if (cmd.isSet(QStringLiteral("from")) || cmd.isSet(QStringLiteral("to")))
            return cmd.usageError(QStringLiteral("--year is the whole year: it goes without "
                                                 "--from and --to"));
        bool ok = false;
        const int year = cmd.value(QStringLiteral("year")).toInt(&ok);
        // Rejects text that is not a number, years outside 1900 to 9999 and years after the
        // current one; the current year itself is allowed.
        if (!ok || year < 1900 || year > 9999 || year > CurrentDate().year())
            return cmd.usageError(
                QStringLiteral("--year needs a year up to this one, written yyyy, not '%1'")
                    .arg(cmd.value(QStringLiteral("year"))));
        period = AnnualPackPeriod(year);
    }
    const QString path = cmd.value(QStringLiteral("output"));
    // Checked after the dates, so a date error is reported before a missing output.
    if (path.isEmpty())
        return cmd.usageError(QStringLiteral("pack needs --output FILE.xlsx"));

    const bool progress = CliProgressWanted();
    QElapsedTimer total, step;
    total.start();
    WriteStatisticsPack(
        period, path, [&step, progress](int index, int count, const QString& name, qint64) {
            if (!progress)
                return;
            // The previous step's time ends its line before the next step is announced.
            if (index > 0)
                CliError(QStringLiteral("  %1 ms\n").arg(step.elapsed()));
            CliError(index < count
                         ? QStringLiteral("[%1/%2] %3 …").arg(index + 1).arg(count).arg(name)
                         : QStringLiteral("writing the workbook …"));
            step.start();
        });
    // After the last callback only the time of the writing step and the total time remain to
    // print.
    if (progress)
        CliError(QStringLiteral("  %1 ms\ndone in %2 ms: %3\n")
                     .arg(step.elapsed())
                     .arg(total.elapsed())
                     .arg(path));
    return kExitOk;
}
