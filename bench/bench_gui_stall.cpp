// The GUI thread while a large report runs: the loan history window ("借还历史记录") over
// 2022-08-01 to 2026-06-15 of the large demo database (about 1,000,000 rows × 6 fields), run
// with its button as the user does, on the offscreen platform. A timer on the GUI thread ticks
// every 10 ms and records the largest gap between two ticks while the statement runs on its
// worker, and apart from it the time the final show takes (grid, total, model reset).
//
//   bench_gui_stall DB [--from yyyy-MM-dd] [--to yyyy-MM-dd]
//
// Goal: no gap above 100 ms before the final show.

#include "ProcStatus.h"
#include "db/ADOHelper.h"
#include "reports/LoanHistoryFrm.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || !QFileInfo::exists(args[0])) {
        std::fprintf(stderr, "usage: bench_gui_stall DB [--from D] [--to D]\n");
        return 2;
    }
    QDate from(2022, 8, 1), to(2026, 6, 15);
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--from"))
            from = QDate::fromString(args[++i], Qt::ISODate);
        else if (args[i] == QLatin1String("--to"))
            to = QDate::fromString(args[++i], Qt::ISODate);
    }
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("config.ini"));
    ConnectionSettings settings;
    settings.dataSource = QStringLiteral("sqlite:") + QFileInfo(args[0]).absoluteFilePath();
    SaveSybaseSettings(ini, settings);
    SetConfigFilePath(ini);

    auto* frame = new TFrmLoanHistory; // frees itself when closed
    TFrmLoanHistory& window = *frame;
    window.show();
    app.processEvents();
    window.findChild<QDateEdit*>(QStringLiteral("deStartDate"))->setDate(from);
    window.findChild<QDateEdit*>(QStringLiteral("deEndDate"))->setDate(to);

    QEventLoop loop;
    QElapsedTimer clock;
    qint64 lastTick = 0, largestGap = 0, showStart = -1, showEnd = -1;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (showStart < 0)
            largestGap = std::max(largestGap, now - lastTick);
        lastTick = now;
    });
    // The final show starts when the run leaves its busy state and ends with runFinished.
    QObject::connect(&window.run(), &ReportRun::busyChanged, [&](bool busy) {
        if (!busy) {
            showStart = clock.elapsed();
            largestGap = std::max(largestGap, showStart - lastTick);
        }
    });
    QObject::connect(&window, &ReportWindow::runFinished, [&] {
        showEnd = clock.elapsed();
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
    });

    clock.start();
    ticker.start();
    window.findChild<QPushButton*>(QStringLiteral("btnLoan"))->click();
    const qint64 clicked = clock.elapsed();
    loop.exec();

    std::printf("statement: loan history %s to %s\n", qPrintable(from.toString(Qt::ISODate)),
                qPrintable(to.toString(Qt::ISODate)));
    std::printf("rows shown: %d x %d columns\n", window.grid().rowCount() - 1,
                window.grid().colCount());
    std::printf("click returned after %lld ms; rows in after %lld ms\n", clicked, showStart);
    std::printf("longest GUI-thread gap while fetching: %lld ms (goal <= 100)\n", largestGap);
    std::printf("final show (grid, total, model reset): %lld ms\n", showEnd - showStart);
    std::printf("peak memory (whole process): %ld MB\n", vmHwmKb() / 1024);
    return 0;
}
