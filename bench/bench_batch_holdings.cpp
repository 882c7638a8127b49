// The holdings check of 10,000 ISBNs on the medium demo database, run as the window and the
// command line run it (BatchLookup::runLookups, one connection for the run), and where its time
// goes: the statements on that connection, and the grid with the pending events and the worker
// between rows; beside it, what a connection per row (open, a trivial statement, close) costs.
//
//   bench_batch_holdings [keys]
//
// The keys: a third stored ISBNs written without hyphens (the usual list), a third with their
// hyphens, a third ISBNs the library does not hold.

#include "batch/BatchLookup.h"
#include "core/StringHelper.h"
#include "db/ADOHelper.h"
#include "db/DbSession.h"
#include "db/DemoDatabase.h"
#include "workbook/WorkbookReader.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {
double msSince(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e6;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int keys = argc > 1 ? std::atoi(argv[1]) : 10000;

    QTemporaryDir dir;
    const QString db = QDir(dir.path()).absoluteFilePath(QStringLiteral("demo.sqlite"));
    const QString ini = QDir(dir.path()).absoluteFilePath(QStringLiteral("config.ini"));
    QElapsedTimer t;
    t.start();
    const DemoCounts counts = WriteDemoDatabase(db, DemoScale::Medium, 1, QDate(2026, 6, 15));
    std::printf("medium demo database: %lld records, written in %.0f ms\n",
                static_cast<long long>(counts.records), msSince(t));
    ConnectionSettings s;
    s.dataSource = QStringLiteral("sqlite:") + db;
    s.database = s.userId = s.password = QStringLiteral("demo");
    SaveSybaseSettings(ini, s);
    SetConfigFilePath(ini);
    const QString conn = GetConnectionString(SybaseKind());

    // The keys.
    QueryPtr stored =
        OpenQueryOn(conn, QStringLiteral("select F01x from B_Brief where F01x <> ''"));
    SheetCells sheet;
    sheet.setCell(1, 1, QStringLiteral("ISBN"));
    for (int i = 0; i < keys; ++i) {
        QString key;
        const int row = i % std::max(1, stored->recordCount());
        switch (i % 3) {
        case 0:
            key = stored->cell(row, 0);
            key.remove(QLatin1Char('-'));
            break;
        case 1:
            key = stored->cell(row, 0);
            break;
        default:
            key = QStringLiteral("979%1").arg(i, 10, 10, QLatin1Char('0'));
        }
        sheet.setCell(i + 2, 1, key);
    }
    sheet.finish();

    // The run, as the window runs it.
    BatchLookup job(BatchKind::Holdings);
    job.FormShow();
    job.importSheet(sheet);
    t.start();
    job.runLookups();
    const double runMs = msSince(t);
    std::printf("run: %d keys in %.0f ms = %.0f rows/s (held %s, not held %s)\n", keys, runMs,
                keys / (runMs / 1000), qPrintable(job.yesText()), qPrintable(job.noText()));

    // Where the time goes, on the same keys: the statements on one connection, as the run sends
    // them, and what a connection of its own per row (as every row had before) would add.
    double connMs = 0, noHyphenMs = 0, hyphenMs = 0;
    int noHyphen = 0, hyphen = 0;
    {
        DbSession session(conn);
        for (int r = 1; r < job.grid().rowCount(); ++r) {
            const QString key = job.grid().cell(2, r);
            const QString statement = JoinStatementLines(BatchLookup::HoldingsStatementLines(key));
            t.start();
            session.query(statement);
            if (key.contains(QLatin1Char('-'))) {
                hyphenMs += msSince(t);
                ++hyphen;
            } else {
                noHyphenMs += msSince(t);
                ++noHyphen;
            }
        }
    }
    for (int r = 1; r < job.grid().rowCount(); ++r) {
        t.start();
        OpenQueryOn(conn, QStringLiteral("select 1"));
        connMs += msSince(t);
    }
    const double statementsMs = noHyphenMs + hyphenMs;
    std::printf("statements on the run's one connection: %.3f ms a row, %.0f%% of the run\n",
                statementsMs / keys, 100 * statementsMs / runMs);
    std::printf("  keys without hyphens (replace(F01x, ...) = key, indexed): %.3f ms a row\n",
                noHyphenMs / std::max(1, noHyphen));
    std::printf("  keys with hyphens (F01x = key, indexed):                 %.3f ms a row\n",
                hyphenMs / std::max(1, hyphen));
    const double gridMs = runMs - statementsMs;
    std::printf("grid, counters, pending events, the worker: %.3f ms a row, %.0f%% of the run\n",
                gridMs / keys, 100 * gridMs / runMs);
    std::printf("a connection per row (open, trivial statement, close) would add %.3f ms a row\n",
                connMs / keys);
    return 0;
}
