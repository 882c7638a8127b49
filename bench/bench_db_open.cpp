// Opening a large result: the loan history statement over the large demo database (about
// 1,000,000 rows of 6 columns), through the program's query helpers, side by side with the
// sqlite3 shell running the same translated statement to /dev/null.
//
//   bench_db_open DB [--from yyyy-MM-dd] [--to yyyy-MM-dd] [--runs N] [--print-translated]
//
// Prints, per run, the time of each and, at the end, the best times, their ratio (goal:
// at most 1.3) and the peak memory of each (VmHWM).

#include "ProcStatus.h"
#include "core/StringHelper.h"
#include "db/ADOHelper.h"
#include "db/SqlTranslator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>

namespace {

// The loan history report's statement, as its window builds it.
QString loanHistory(const QString& from, const QString& to) {
    return JoinStatementLines(
        {QStringLiteral(" select distinct DateLoan, DateRetu, CardNo, PName, F200, CallNo "),
         QStringLiteral(" from C_Patron as a , C_Loan as b , B_Brief as c , B_CallNo as d "),
         QStringLiteral(" where a.ID = b.ID and B.CtrlNo = c.CtrlNo and c.CtrlNo = d.CtrlNo "),
         QStringLiteral(" and  (DateLoan between '") + from + QStringLiteral(" 00:00:00'"),
         QStringLiteral(" and '") + to + QStringLiteral(" 23:59:59')"),
         QStringLiteral(" order by DateLoan desc")});
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args[0].startsWith(QLatin1String("--"))) {
        std::fprintf(stderr, "usage: bench_db_open DB [--from D] [--to D] [--runs N] "
                             "[--print-translated]\n");
        return 2;
    }
    const QString db = QFileInfo(args[0]).absoluteFilePath();
    QString from = QStringLiteral("2022-08-01");
    QString to = QStringLiteral("2026-06-15");
    int runs = 3;
    bool printOnly = false;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--from") && i + 1 < args.size())
            from = args[++i];
        else if (args[i] == QLatin1String("--to") && i + 1 < args.size())
            to = args[++i];
        else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--print-translated"))
            printOnly = true;
    }
    const QString statement = loanHistory(from, to);
    const QString translated = TranslateToSqliteText(statement);
    if (printOnly) {
        std::fputs(translated.toUtf8().constData(), stdout);
        return 0;
    }
    if (!QFile::exists(db)) {
        std::fprintf(stderr, "no database at %s\n", qPrintable(db));
        return 1;
    }

    QTemporaryFile sqlFile;
    if (!sqlFile.open())
        return 1;
    sqlFile.write(translated.toUtf8());
    sqlFile.flush();

    long shellPeakKb = 0;
    auto runShell = [&]() -> double {
        QProcess p;
        p.setProgram(QStringLiteral("sqlite3"));
        p.setArguments({QStringLiteral("-readonly"), db});
        p.setStandardInputFile(sqlFile.fileName());
        p.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start();
        // The shell's own peak: its VmHWM read while it runs (getrusage would count the
        // memory of this process, which it was forked from, before the shell was exec'ed).
        const QString pid = QString::number(p.processId());
        while (!p.waitForFinished(20))
            shellPeakKb = std::max(shellPeakKb, vmHwmKb(pid));
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
            return -1;
        }
        return t.nsecsElapsed() / 1e9;
    };
    const QString connection =
        QStringLiteral("Provider=Sybase.ASEOLEDBProvider;Data Source=sqlite:%1;User ID=demo;"
                       "Connect Timeout=60;Password=")
            .arg(db);
    int rows = 0, fields = 0;
    qint64 storeBytes = 0;
    auto runOurs = [&]() -> double {
        QElapsedTimer t;
        t.start();
        QueryPtr q = OpenQueryOn(connection, statement);
        const double s = t.nsecsElapsed() / 1e9;
        rows = q->recordCount();
        fields = q->fieldCount();
        storeBytes = q->storeBytes();
        return s; // the result is released after the clock stops
    };

    std::printf("statement: loan history %s to %s\n", qPrintable(from), qPrintable(to));
    runShell(); // warms the page cache for both
    double bestShell = 1e9, bestOurs = 1e9;
    for (int r = 1; r <= runs; ++r) {
        const double shell = runShell();
        const double ours = runOurs();
        if (shell < 0)
            return 1;
        bestShell = std::min(bestShell, shell);
        bestOurs = std::min(bestOurs, ours);
        std::printf("run %d: sqlite3 shell %.3f s, OpenQueryOn %.3f s\n", r, shell, ours);
    }
    std::printf("result: %d rows x %d fields\n", rows, fields);
    const double cells = std::max(1.0, double(rows) * fields);
    std::printf("result store: %.1f MB, %.1f bytes per cell (texts in UTF-8 and their offsets)\n",
                storeBytes / 1048576.0, storeBytes / cells);
    std::printf("best: sqlite3 shell %.3f s, OpenQueryOn %.3f s, ratio %.2f (goal <= 1.30)\n",
                bestShell, bestOurs, bestOurs / bestShell);
    const long peakKb = vmHwmKb();
    std::printf("peak memory: sqlite3 shell %ld MB, tambrix (whole process) %ld MB (goal <= 200), "
                "%.1f bytes per cell\n",
                shellPeakKb / 1024, peakKb / 1024, peakKb * 1024.0 / cells);
    return 0;
}
