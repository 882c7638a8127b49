// tambrix-stats batch books|isbn: a batch look-up headless, on the same course as its window.

#include "batch/BatchCommand.h"

#include "batch/BatchLookup.h"
#include "core/Cli.h"
#include "core/Errors.h"
#include "core/FileOutput.h"
#include "db/DbCommands.h"
#include "report/CliOutput.h"
#include "report/GridOutput.h"
#include "report/Workbook.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

const char kUsage[] = "tambrix-stats batch books|isbn --input FILE [--with-title] "
                      "[--config FILE] [--format table|csv|xlsx] [--output FILE]";

QString mainHelp() {
    return QStringLiteral("Usage: ") + QLatin1String(kUsage) +
           QStringLiteral(
               "\n\nLooks every row of a workbook up in the library database, as the batch "
               "windows do,\nand prints the grid and the counters.\n\n"
               "Look-ups:\n"
               "  books     由登录号查询图书信息: call number (and ISBN and title) per accession "
               "number\n"
               "  isbn      查询Excel中未馆藏图书: whether the library holds each ISBN\n\n"
               "`tambrix-stats batch books --help` lists the options.\n");
}

// ---- Ctrl-C: stop between two rows ---------------------------------------------------------

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void onInterrupt(int) {
    if (g_interrupted) { // a second Ctrl-C ends the program at once
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
        return;
    }
    g_interrupted = 1;
}

class InterruptScope {
public:
    InterruptScope() {
        g_interrupted = 0;
        struct sigaction sa = {};
        sa.sa_handler = onInterrupt;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &m_old);
    }
    ~InterruptScope() { sigaction(SIGINT, &m_old, nullptr); }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    struct sigaction m_old = {};
};

// ---- the progress line on a terminal -------------------------------------------------------

class ProgressLine {
public:
    ProgressLine() : m_enabled(CliProgressWanted()) {}

    void row(BatchActivity activity, int row, int lastRow) {
        if (!m_enabled)
            return;
        if (activity != m_activity) {
            m_activity = activity;
            m_clock.start();
            m_shown.invalidate();
        }
        if (m_shown.isValid() && m_shown.elapsed() < 200 && row < lastRow)
            return;
        m_shown.start();
        const double seconds = std::max(m_clock.elapsed(), qint64(1)) / 1000.0;
        const double perSecond = row / seconds;
        const qint64 left = perSecond > 0 ? qint64((lastRow - row) / perSecond + 0.5) : 0;
        const QString text =
            QStringLiteral("\r%1 row %2/%3, %4 rows/s, %5 left\x1b[K")
                .arg(activity == BatchActivity::Importing ? QStringLiteral("importing")
                                                          : QStringLiteral("looking up"))
                .arg(row)
                .arg(lastRow)
                .arg(perSecond, 0, 'f', perSecond < 10 ? 1 : 0)
                .arg(QStringLiteral("%1:%2:%3")
                         .arg(left / 3600, 2, 10, QLatin1Char('0'))
                         .arg(left / 60 % 60, 2, 10, QLatin1Char('0'))
                         .arg(left % 60, 2, 10, QLatin1Char('0')));
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
        m_dirty = true;
    }

    void clear() {
        if (m_enabled && m_dirty) {
            std::fputs("\r\x1b[K", stderr);
            std::fflush(stderr);
        }
        m_dirty = false;
    }

private:
    bool m_enabled;
    bool m_dirty = false;
    BatchActivity m_activity = BatchActivity::Idle;
    QElapsedTimer m_clock;
    QElapsedTimer m_shown;
};

// ---- the rows as each look-up ends ----------------------------------------------------------

// CSV and the workbook get each row as soon as its look-up has ended, so that a long list is on
// its way out while the rest is looked up; the table waits for the widest cell of every row.
// Into a file, nothing is at --output until finish().
class RowsOutput {
public:
    RowsOutput(const GridOutputChoice& choice, const ResultGrid& grid) : m_grid(grid) {
        if (choice.format == OutputFormat::Csv) {
            m_csv = std::make_unique<OutputStream>(choice.path);
            m_csv->write(CsvStart());
        } else if (choice.format == OutputFormat::Xlsx) {
            m_xlsx = std::make_unique<GridWorkbookStream>(choice.path, grid.name());
        }
    }

    bool streams() const { return m_csv || m_xlsx; }

    // Rows 0 (the headers) through last, those not written yet.
    void writeThrough(int last) {
        for (int r = m_written + 1; r <= last; ++r) {
            if (m_csv) {
                m_line.resize(0); // keeps its room
                AppendGridCsvRow(m_line, m_grid, r);
                m_csv->write(m_line);
            } else if (m_xlsx) {
                m_xlsx->writeRow(m_grid, r);
            }
            m_written = r;
        }
    }

    void finish() {
        if (m_csv)
            m_csv->finish();
        if (m_xlsx)
            m_xlsx->finish();
    }

private:
    const ResultGrid& m_grid;
    std::unique_ptr<OutputStream> m_csv;
    std::unique_ptr<GridWorkbookStream> m_xlsx;
    QByteArray m_line;
    int m_written = -1;
};

QString countersText(const BatchLookup& job) {
    return BatchLookup::totalCaption() + QLatin1Char(' ') + job.totalText() + QLatin1Char('\n') +
           job.yesCaption() + QLatin1Char(' ') + job.yesText() + QLatin1Char('\n') +
           job.noCaption() + QLatin1Char(' ') + job.noText() + QLatin1Char('\n');
}

} // namespace

int CmdBatch(const QStringList& args) {
    if (args.isEmpty()) {
        CliError(QStringLiteral("tambrix-stats: batch needs books or isbn\n") + mainHelp());
        return kExitUsage;
    }
    const QString& which = args[0];
    if (which == QLatin1String("--help") || which == QLatin1String("-h") ||
        which == QLatin1String("help")) {
        CliPrint(mainHelp());
        return kExitOk;
    }
    BatchKind kind;
    if (which == QLatin1String("books")) {
        kind = BatchKind::Books;
    } else if (which == QLatin1String("isbn")) {
        kind = BatchKind::Holdings;
    } else {
        CliError(QStringLiteral("tambrix-stats: batch: unknown look-up '%1'\n").arg(which) +
                 mainHelp());
        return kExitUsage;
    }
    const bool books = kind == BatchKind::Books;

    CliCommand cmd(books ? QStringLiteral("tambrix-stats batch books --input FILE [options]")
                         : QStringLiteral("tambrix-stats batch isbn --input FILE [options]"),
                   books
                       ? QStringLiteral("由登录号查询图书信息: the call number of every accession "
                                        "number in column 1 of the workbook's active sheet.")
                       : QStringLiteral("查询Excel中未馆藏图书: \"是\" or \"否\" for every ISBN in "
                                        "column 1 of the workbook's active sheet."));
    cmd.addOption(QStringLiteral("input"), QStringLiteral("FILE"),
                  QStringLiteral("the workbook (.xls or .xlsx); row 1 holds the titles"));
    if (books)
        cmd.addFlag(QStringLiteral("with-title"),
                    QStringLiteral("also the ISBN and the title (the window's ISBN和题名)"));
    AddConfigOption(cmd);
    AddGridOutputOptions(cmd);
    cmd.addNote(QStringLiteral(
        "The counters follow the grid; when the grid is CSV on standard output they go to\n"
        "standard error. On a terminal a progress line on standard error shows the rows done,\n"
        "the rows per second and the time left. Ctrl-C stops between two rows (exit code 1):\n"
        "during the look-ups the rows looked up so far are written, and no others; during\n"
        "the import nothing is written. A second Ctrl-C ends the program at once.\n"
        "CSV and xlsx rows are written as each look-up ends; the table after the last one."));
    const int parsed = cmd.parse(args.mid(1));
    if (parsed >= 0)
        return parsed;
    if (!cmd.positional().isEmpty())
        return cmd.usageError(
            QStringLiteral("unexpected argument '%1'").arg(cmd.positional().first()));
    const QString input = cmd.value(QStringLiteral("input"));
    if (input.isEmpty())
        return cmd.usageError(QStringLiteral("--input FILE is required"));
    GridOutputChoice output;
    const int outputError = ReadGridOutputOptions(cmd, &output);
    if (outputError >= 0)
        return outputError;

    BatchLookup job(kind);
    job.FormShow();
    job.setIncludeTitle(books && cmd.isSet(QStringLiteral("with-title")));

    InterruptScope interrupts;
    ProgressLine progress;
    int lookedUp = 0; // the last row whose look-up finished
    QObject::connect(&job, &BatchLookup::rowDone, &job,
                     [&](BatchActivity activity, int row, int lastRow) {
                         progress.row(activity, row, lastRow);
                         if (activity == BatchActivity::Running)
                             lookedUp = row;
                         if (g_interrupted)
                             job.requestStop();
                     });
    // Ctrl-C while a row's statement runs cancels it (the wait for it handles events).
    QTimer interruptPoll;
    interruptPoll.setInterval(100);
    QObject::connect(&interruptPoll, &QTimer::timeout, &job, [&job] {
        if (g_interrupted && job.isBusy() && !job.stopRequested())
            job.requestStop();
    });
    interruptPoll.start();

    try {
        job.importFile(input);
    } catch (const ETambrixError&) {
        progress.clear();
        throw; // nothing was done: the message alone
    }
    if (g_interrupted) {
        // Nothing was looked up: a grid of keys without outcomes would read as "not found".
        progress.clear();
        CliError(QStringLiteral("stopped by Ctrl-C during the import: nothing was looked up, "
                                "nothing written"));
        return kExitFailed;
    }

    // The output is opened before the first look-up: a --output that cannot be written fails
    // now, not after the whole list.
    RowsOutput rows(output, job.grid());
    QString writeFailure; // writing failed while the rows came: the run is stopped
    QObject::connect(&job, &BatchLookup::rowDone, &job, [&](BatchActivity activity, int row, int) {
        if (activity != BatchActivity::Running || !writeFailure.isEmpty())
            return;
        try {
            rows.writeThrough(row);
        } catch (const ETambrixError& e) {
            writeFailure = e.message();
            job.requestStop();
        }
    });

    QString failure;
    try {
        job.runLookups();
    } catch (const ETambrixError& e) {
        failure = e.message();
    }
    progress.clear();
    if (!writeFailure.isEmpty()) {
        CliError(writeFailure); // nothing at --output; on standard output the rows so far
        return kExitFailed;
    }
    const int imported = job.grid().rowCount() - 1;
    const bool stopped = g_interrupted && failure.isEmpty();
    // A stopped run writes the rows looked up and no more, so that the result cannot pass for
    // the whole list; the counters still say how many were imported. A failed run writes every
    // row imported, those after the failure without an outcome, and the counters say how many
    // were looked up.
    if (stopped)
        job.grid().setRowCount(lookedUp + 1);
    int rc = kExitOk;
    if (rows.streams()) {
        rows.writeThrough(job.grid().rowCount() - 1);
        rows.finish();
        rc = WriteGridFrame(countersText(job), output);
    } else {
        rc = WriteGridResult(job.grid(), countersText(job), output);
    }
    if (!failure.isEmpty()) {
        CliError(failure);
        return kExitFailed;
    }
    if (stopped) {
        CliError(QStringLiteral("stopped by Ctrl-C after row %1 of %2: only the rows looked up "
                                "are written")
                     .arg(lookedUp)
                     .arg(imported));
        return kExitFailed;
    }
    return rc;
}
