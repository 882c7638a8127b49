// FillGridFromQuery and AutoSizeColumns over a million cells, against a plain copy of the same
// texts into a std::vector<QString>.

#include "report/ResultGrid.h"
#include "report/SGridHelper.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {

// glibc's mallinfo2: bytes in allocated heap chunks plus bytes in mmap'ed blocks. Taking it before
// and after a step gives the heap that step added.
size_t heapInUse() {
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

QueryResult makeResult(int rows, int fields) {
    // The fixed seed makes every run produce the same texts.
    QRandomGenerator rng(42);
    const QString chinese = QStringLiteral("图书馆借阅统计读者部门班级");
    QStringList names;
    for (int f = 0; f < fields; ++f)
        names << QStringLiteral("F%1").arg(f);
    std::vector<QString> cells;
    cells.reserve(static_cast<size_t>(rows) * fields);
    // Each text is 1 to 20 characters long. Positions 0, 3, 6 and so on take a character from the
    // thirteen in chinese, and the rest are lowercase ASCII. A length of 4 gives Chinese, a, b,
    // Chinese.
    for (int i = 0; i < rows * fields; ++i) {
        const int len = 1 + static_cast<int>(rng.bounded(20));
        QString s;
        for (int k = 0; k < len; ++k)
            s += (k % 3 == 0) ? chinese[static_cast<int>(rng.bounded(chinese.size()))]
                              : QChar('a' + static_cast<int>(rng.bounded(26)));
        cells.push_back(s);
    }
    return QueryResult(names, std::move(cells));
}

} // namespace

int main(int argc, char** argv) {
    const int cells = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int fields = 5;
    // Integer division drops the remainder: 1000003 cells give 200000 rows.
    const int rows = cells / fields;
    QueryResult q = makeResult(rows, fields);

    // A value of -1 means no round has been timed yet, so the first round's time is taken as it
    // stands.
    qint64 bestCopy = -1, bestFill = -1, bestSize = -1, bestFill0 = -1;
    size_t copyBytes = 0, fillBytes = 0, fill0Bytes = 0;
    for (int round = 0; round < 5; ++round) {
        {
            // Heap use is read while the copy or grid is still in scope, so the figure includes
            // what it holds. It is released at the closing brace, before the next measurement.
            const size_t before = heapInUse();
            QElapsedTimer t;
            t.start();
            std::vector<QString> copy;
            copy.reserve(static_cast<size_t>(rows) * fields);
            for (int r = 0; r < rows; ++r)
                for (int f = 0; f < fields; ++f)
                    copy.push_back(q.cell(r, f));
            const qint64 ns = t.nsecsElapsed();
            copyBytes = heapInUse() - before;
            bestCopy = bestCopy < 0 ? ns : std::min(bestCopy, ns);
        }
        {
            const size_t before = heapInUse();
            // One column more than the query has fields, because the fill starts at column 1 and
            // leaves column 0 free.
            ResultGrid grid(fields + 1, 2);
            QElapsedTimer t;
            t.start();
            // q.first() is called before every fill, so each fill starts after the same call on q,
            // whatever an earlier fill left behind.
            q.first();
            FillGridFromQuery(grid, q, 1, 1);
            const qint64 fill = t.nsecsElapsed();
            fillBytes = heapInUse() - before;
            t.restart();
            AutoSizeColumns(grid);
            const qint64 size = t.nsecsElapsed();
            bestFill = bestFill < 0 ? fill : std::min(bestFill, fill);
            bestSize = bestSize < 0 ? size : std::min(bestSize, size);
        }
        {
            // Without the rank column: the grid holds exactly the copied cells.
            const size_t before = heapInUse();
            ResultGrid grid(fields, 2);
            QElapsedTimer t;
            t.start();
            q.first();
            FillGridFromQuery(grid, q, 0, 1);
            const qint64 fill = t.nsecsElapsed();
            fill0Bytes = heapInUse() - before;
            bestFill0 = bestFill0 < 0 ? fill : std::min(bestFill0, fill);
        }
    }
    const double n = static_cast<double>(rows) * fields;
    std::printf("cells                  %d\n", rows * fields);
    // Dividing cells by microseconds gives millions of cells a second: 1000000 cells in 50 ms are
    // 50000 µs, which is 20 M cells/s.
    std::printf("plain copy             %8.1f ms  %6.1f M cells/s  %5.1f bytes/cell\n",
                bestCopy / 1e6, n / (bestCopy / 1e3), copyBytes / n);
    std::printf("FillGridFromQuery      %8.1f ms  %6.1f M cells/s  %5.1f bytes/cell\n",
                bestFill / 1e6, n / (bestFill / 1e3), fillBytes / n);
    std::printf("  (first column 0)     %8.1f ms  %6.1f M cells/s  %5.1f bytes/cell\n",
                bestFill0 / 1e6, n / (bestFill0 / 1e3), fill0Bytes / n);
    std::printf("AutoSizeColumns        %8.1f ms  %6.1f M cells/s\n", bestSize / 1e6,
                n / (bestSize / 1e3));
    // Each ratio compares against the plain copy. A fill taking 60 ms against a 40 ms copy prints
    // time 1.50 x.
    std::printf(
        "fill / copy: time %.2f x, memory %.2f x (first column 0: %.2f x, %.2f x)\n",
        static_cast<double>(bestFill) / bestCopy, static_cast<double>(fillBytes) / copyBytes,
        static_cast<double>(bestFill0) / bestCopy, static_cast<double>(fill0Bytes) / copyBytes);
    return 0;
}
