/*
 * Builds a ReportDocument from a ReportRun, and formats the texts around it: the period caption, a
 * moment stamp, and the totals and note of a compared period. It also reads a number back from a
 * total's text.
 */
#include "report/ReportDocument.h"

#include <QLocale>

ReportDocument DocumentOfRun(const ReportRun& run, const QString& caption) {
    ReportDocument doc;
    // The document keeps a pointer to the run's grid, so the run must outlive the document.
    doc.grid = &run.grid();
    doc.title = run.shownTitle(caption);
    doc.period = run.shownPeriod();
    doc.kinds = run.shownColumnKinds();
    for (int i = 0; i < run.totalCount(); ++i) {
        const TotalSpec& spec = run.shape().totals[static_cast<size_t>(i)];
        doc.totals.append({spec.caption, run.totalText(i), spec.kind});
    }
    // Compared totals follow the shape's own totals; the list is empty when the comparison is not
    // shown.
    doc.totals.append(ComparedTotalItems(run.shownCompared()));
    doc.notes = run.summaryLines();
    const QString compared = ComparedPeriodNote(run.shownCompared());
    if (!compared.isEmpty())
        doc.notes.append(compared);
    doc.chart = MakeChartData(run.grid(), doc.title, doc.period, run.shownFirstMonth());
    return doc;
}

QList<ReportTotal> ComparedTotalItems(const ComparedTotals& totals) {
    if (!totals.shown())
        return {};
    return {
        {QStringLiteral("对比期总计:"), QString::number(totals.before), TotalKind::Sum},
        {QStringLiteral("增减:"), ChangeText(totals.now, totals.before), TotalKind::Sum},
        {QStringLiteral("增减%:"), ChangePercentText(totals.now, totals.before), TotalKind::Sum}};
}

QString ComparedPeriodNote(const ComparedTotals& totals) {
    if (!totals.shown())
        return QString();
    return QStringLiteral("对比期: ") + CompareWithWords(totals.with) + QLatin1Char(' ') +
           PeriodText(totals.earlier.from, totals.earlier.to);
}

QString PeriodCaption(const QString& period) {
    // A period that already starts with the prefix MomentText writes is not prefixed again.
    if (period.startsWith(QStringLiteral("截至")))
        return period;
    return QStringLiteral("统计期间: ") + period;
}

QString MomentText(const QDateTime& moment) {
    return QStringLiteral("截至 ") + moment.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Tries the system locale first, then falls back to removing commas and parsing in the C locale;
// for example, "1,234.5" under a locale that groups digits differently still gives 1234.5.
bool TotalValue(const QString& text, double* value) {
    bool ok = false;
    const QLocale system;
    *value = system.toDouble(text, &ok);
    if (ok)
        return true;
    QString plain = text.trimmed();
    plain.remove(QLatin1Char(','));
    *value = plain.toDouble(&ok);
    return ok;
}
