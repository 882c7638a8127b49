// The fetch alone: a statement's rows off the wire into the compact result store
// (ExecuteStatement), best of N, with the bytes the store holds per cell and the peak memory of
// the process. Started by bench/bench_wire.sh beside the whole command, so that the fetch's share
// of it shows.
//
//   bench_wire_fetch HOST:PORT STATEMENT.sql [RUNS]

#include "ProcStatus.h"
#include "db/ADOHelper.h"
#include "db/DbBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_wire_fetch HOST:PORT STATEMENT.sql [RUNS]\n");
        return 2;
    }
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    const QString sql = QString::fromUtf8(file.readAll());
    ConnectionSettings s;
    s.dataSource = QString::fromLocal8Bit(argv[1]);
    s.userId = QStringLiteral("tambrix");
    s.password = QStringLiteral("Lib-2024");
    const QString cs = BuildConnectionString(SybaseKind(), s);

    double best = 1e300;
    qint64 cells = 0, store = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        QueryPtr q = ExecuteStatement(cs, sql);
        best = std::min(best, t.nsecsElapsed() / 1e6);
        cells = qint64(q->recordCount()) * q->fieldCount();
        store = q->storeBytes();
    }
    std::printf("fetch: best %.0f ms, %lld cells, store %.1f MB = %.1f bytes a cell, "
                "peak %ld kB\n",
                best, static_cast<long long>(cells), store / 1048576.0,
                cells ? double(store) / cells : 0.0, vmHwmKb());
    return 0;
}
