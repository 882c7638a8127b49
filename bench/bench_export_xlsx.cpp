// Export of a grid of 1,000,000 cells (200,000 rows x 5 columns) to .xlsx, side by side with a
// minimal program that writes the same cells straight through libxlsxwriter (the same
// constant-memory mode and text format, texts already in UTF-8), in one run. Reports the best of
// three rounds for each, and the peak memory each adds while writing.
//
//   bench_export_xlsx [cells]

#include "report/ResultGrid.h"
#include "report/Workbook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Returns the kB figure after a key such as "VmRSS:" in /proc/self/status: "VmRSS:   51234 kB"
// gives 51234. It returns 0 when the file cannot be opened or no line starts with the key.
long statusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Resets the peak (VmHWM) to the current resident size.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Cycles through eight words by i % 8 and appends i % 1000, so even the empty word yields a
// non-empty text: i = 5 gives "5", and i = 13 gives "9787111111111" followed by "13".
QString textFor(int i) {
    static const char16_t* words[] = {u"计算机网络",    u"C++ Primer", u"数据结构",     u"TP312/45",
                                      u"9787111111111", u"",           u"图书馆学概论", u"0012"};
    return QString::fromUtf16(words[i % 8]) + QString::number(i % 1000);
}

// Writes in ascending row order, which libxlsxwriter's constant-memory mode requires.
void writeDirect(const std::vector<std::string>& cells, int rows, int cols, const char* path) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path, &options);
    lxw_format* text = workbook_add_format(wb);
    format_set_num_format_index(text, 49);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "sg");
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const std::string& s = cells[static_cast<size_t>(r) * cols + c];
            if (s.empty())
                worksheet_write_blank(ws, r, c, text);
            else
                worksheet_write_string(ws, r, c, s.c_str(), text);
        }
    workbook_close(wb);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int cellsWanted = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int cols = 5;
    const int rows = std::max(1, cellsWanted / cols);

    ResultGrid grid(cols, rows);
    std::vector<std::string> utf8(static_cast<size_t>(rows) * cols);
    grid.beginUpdate();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // Data cells are numbered r * cols + c across the whole grid, so neighbouring cells
            // get different words. Row 1, column 0 is i = 5.
            const QString t = r == 0 ? QStringLiteral("H%1").arg(c) : textFor(r * cols + c);
            grid.setCell(c, r, t);
            // Both writers get the same texts: the grid gets the QString, and writeDirect gets its
            // UTF-8 copy.
            utf8[static_cast<size_t>(r) * cols + c] = t.toStdString();
        }
    grid.endUpdate();

    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.xlsx"));
    const QByteArray direct = QFile::encodeName(dir.filePath(QStringLiteral("direct.xlsx")));
    double bestOurs = 1e99, bestDirect = 1e99;
    long peakOurs = 0, peakDirect = 0;
    // Each measurement takes the resident size as its base, then resets the peak to it. The peak
    // read after writing, minus that base, is what the write added: a base of 400000 KiB and a
    // later VmHWM of 412000 KiB give +12000 KiB. The largest figure over the three rounds is kept.
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        long base = statusKb("VmRSS:");
        resetPeak();
        t.start();
        writeDirect(utf8, rows, cols, direct.constData());
        bestDirect = std::min(bestDirect, t.nsecsElapsed() / 1e6);
        peakDirect = std::max(peakDirect, statusKb("VmHWM:") - base);

        base = statusKb("VmRSS:");
        resetPeak();
        t.start();
        // The grid was filled once, outside the clock, so only the export is timed.
        WriteGridsToWorkbook({&grid}, ours);
        bestOurs = std::min(bestOurs, t.nsecsElapsed() / 1e6);
        peakOurs = std::max(peakOurs, statusKb("VmHWM:") - base);
    }
    std::printf("cells %d (%d rows x %d columns)\n", rows * cols, rows, cols);
    std::printf("libxlsxwriter direct : %8.1f ms  peak +%ld KiB  file %lld bytes\n", bestDirect,
                peakDirect, QFile(QString::fromLocal8Bit(direct)).size());
    std::printf("WriteGridsToWorkbook : %8.1f ms  peak +%ld KiB  file %lld bytes\n", bestOurs,
                peakOurs, QFile(ours).size());
    std::printf("ratio                : %8.2f x (goal <= 1.30)\n", bestOurs / bestDirect);
    return 0;
}
