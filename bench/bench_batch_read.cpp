// Reading a workbook of 100,000 rows x 3 columns (ISBNs typed as numbers, titles and authors
// as shared strings, as a spreadsheet program writes them) with ReadActiveSheet, side by side
// with openpyxl reading the same file in read-only mode (Debian's python3-openpyxl), in one run.
// Both times cover opening the file and reading every cell; openpyxl's interpreter start is not
// counted. Best of three rounds each.
//
//   bench_batch_read [rows]

#include "workbook/WorkbookReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

const char* kOpenpyxl = R"(
import sys, time
import openpyxl
best = None
for _ in range(3):
    t = time.perf_counter()
    wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
    n = 0
    for row in wb.active.iter_rows(values_only=True):
        for v in row:
            if v is not None:
                n += 1
    wb.close()
    d = time.perf_counter() - t
    best = d if best is None else min(best, d)
print("%.1f %d" % (best * 1000, n))
)";

void makeWorkbook(const char* path, int rows) {
    lxw_workbook* wb = workbook_new(path); // shared strings, as spreadsheet programs write
    lxw_worksheet* ws = workbook_add_worksheet(wb, "清单");
    worksheet_write_string(ws, 0, 0, "ISBN", nullptr);
    worksheet_write_string(ws, 0, 1, "题名", nullptr);
    worksheet_write_string(ws, 0, 2, "作者", nullptr);
    for (int r = 1; r < rows; ++r) {
        worksheet_write_number(ws, r, 0, 9787111000000.0 + r, nullptr);
        const std::string title = "计算机网络 第" + std::to_string(r % 5000) + "版";
        const std::string author = "作者" + std::to_string(r % 700);
        worksheet_write_string(ws, r, 1, title.c_str(), nullptr);
        worksheet_write_string(ws, r, 2, author.c_str(), nullptr);
    }
    workbook_close(wb);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xlsx"));
    makeWorkbook(QFile::encodeName(path).constData(), rows);

    double best = 1e99;
    long cells = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        const SheetCells sheet = ReadActiveSheet(path);
        long n = 0;
        for (int r = 1; r <= sheet.maxRow(); ++r)
            for (int c = 1; c <= sheet.maxCol(); ++c)
                n += sheet.cell(r, c).isEmpty() ? 0 : 1;
        best = std::min(best, t.nsecsElapsed() / 1e6);
        cells = n;
    }

    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"), QString::fromUtf8(kOpenpyxl), path});
    py.waitForFinished(-1);
    const QList<QByteArray> out = py.readAllStandardOutput().trimmed().split(' ');
    const double pyMs = out.value(0).toDouble();

    std::printf("workbook: %d rows x 3 columns, %lld bytes\n", rows, QFile(path).size());
    std::printf("ReadActiveSheet     : %8.1f ms (%ld cells)\n", best, cells);
    std::printf("openpyxl read-only  : %8.1f ms (%s cells)\n", pyMs, out.value(1).constData());
    if (best > 0 && pyMs > 0)
        std::printf("speed-up            : %8.1f x (goal >= 10)\n", pyMs / best);
    return 0;
}
