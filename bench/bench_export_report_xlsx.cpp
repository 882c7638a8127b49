// Export of a report grid of 1,000,000 cells (200,000 rows x 5 columns: rank, card number,
// name, balance, count) with number columns, through WriteReportWorkbook, side by side with a
// minimal program that writes the same typed cells straight through libxlsxwriter (numbers
// already parsed, texts already in UTF-8, the same formats and constant-memory mode), in one run.
// Best of three rounds each.
//
//   bench_export_report_xlsx [cells]

#include "report/ReportDocument.h"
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

// Each column's kind, in this array, decides two things: which direct write call the column gets,
// and what the report document is told about it. Three of the five are not Text, which is where "3
// of them numbers" comes from.
constexpr int kCols = 5;
const ColumnKind kKinds[kCols] = {ColumnKind::Integer, ColumnKind::Text, ColumnKind::Text,
                                  ColumnKind::Amount, ColumnKind::Integer};

// Each cell's text depends only on its row and column, so every round writes the same data. For
// row 12345: "12345", "0020222345", "读者623" (12345 % 977), "-23.45" (12345 % 5000 = 2345, divided
// by 100), and "24" (12345 % 37).
QString textFor(int row, int col) {
    switch (col) {
    case 0:
        return QString::number(row);
    case 1:
        return QStringLiteral("00%1").arg(20210000 + row);
    case 2:
        return QStringLiteral("读者%1").arg(row % 977);
    case 3:
        return QString::number(-(row % 5000) / 100.0, 'f', 2);
    default:
        return QString::number(row % 37);
    }
}

// Holds a cell both as UTF-8 text and as a number parsed in advance. The direct writer then does
// no conversion inside the timed loop. It uses the text for the header and Text columns, and the
// number for the others.
struct Cell {
    std::string text;
    double number = 0;
};

// In constant-memory mode libxlsxwriter requires cells to be written row by row in ascending
// order, which is why the loop runs row-major.
void writeDirect(const std::vector<Cell>& cells, int rows, const char* path) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path, &options);
    lxw_format* text = workbook_add_format(wb);
    format_set_num_format_index(text, 49);
    lxw_format* header = workbook_add_format(wb);
    format_set_num_format_index(header, 49);
    format_set_bold(header);
    lxw_format* integer = workbook_add_format(wb);
    format_set_num_format_index(integer, 1);
    lxw_format* amount = workbook_add_format(wb);
    format_set_num_format_index(amount, 4);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "sg");
    worksheet_freeze_panes(ws, 1, 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kCols; ++c) {
            const Cell& cell = cells[static_cast<size_t>(r) * kCols + c];
            // Row 0 always gets the bold header format, whatever its column's kind.
            if (r == 0)
                worksheet_write_string(ws, r, c, cell.text.c_str(), header);
            else if (kKinds[c] == ColumnKind::Text)
                worksheet_write_string(ws, r, c, cell.text.c_str(), text);
            else
                worksheet_write_number(ws, r, c, cell.number,
                                       kKinds[c] == ColumnKind::Amount ? amount : integer);
        }
    workbook_close(wb);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int cellsWanted = argc > 1 ? std::atoi(argv[1]) : 1000000;
    // Integer division drops the remainder, and the minimum of 2 keeps a header plus at least one
    // data row. An argument of 3 gives 3 / 5 = 0, so 2 rows.
    const int rows = std::max(2, cellsWanted / kCols);

    ResultGrid grid(kCols, rows);
    std::vector<Cell> cells(static_cast<size_t>(rows) * kCols);
    grid.beginUpdate();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kCols; ++c) {
            // Row 0 carries the headers "列0" to "列4", and every later row holds data.
            const QString t = r == 0 ? QStringLiteral("列%1").arg(c) : textFor(r, c);
            grid.setCell(c, r, t);
            Cell& cell = cells[static_cast<size_t>(r) * kCols + c];
            cell.text = t.toStdString();
            cell.number = t.toDouble();
        }
    grid.endUpdate();

    ReportDocument doc;
    doc.grid = &grid;
    // The document gets the same kinds as writeDirect, so both writers turn the same three columns
    // into numbers.
    doc.kinds.assign(std::begin(kKinds), std::end(kKinds));

    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.xlsx"));
    const QByteArray direct = QFile::encodeName(dir.filePath(QStringLiteral("direct.xlsx")));
    double bestOurs = 1e99, bestDirect = 1e99;
    // The grid and the cell vector are built once, outside the clock, so each round times only the
    // writing. Each round overwrites both files.
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        writeDirect(cells, rows, direct.constData());
        bestDirect = std::min(bestDirect, t.nsecsElapsed() / 1e6);
        t.start();
        WriteReportWorkbook({doc}, ours);
        bestOurs = std::min(bestOurs, t.nsecsElapsed() / 1e6);
    }
    std::printf("cells %d (%d rows x %d columns, 3 of them numbers)\n", rows * kCols, rows, kCols);
    std::printf("libxlsxwriter direct : %8.1f ms  file %lld bytes\n", bestDirect,
                QFile(QString::fromLocal8Bit(direct)).size());
    std::printf("WriteReportWorkbook  : %8.1f ms  file %lld bytes\n", bestOurs, QFile(ours).size());
    // For example, 1300 ms for ours against 1000 ms for the direct writer gives 1.30, exactly at
    // the goal.
    std::printf("ratio                : %8.2f x (goal <= 1.30)\n", bestOurs / bestDirect);
    return 0;
}
