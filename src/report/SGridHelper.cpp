/*
 * Gives every result grid the same style, error box and data handling: query rows are copied into
 * a grid, rows are numbered, and columns are sized to their longest text. The copies run inside
 * guarded, which brackets them with beginUpdate and endUpdate and turns an ETambrixError or
 * std::exception into an error box. Column sizing chains LongestCellText, TextPixelWidth and
 * AutoSizeColumn.
 */
#include "report/SGridHelper.h"

#include "core/AnsiCodePage.h"
#include "core/Errors.h"
#include "core/Reporter.h"
#include "report/ResultGrid.h"

#include <exception>

void StyleGrid(ResultGrid& grid) {
    grid.setStyle(kGridFixedColor, kGridColor, kGridOptions);
}

void ShowError(const QString& message) {
    Reporter().errorBox(QStringLiteral("错误"), message);
}

namespace {
// Runs a copy; an error ends it and is shown with ShowError.
template <typename F> void guarded(ResultGrid& grid, F&& copy) {
    // endUpdate is called on each of the three exits below, so a caught error leaves the grid out
    // of its update state before the box is shown.
    grid.beginUpdate();
    try {
        copy();
    } catch (const ETambrixError& e) {
        grid.endUpdate();
        ShowError(e.message());
        return;
    } catch (const std::exception& e) {
        grid.endUpdate();
        ShowError(QString::fromLocal8Bit(e.what()));
        return;
    }
    grid.endUpdate();
}
} // namespace

void FillGridFromQuery(ResultGrid& grid, QueryResult& result, int firstCol, int firstRow) {
    guarded(grid, [&] {
        const int records = result.recordCount();
        if (records > 0) {
            const int fields = result.fieldCount();
            // The grid grows to hold the block after the fixed rows and columns, e.g. firstRow 1
            // and 5 records give 6 rows.
            grid.setRowCount(firstRow + records);
            grid.setColCount(firstCol + fields);
            grid.setResultBlock(result, firstCol, firstRow);
            // setResultBlock has taken the rows, so the result is moved to its end for the caller.
            while (!result.eof())
                result.next();
        } else {
            // No rows: row 0 is kept, and one row is left whose cells are all cleared.
            grid.setRowCount(2);
            for (int c = 0; c < grid.colCount(); ++c)
                grid.setCell(c, 1, QString());
        }
    });
}

// The grid is not resized, so it must already have a row for each remaining record from row on,
// and firstCol + fieldCount columns.
void AppendGridFromQuery(ResultGrid& grid, QueryResult& result, int firstCol, int row) {
    guarded(grid, [&] {
        const int fields = result.fieldCount();
        while (!result.eof()) {
            for (int f = 0; f < fields; ++f)
                grid.setCell(firstCol + f, row, result.value(f));
            result.next();
            ++row;
        }
    });
}

void NumberRows(ResultGrid& grid, int col, int fromRow) {
    grid.beginUpdate();
    // Rows fromRow to the last get 1, 2, …; with 5 rows and fromRow 1, rows 1 to 4 get 1 to 4.
    for (int k = 1; k <= grid.rowCount() - fromRow; ++k)
        grid.setCell(col, fromRow + k - 1, QString::number(k));
    grid.endUpdate();
}

QString LongestCellText(const ResultGrid& grid, int col, int fromRow) {
    int best = -1;
    int bestLength = 0;
    for (int r = fromRow; r < grid.rowCount(); ++r) {
        const int length = grid.cellLength(col, r);
        // Only a strictly longer cell wins, so the first of equal lengths is kept, and a column of
        // empty cells gives an empty text.
        if (length > bestLength) {
            best = r;
            bestLength = length;
        }
    }
    return best >= 0 ? grid.cell(col, best) : QString();
}

int TextPixelWidth(const QString& text) {
    int width = 0;
    for (QChar ch : text)
        width += IsWideAnsiChar(ch.unicode()) ? 20 : 8;
    return width;
}

void AutoSizeColumn(ResultGrid& grid, int col) {
    // Row 0 is sampled too, so a header longer than every value sets the width; three pixels are
    // added to the text's width.
    grid.setColWidth(col, TextPixelWidth(LongestCellText(grid, col, 0)) + 3);
}

void AutoSizeColumns(ResultGrid& grid) {
    for (int c = 0; c < grid.colCount(); ++c)
        AutoSizeColumn(grid, c);
}

QDate DefaultStartDate(const QDate& today) {
    return today.addMonths(-1);
}
