#include "report/ReportDocument.h"

#include <QLocale>

ReportDocument DocumentOfRun(const ReportRun& run, const QString& caption) {
    ReportDocument doc;
    doc.grid = &run.grid();
    doc.title = run.shownTitle(caption);
    doc.period = run.shownPeriod();
    doc.kinds = run.shape().columnKinds;
    for (int i = 0; i < run.totalCount(); ++i) {
        const TotalSpec& spec = run.shape().totals[static_cast<size_t>(i)];
        doc.totals.append({spec.caption, run.totalText(i), spec.kind});
    }
    doc.notes = run.summaryLines();
    doc.chart = MakeChartData(run.grid(), doc.title, doc.period, run.shownFirstMonth());
    return doc;
}

QString PeriodCaption(const QString& period) {
    if (period.startsWith(QStringLiteral("截至")))
        return period;
    return QStringLiteral("统计期间: ") + period;
}

QString MomentText(const QDateTime& moment) {
    return QStringLiteral("截至 ") + moment.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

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
