// The loan history over one year of a large demo database: from the statement to a filled grid
// with its total, side by side with the sqlite3 shell running the same translated statement.
// Also reports the peak memory the run adds, per grid cell.
//
//   tambrix-stats demo-db /tmp/large.db --scale large
//   bench_report_loan_history /tmp/large.db [--repeat N] [--from yyyy-MM-dd --to yyyy-MM-dd]
//
// Without --from/--to the year ends on the day of the newest loan of the database.

#include "db/ADOHelper.h"
#include "db/SqlTranslator.h"
#include "report/ReportRun.h"
#include "reports/LoanHistory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A value of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 where there is none.
long statusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double minimum(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

void print(const QString& text) {
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    auto take = [&args](const QString& name) {
        const int at = args.indexOf(name);
        if (at < 0 || at + 1 >= args.size())
            return QString();
        const QString v = args[at + 1];
        args.remove(at, 2);
        return v;
    };
    const int repeat = std::max(1, take(QStringLiteral("--repeat")).toInt());
    QDate from = QDate::fromString(take(QStringLiteral("--from")), QStringLiteral("yyyy-MM-dd"));
    QDate to = QDate::fromString(take(QStringLiteral("--to")), QStringLiteral("yyyy-MM-dd"));
    if (args.size() != 1 || !QFileInfo::exists(args[0])) {
        std::fprintf(stderr, "usage: bench_report_loan_history DEMO.db [--repeat N] "
                             "[--from yyyy-MM-dd --to yyyy-MM-dd]\n"
                             "(tambrix-stats demo-db DEMO.db --scale large writes one)\n");
        return 2;
    }
    const QString db = QFileInfo(args[0]).absoluteFilePath();

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("config.ini"));
    ConnectionSettings settings;
    settings.dataSource = QStringLiteral("sqlite:") + db;
    SaveSybaseSettings(ini, settings);
    SetConfigFilePath(ini);

    if (!to.isValid()) {
        QueryPtr newest =
            OpenQuery(SybaseKind(), QStringLiteral("select max(DateLoan) from C_Loan"));
        to = QDate::fromString(newest->value(0).left(10), QStringLiteral("yyyy-MM-dd"));
    }
    if (!from.isValid())
        from = to.addYears(-1).addDays(1);

    const ReportJob job = LoanHistoryJob(LoanEvent::Loan, from, to);
    print(QStringLiteral("loan history %1 .. %2 on %3")
              .arg(StatementDate(from), StatementDate(to), db));

    // Our run: statement to filled grid with its total. The first run is measured for memory.
    std::vector<double> ours, opens, shows;
    long rows = 0, cells = 0, addedKb = 0;
    QString total;
    for (int i = 0; i <= repeat; ++i) {
        const long before = statusKb("VmRSS");
        ReportRun run(LoanHistoryShape());
        run.prepare();
        QElapsedTimer t;
        t.start();
        // run.run(job), in its two parts: the open (statement, rows fetched) and the show
        // (copy into the grid, total).
        run.writeHeaders(job.headers);
        QueryPtr result = OpenQuery(SybaseKind(), job.statement());
        const double openMs = t.nsecsElapsed() / 1e6;
        run.show(*result);
        const double ms = t.nsecsElapsed() / 1e6;
        if (i == 0) {
            addedKb = statusKb("VmHWM") - before;
            rows = run.grid().rowCount() - 1;
            cells = static_cast<long>(run.grid().rowCount()) * run.grid().colCount();
            total = run.totalText(0);
        } else {
            ours.push_back(ms);
            opens.push_back(openMs);
            shows.push_back(ms - openMs);
        }
    }

    // The sqlite3 shell with the same statement, translated, its output thrown away.
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    std::vector<double> shell;
    if (!sqlite3.isEmpty()) {
        const QString sqlFile = dir.filePath(QStringLiteral("history.sql"));
        QFile f(sqlFile);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(TranslateToSqliteText(job.statement()).toUtf8() + ";\n");
        f.close();
        for (int i = 0; i <= repeat; ++i) {
            QProcess p;
            p.setStandardInputFile(sqlFile);
            p.setStandardOutputFile(QProcess::nullDevice());
            QElapsedTimer t;
            t.start();
            p.start(sqlite3, {QStringLiteral("-readonly"), db});
            p.waitForFinished(-1);
            const double ms = t.nsecsElapsed() / 1e6;
            if (p.exitCode() != 0) {
                print(QStringLiteral("sqlite3 failed: ") +
                      QString::fromUtf8(p.readAllStandardError()));
                break;
            }
            if (i > 0)
                shell.push_back(ms);
        }
    }

    print(QStringLiteral("rows %1, cells %2, total %3").arg(rows).arg(cells).arg(total));
    print(QStringLiteral("tambrix run      min %1 ms  median %2 ms  (%3 runs)")
              .arg(minimum(ours), 0, 'f', 1)
              .arg(median(ours), 0, 'f', 1)
              .arg(ours.size()));
    print(QStringLiteral("  of which open  median %1 ms, show (grid and total) median %2 ms")
              .arg(median(opens), 0, 'f', 1)
              .arg(median(shows), 0, 'f', 1));
    if (!shell.empty()) {
        print(QStringLiteral("sqlite3 shell    min %1 ms  median %2 ms")
                  .arg(minimum(shell), 0, 'f', 1)
                  .arg(median(shell), 0, 'f', 1));
        print(QStringLiteral("ratio            %1 x of the medians, %2 x of the best runs "
                             "(goal <= 1.5)")
                  .arg(median(ours) / median(shell), 0, 'f', 2)
                  .arg(minimum(ours) / minimum(shell), 0, 'f', 2));
    } else {
        print(QStringLiteral("sqlite3 shell    not found"));
    }
    print(QStringLiteral("peak memory added by the first run: %1 MB, %2 bytes per cell")
              .arg(addedKb / 1024.0, 0, 'f', 1)
              .arg(cells > 0 ? addedKb * 1024.0 / cells : 0.0, 0, 'f', 1));
    return 0;
}
