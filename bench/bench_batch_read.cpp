// Reading a workbook of 100,000 rows x 3 columns (ISBNs typed as numbers, titles and authors
// as shared strings, as a spreadsheet program writes them) with ReadActiveSheet, side by side
// with openpyxl reading the same file in read-only mode (Debian's python3-openpyxl), in one run.
// Then the same list as an Excel 97-2003 .xls (written by gnumeric's ssconvert; a sheet of that
// format holds at most 65,536 rows), side by side with xlrd (Debian's python3-xlrd) reading it.
// Each time covers opening the file and reading every cell; the interpreter's start is not
// counted. Best of three rounds each.
//
//   bench_batch_read [rows]

#include "workbook/WorkbookReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <QStandardPaths>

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

const char* kXlrd = R"(
import sys, time
import xlrd
best = None
for _ in range(3):
    t = time.perf_counter()
    wb = xlrd.open_workbook(sys.argv[1])
    sheet = wb.sheet_by_index(0)
    n = 0
    for r in range(sheet.nrows):
        for v in sheet.row_values(r):
            if v != "":
                n += 1
    wb.release_resources()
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

// ReadActiveSheet on the file, every cell touched: the best of three rounds in ms, and the
// cells that hold text.
double timeRead(const QString& path, long* cells) {
    double best = 1e99;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        const SheetCells sheet = ReadActiveSheet(path);
        long n = 0;
        for (int r = 1; r <= sheet.maxRow(); ++r)
            for (int c = 1; c <= sheet.maxCol(); ++c)
                n += sheet.cell(r, c).isEmpty() ? 0 : 1;
        best = std::min(best, t.nsecsElapsed() / 1e6);
        *cells = n;
    }
    return best;
}

// A Python script's "milliseconds cells" for the file.
QList<QByteArray> timePython(const char* script, const QString& path) {
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"), QString::fromUtf8(script), path});
    py.waitForFinished(-1);
    return py.readAllStandardOutput().trimmed().split(' ');
}

void compare(const char* ours, double ms, long cells, const char* theirs,
             const QList<QByteArray>& out) {
    const double pyMs = out.value(0).toDouble();
    std::printf("%-20s: %8.1f ms (%ld cells)\n", ours, ms, cells);
    std::printf("%-20s: %8.1f ms (%s cells)\n", theirs, pyMs, out.value(1).constData());
    if (ms > 0 && pyMs > 0)
        std::printf("%-20s: %8.1f x (goal >= 10)\n", "speed-up", pyMs / ms);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xlsx"));
    makeWorkbook(QFile::encodeName(path).constData(), rows);

    long cells = 0;
    const double best = timeRead(path, &cells);
    std::printf("workbook: %d rows x 3 columns, %lld bytes\n", rows, QFile(path).size());
    compare("ReadActiveSheet", best, cells, "openpyxl read-only", timePython(kOpenpyxl, path));

    const QString ssconvert = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    if (ssconvert.isEmpty()) {
        std::printf("\n.xls: skipped (ssconvert, of Debian's gnumeric, is not installed)\n");
        return 0;
    }
    const int xlsRows = std::min(rows, 65536);
    const QString source = dir.filePath(QStringLiteral("list65536.xlsx"));
    const QString xls = dir.filePath(QStringLiteral("list.xls"));
    makeWorkbook(QFile::encodeName(source).constData(), xlsRows);
    QProcess convert;
    convert.start(ssconvert,
                  {QStringLiteral("--export-type=Gnumeric_Excel:excel_biff8"), source, xls});
    convert.waitForFinished(-1);
    if (!QFile::exists(xls)) {
        std::printf("\n.xls: ssconvert wrote no file\n");
        return 1;
    }
    const double xlsBest = timeRead(xls, &cells);
    std::printf("\nworkbook: %d rows x 3 columns, .xls (BIFF8), %lld bytes\n", xlsRows,
                QFile(xls).size());
    compare("ReadActiveSheet", xlsBest, cells, "xlrd", timePython(kXlrd, xls));
    return 0;
}
