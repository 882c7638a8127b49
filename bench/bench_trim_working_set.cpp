// What the main window's 5-second TrimWorkingSet costs on the GUI thread and what it gives back:
// the pause of one call at rest, and the pause and the memory returned after a report's worth
// of small allocations was freed.
//
//   bench_trim_working_set [megabytes]     (default 200)

#include "core/ClearMemoryHelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

// Resident set size in megabytes (Linux), or -1.
double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return -1;
    return fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double trimMilliseconds() {
    QElapsedTimer timer;
    timer.start();
    TrimWorkingSet();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const long megabytes = argc > 1 ? std::max(1L, std::atol(argv[1])) : 200L;
    const size_t blockBytes = 48; // the size of a small QString payload
    const size_t blocks = size_t(megabytes) * 1024 * 1024 / blockBytes;

    TrimWorkingSet();
    double atRest = 1e9;
    for (int round = 0; round < 20; ++round)
        atRest = std::min(atRest, trimMilliseconds());
    std::printf("at rest: best of 20 calls %.3f ms, resident %.1f MB\n", atRest,
                residentMegabytes());

    double bestPause = 1e9;
    double released = 0;
    for (int round = 0; round < 5; ++round) {
        std::vector<char*> heap(blocks);
        for (char*& block : heap) {
            block = static_cast<char*>(std::malloc(blockBytes));
            block[0] = 1;
        }
        // Keep one block in 256, as a report window that stays open keeps its grid.
        for (size_t i = 0; i < heap.size(); ++i) {
            if (i % 256 != 0)
                std::free(heap[i]);
        }
        const double before = residentMegabytes();
        const double pause = trimMilliseconds();
        const double after = residentMegabytes();
        bestPause = std::min(bestPause, pause);
        released = std::max(released, before - after);
        for (size_t i = 0; i < heap.size(); i += 256)
            std::free(heap[i]);
        TrimWorkingSet();
    }
    std::printf("after freeing %ld MB in %zu-byte blocks (1 in 256 kept): best pause %.2f ms, "
                "returned up to %.1f MB\n",
                megabytes, blockBytes, bestPause, released);
    return 0;
}
