// What a batch look-up's keys cost on the wire with a login per key (the run before it kept one
// connection) and on one connection, the same keys against the same server in one run. Started
// by bench/bench_wire.sh against the TDS test server.
//
//   bench_wire_logins HOST:PORT KEYS.txt [N]
//
// KEYS.txt holds one ISBN a line; the first N (default 1,000) are looked up both ways with the
// holdings statement of the batch window.

#include "batch/BatchLookup.h"
#include "core/StringHelper.h"
#include "db/ADOHelper.h"
#include "db/DbSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_wire_logins HOST:PORT KEYS.txt [N]\n");
        return 2;
    }
    const int n = argc > 3 ? std::atoi(argv[3]) : 1000;
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    QStringList keys;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty() && keys.size() < n)
            keys.append(QString::fromUtf8(line.trimmed()));
    ConnectionSettings s;
    s.dataSource = QString::fromLocal8Bit(argv[1]);
    s.userId = QStringLiteral("tambrix");
    s.password = QStringLiteral("Lib-2024");
    const QString cs = BuildConnectionString(SybaseKind(), s);

    QElapsedTimer t;
    t.start();
    int held = 0;
    for (const QString& key : keys)
        held += HasRows(cs, JoinStatementLines(BatchLookup::HoldingsStatementLines(key))) ? 1 : 0;
    const double perLogin = t.nsecsElapsed() / 1e6;

    t.start();
    int heldOnOne = 0;
    {
        DbSession session(cs);
        for (const QString& key : keys)
            heldOnOne += session.query(JoinStatementLines(BatchLookup::HoldingsStatementLines(key)))
                                     ->recordCount() > 0
                             ? 1
                             : 0;
    }
    const double onOne = t.nsecsElapsed() / 1e6;

    std::printf("%lld keys, %d held (%d on one connection)\n", static_cast<long long>(keys.size()),
                held, heldOnOne);
    std::printf("a login per key: %.0f ms, %.2f ms a key\n", perLogin, perLogin / keys.size());
    std::printf("one connection:  %.0f ms, %.2f ms a key (%.1f x faster)\n", onOne,
                onOne / keys.size(), perLogin / onOne);
    return held == heldOnOne ? 0 : 1;
}
