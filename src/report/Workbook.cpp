/*
 * Writes grids and reports into xlsx workbooks through the xlsxwriter C library. Plain grids go
 * cell by cell as text, either all at once or row by row through GridWorkbookStream. Report sheets
 * go through ReportSheetWriter, which writes in sheet-row order: the title rows, then the grid
 * rows with the chart's formula table beside them, then the totals, the notes, the column widths
 * and the chart. ReportWorkbook holds the shared formats and the sheets. It writes a sheet either
 * from a stored grid (write) or as rows arrive through a Stream, which is made by stream and
 * closed by endStream. finish completes the file.
 */
#include "report/Workbook.h"

#include "core/Errors.h"
#include "report/Comparison.h"
#include "report/ReportDocument.h"
#include "report/ResultGrid.h"
#include "workbook/WorkbookWriter.h"

#include <QByteArray>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The text number format ("@", built-in format 49) every cell of a grid workbook carries.
lxw_format* textFormat(StagedWorkbook& wb) {
    lxw_format* text = workbook_add_format(wb.get());
    format_set_num_format_index(text, 49);
    return text;
}

// rows is passed in because a streamed grid reports the row count reached so far, not its final
// one.
EWorkbookError gridTooLarge(const ResultGrid& grid, int rows) {
    return EWorkbookError(
        QStringLiteral("表格 %1 有 %2 行 %3 列，一张工作表最多只能容纳 %4 行 %5 列")
            .arg(grid.name())
            .arg(rows)
            .arg(grid.colCount())
            .arg(kWorkbookMaxRows)
            .arg(kWorkbookMaxCols));
}

void writeGridRow(SheetOutput& sheet, const ResultGrid& grid, int r, lxw_format* text) {
    for (int c = 0; c < grid.colCount(); ++c)
        sheet.text(r, c, grid.cell(c, r), text);
}

} // namespace

void WriteGridsToWorkbook(const QList<const ResultGrid*>& grids, const QString& path) {
    if (grids.isEmpty())
        throw EWorkbookError(QStringLiteral("没有要写入 %1 的表格").arg(path));

    // Check everything that can be checked before a file is touched.
    QSet<QString> names;
    for (const ResultGrid* g : grids) {
        // Names are compared case-folded, so "Sales" and "SALES" count as the same sheet.
        const QString folded = g->name().toCaseFolded();
        if (names.contains(folded))
            throw EWorkbookError(QStringLiteral("两个表格的工作表名称相同：%1").arg(g->name()));
        names.insert(folded);
        if (g->rowCount() > kWorkbookMaxRows || g->colCount() > kWorkbookMaxCols)
            throw gridTooLarge(*g, g->rowCount());
    }

    StagedWorkbook wb(path);
    lxw_format* text = textFormat(wb);
    for (const ResultGrid* g : grids) {
        SheetOutput sheet(wb.addSheet(g->name()), g->name());
        for (int r = 0; r < g->rowCount(); ++r)
            writeGridRow(sheet, *g, r, text);
    }
    wb.finish();
}

// wb is declared before text and sheet, and members are built in that order, so both initializers
// find the workbook already made.
struct GridWorkbookStream::Parts {
    explicit Parts(const QString& path, const QString& name)
        : wb(path), text(textFormat(wb)), sheet(wb.addSheet(name), name) {}
    StagedWorkbook wb;
    lxw_format* text;
    SheetOutput sheet;
};

GridWorkbookStream::GridWorkbookStream(const QString& path, const QString& sheetName)
    : m_parts(std::make_unique<Parts>(path, sheetName)) {}

GridWorkbookStream::~GridWorkbookStream() = default;

void GridWorkbookStream::writeRow(const ResultGrid& grid, int row) {
    if (row >= kWorkbookMaxRows || grid.colCount() > kWorkbookMaxCols)
        throw gridTooLarge(grid, std::max(row + 1, grid.rowCount()));
    writeGridRow(m_parts->sheet, grid, row, m_parts->text);
}

void GridWorkbookStream::finish() {
    m_parts->wb.finish();
}

// ---- report workbooks ------------------------------------------------------------------------

namespace {

// Each format is made by workbook_add_format and belongs to the workbook; ReportWorkbook builds
// them once and every sheet writer shares them.
struct Formats {
    lxw_format* text = nullptr;
    lxw_format* header = nullptr;
    lxw_format* integer = nullptr;
    lxw_format* amount = nullptr;
    lxw_format* percent = nullptr;
    lxw_format* title = nullptr;
    lxw_format* caption = nullptr;
};

// Rows whose texts make a column's width: the first ones.
constexpr int kWidthSampleRows = 2000;

// The width of a text in characters, wide characters counting two.
int textWidth(const QString& t) {
    int w = 0;
    for (QChar ch : t)
        w += ch.unicode() >= 0x2E80 ? 2 : 1;
    return w;
}

// Whether a total's text is an amount (two decimals) rather than a count.
bool isAmountText(const QString& total) {
    // "1,234.50" is an amount; "1234" is a count.
    return total.contains(QLocale().decimalPoint()) || total.contains(QLatin1Char('.'));
}

// The sheet's range of a grid column, rows first … last counted from 0.
QString absoluteRange(int firstRow, int lastRow, int col) {
    // Makes a cell name absolute by moving its letters and its digits behind a '$' each, e.g. B4
    // becomes $B$4, so the formulas keep their ranges when copied.
    auto abs = [](const QString& name) {
        QString letters, digits;
        for (QChar ch : name)
            (ch.isDigit() ? digits : letters) += ch;
        return QLatin1Char('$') + letters + QLatin1Char('$') + digits;
    };
    return abs(SheetCellName(firstRow, col)) + QLatin1Char(':') + abs(SheetCellName(lastRow, col));
}

} // namespace

// One report sheet, written row after row: the titles, the grid's rows as they come (with the
// chart's table beside them where the grid's extent is known in advance), then the totals, the
// notes, the column widths (from the first rows' texts) and the chart.
class ReportSheetWriter {
public:
    // gridRows: the grid's rows when known before they are written (a stored grid), else -1.
    ReportSheetWriter(lxw_workbook* wb, lxw_worksheet* ws, const Formats& f,
                      const ReportDocument& doc, const QString& sheetName, bool titles,
                      int gridCols, int gridRows)
        : m_wb(wb), m_ws(ws), m_f(f), m_doc(doc), m_cols(gridCols), m_name(sheetName),
          m_sheet(sheetName.toUtf8()), m_out(ws, sheetName) {
        // With titles, row 0 holds the title, row 1 the period, and row 2 stays blank, so the
        // grid's header is on row 3.
        m_top = titles ? 3 : 0;
        const ChartData& c = doc.chart;
        // The table's formulas need the grid's last row while the table is being written beside
        // the first rows, so it is only made when the row count is known in advance.
        m_table = gridRows >= 0 && !c.isEmpty() && c.source != ChartSource::GridRows;
        m_gridEnd = m_top + std::max(gridRows, 0);
        m_tableCol = m_cols + 1;
        // One header row plus a row per category, e.g. top 3 and 5 categories: rows 3 to 8, end 9.
        m_tableEnd = m_table ? m_top + 1 + c.count() : m_top;
        m_tableCols = c.hasSecond() ? 3 : 2;
        m_widest.assign(static_cast<size_t>(m_cols), 0);
        // The totals' captions go into column 0, so they set its starting width.
        if (m_cols > 0)
            m_widest[0] = captionWidth();
        for (int r = 0; titles && r < m_top; ++r) {
            if (r == 0)
                text(r, 0, m_doc.title, m_f.title);
            if (r == 1 && !m_doc.period.isEmpty())
                text(r, 0, PeriodCaption(m_doc.period), m_f.caption);
        }
    }

    // Grid row gridRow (0: the headers), its cells given by column.
    void gridRow(int gridRow, const std::function<QString(int column)>& cell) {
        const int r = checkRow(gridRow);
        for (int c = 0; c < m_cols; ++c) {
            const QString t = cell(c);
            sample(gridRow, c, t);
            gridCell(gridRow, r, c, t);
        }
        // The table rows beside the grid go out together with the grid row of the same sheet row.
        if (m_table && r < m_tableEnd)
            tableRow(r - m_top, r);
        m_rows = gridRow + 1;
    }

    // A data row from its UTF-8 cells, as they come: text columns go to the sheet as they are.
    void gridRowUtf8(int gridRow, const QByteArrayView* cells, int count) {
        const int r = checkRow(gridRow);
        for (int c = 0; c < m_cols; ++c) {
            const QByteArrayView bytes = c < count ? cells[c] : QByteArrayView();
            // After the sample rows, text columns skip decoding: their bytes need no width sample
            // and no number parsing.
            if (gridRow < kWidthSampleRows || m_doc.kind(c) != ColumnKind::Text) {
                const QString t = QString::fromUtf8(bytes);
                sample(gridRow, c, t);
                gridCell(gridRow, r, c, t);
            } else {
                m_out.textUtf8(r, c, bytes, m_f.text);
            }
        }
        m_rows = gridRow + 1;
    }

    // After the grid's last row; the totals and notes of the document given (those of a run
    // whose rows came as they were written are known only now).
    void finish(const ReportDocument& doc) {
        // The copy of the document takes the final totals and notes; its other parts stay as given
        // when the writer was made.
        m_doc.totals = doc.totals;
        m_doc.notes = doc.notes;
        m_gridEnd = m_top + m_rows;
        m_totalsRow = m_gridEnd + 1;
        for (int c = 0; c < m_cols; ++c)
            worksheet_set_column(m_ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                 std::clamp(m_widest[static_cast<size_t>(c)] + 2, 6, 60), nullptr);
        if (m_table)
            worksheet_set_column(m_ws, static_cast<lxw_col_t>(m_tableCol),
                                 static_cast<lxw_col_t>(m_tableCol + m_tableCols - 1), 12, nullptr);
        // Freezes every row down to and including the grid's header row.
        worksheet_freeze_panes(m_ws, static_cast<lxw_row_t>(m_top + 1), 0);
        // For top 3 with 10 grid rows, gridEnd is 13, row 13 is left blank, two totals are on rows
        // 14 and 15, one note is on row 16, and lastRow is 17; the table can run past all of them.
        const int lastRow = std::max({m_gridEnd, m_tableEnd,
                                      m_totalsRow + static_cast<int>(m_doc.totals.size()) +
                                          static_cast<int>(m_doc.notes.size())});
        // Rows go to the file in order: each row gets all of its cells at once.
        for (int r = m_gridEnd; r < lastRow; ++r) {
            if (m_table && r < m_tableEnd)
                tableRow(r - m_top, r);
            const int t = r - m_totalsRow;
            if (t >= 0 && t < m_doc.totals.size())
                totalRow(m_doc.totals[t], r);
            const int n = t - static_cast<int>(m_doc.totals.size());
            if (n >= 0 && n < m_doc.notes.size())
                text(r, 0, m_doc.notes[n], nullptr);
        }
        if (!m_doc.chart.isEmpty())
            insertChart();
    }

private:
    // The sheet row of a grid row, checked against what a sheet holds.
    int checkRow(int gridRow) const {
        const int r = m_top + gridRow;
        // Keeps room for the blank row, the totals and the notes after the grid, so finish never
        // runs past the sheet.
        const int after = 2 + static_cast<int>(m_doc.totals.size() + m_doc.notes.size());
        if (r + after >= kWorkbookMaxRows)
            throw EWorkbookError(QStringLiteral("报表“%1”超过 %2 行，一张工作表最多只能容纳 %2 行")
                                     .arg(m_doc.title.isEmpty() ? m_name : m_doc.title)
                                     .arg(kWorkbookMaxRows));
        return r;
    }

    // The first rows' texts make the columns' widths.
    void sample(int gridRow, int c, const QString& t) {
        if (gridRow < kWidthSampleRows)
            m_widest[static_cast<size_t>(c)] =
                std::max(m_widest[static_cast<size_t>(c)], textWidth(t));
    }

    int captionWidth() const {
        int w = 0;
        for (const ReportTotal& t : m_doc.totals)
            w = std::max(w, static_cast<int>(t.caption.size()) * 2);
        return w;
    }

    void text(int r, int c, const QString& t, lxw_format* format) { m_out.text(r, c, t, format); }

    void number(int r, int c, double v, lxw_format* format) { m_out.number(r, c, v, format); }

    void gridCell(int gridRow, int r, int c, const QString& t) {
        if (gridRow == 0) {
            text(r, c, t, m_f.header);
            return;
        }
        const ColumnKind kind = m_doc.kind(c);
        double v = 0;
        // Total and Percent columns first try a percent value, so "12.5%" becomes a number with
        // the percent format.
        if ((kind == ColumnKind::Total || kind == ColumnKind::Percent) && PercentValue(t, &v)) {
            number(r, c, v, m_f.percent);
            return;
        }
        // A Total text that TotalValue cannot read falls through and is written as text.
        if (kind == ColumnKind::Total && !t.isEmpty()) {
            if (TotalValue(t, &v)) {
                number(r, c, v, isAmountText(t) ? m_f.amount : m_f.integer);
                return;
            }
        } else if (kind != ColumnKind::Text && kind != ColumnKind::Percent && !t.isEmpty()) {
            bool ok = false;
            const QStringView text = QStringView(t).trimmed();
            // Integer columns read a whole number, and every other numeric kind a double; both are
            // trimmed first, and a text that fails to parse stays text.
            const double v = kind == ColumnKind::Integer ? static_cast<double>(text.toLongLong(&ok))
                                                         : text.toDouble(&ok);
            if (ok) {
                number(r, c, v, kind == ColumnKind::Amount ? m_f.amount : m_f.integer);
                return;
            }
        }
        text(r, c, t, m_f.text);
    }

    // The chart's table: a header, then per category its label and a formula over the grid.
    void tableRow(int i, int r) {
        const ChartData& c = m_doc.chart;
        if (i == 0) {
            text(r, m_tableCol, c.categoryTitle, m_f.header);
            text(r, m_tableCol + 1, c.valueTitle, m_f.header);
            if (c.hasSecond())
                text(r, m_tableCol + 2, c.secondTitle, m_f.header);
            return;
        }
        // i counts the table's rows with the header as 0, so category k is on table row k + 1.
        const int k = i - 1;
        text(r, m_tableCol, c.categories[k], m_f.text);
        tableFormula(r, m_tableCol + 1, k, c.valueColumn, c.values[k]);
        if (c.hasSecond())
            tableFormula(r, m_tableCol + 2, k, c.secondColumn, c.secondValues.value(k));
    }

    // A formula of the chart's table over grid column col, with the value it gives now.
    void tableFormula(int r, int col, int k, int valueColumn, qint64 value) {
        const ChartData& c = m_doc.chart;
        const int first = m_top + 1;
        // The formula ranges cover the grid's data rows; with no data rows the range still spans
        // one row.
        const int last = std::max(first, m_gridEnd - 1);
        const QString key = QString::number(c.keys[k]);
        // For KeySums, the values of the rows whose category cell equals the key are summed;
        // otherwise the key is counted in the value column. Either way the cell is a formula over
        // the grid.
        const QString formula = c.source == ChartSource::KeySums
                                    ? QStringLiteral("=SUMIF(%1,%2,%3)")
                                          .arg(absoluteRange(first, last, c.categoryColumn), key,
                                               absoluteRange(first, last, valueColumn))
                                    : QStringLiteral("=COUNTIF(%1,%2)")
                                          .arg(absoluteRange(first, last, valueColumn), key);
        // The current value is stored with the formula, so the cell shows it before the formula is
        // calculated again.
        CheckCellWrite(worksheet_write_formula_num(
                           m_ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(col),
                           formula.toUtf8().constData(), m_f.integer, static_cast<double>(value)),
                       r, col, m_name);
    }

    void totalRow(const ReportTotal& t, int r) {
        text(r, 0, t.caption, m_f.caption);
        double v = 0;
        if (PercentValue(t.text, &v))
            number(r, 1, v, m_f.percent);
        else if (TotalValue(t.text, &v))
            number(r, 1, v,
                   t.kind == TotalKind::Amount || t.kind == TotalKind::AmountOfNumbers
                       ? m_f.amount
                       : m_f.integer);
        else
            text(r, 1, t.text, m_f.text);
    }

    void insertChart() {
        const ChartData& c = m_doc.chart;
        // Any shape other than Bars or Line makes a column chart.
        const uint8_t type = c.shape == ChartShape::Bars   ? LXW_CHART_BAR
                             : c.shape == ChartShape::Line ? LXW_CHART_LINE
                                                           : LXW_CHART_COLUMN;
        lxw_chart* chart = workbook_add_chart(m_wb, type);
        if (!chart)
            throw EWorkbookError(QStringLiteral("无法在工作表 %1 上添加图表").arg(m_name));
        int catCol, valCol, secondCol, first, last;
        // With a table, the series read the table's rows below its header: top 3 and 5 categories
        // give rows 4 to 8.
        if (m_table) {
            catCol = m_tableCol;
            valCol = m_tableCol + 1;
            secondCol = m_tableCol + 2;
            first = m_top + 1;
            last = m_top + c.count();
        } else {
            // Without a table, the series read the grid's own columns, starting at its grid row
            // firstRow.
            catCol = c.categoryColumn;
            valCol = c.valueColumn;
            secondCol = c.secondColumn;
            first = m_top + c.firstRow;
            last = first + c.count() - 1;
        }
        const QByteArray seriesName = c.valueTitle.toUtf8();
        addSeries(chart, seriesName, catCol, valCol, first, last);
        if (c.hasSecond())
            addSeries(chart, c.secondTitle.toUtf8(), catCol, secondCol, first, last);
        const QByteArray title = c.title.toUtf8();
        chart_title_set_name(chart, title.constData());
        const QByteArray catTitle = c.categoryTitle.toUtf8();
        // In a bar chart the library's y axis is the category axis, standing at the left, and
        // its x axis the value axis along the bottom; in a column chart the other way round.
        const bool bars = c.shape == ChartShape::Bars;
        lxw_chart_axis* categoryAxis = bars ? chart->y_axis : chart->x_axis;
        lxw_chart_axis* valueAxis = bars ? chart->x_axis : chart->y_axis;
        chart_axis_set_name(categoryAxis, catTitle.constData());
        chart_axis_set_name(valueAxis, seriesName.constData());
        if (bars) {
            // The first category (the largest) at the top, the values still growing from the
            // left with their axis along the bottom: the categories run top down and the value
            // axis crosses them after the last one.
            chart_axis_set_reverse(categoryAxis);
            chart_axis_set_crossing_max(categoryAxis);
        }
        // Two series say which is which; one needs no legend.
        chart_legend_set_position(chart,
                                  c.hasSecond() ? LXW_CHART_LEGEND_BOTTOM : LXW_CHART_LEGEND_NONE);

        lxw_chart_options options{};
        options.x_offset = 10;
        // More than 12 categories make column and line charts wider.
        options.x_scale = c.count() > 12 && c.shape != ChartShape::Bars ? 1.6 : 1.2;
        // A bar chart grows with its bars, e.g. 15 categories with two series give 3.0, and 8 with
        // one give 1.0.
        options.y_scale = c.shape == ChartShape::Bars
                              ? std::clamp(c.count() * (c.hasSecond() ? 2 : 1) / 10.0, 1.0, 3.0)
                              : 1.2;
        // The chart is placed one column after the table, or one column after the grid when there
        // is no table.
        const int col = (m_table ? m_tableCol + m_tableCols + 1 : m_cols + 1);
        const lxw_error err = worksheet_insert_chart_opt(
            m_ws, static_cast<lxw_row_t>(m_top), static_cast<lxw_col_t>(col), chart, &options);
        if (err != LXW_NO_ERROR)
            throw EWorkbookError(QStringLiteral("无法在工作表 %1 上放置图表（%2）")
                                     .arg(m_name, XlsxWriterError(err)));
    }

    void addSeries(lxw_chart* chart, const QByteArray& name, int catCol, int valCol, int first,
                   int last) {
        // The category and value ranges are given by sheet name and cell numbers rather than as a
        // formula text.
        lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
        chart_series_set_name(series, name.constData());
        chart_series_set_categories(series, m_sheet.constData(), static_cast<lxw_row_t>(first),
                                    static_cast<lxw_col_t>(catCol), static_cast<lxw_row_t>(last),
                                    static_cast<lxw_col_t>(catCol));
        chart_series_set_values(series, m_sheet.constData(), static_cast<lxw_row_t>(first),
                                static_cast<lxw_col_t>(valCol), static_cast<lxw_row_t>(last),
                                static_cast<lxw_col_t>(valCol));
    }

    lxw_workbook* m_wb;
    lxw_worksheet* m_ws;
    const Formats& m_f;
    // Kept as a copy, so finish can replace its totals and notes.
    ReportDocument m_doc;
    int m_cols;
    QString m_name;
    QByteArray m_sheet;
    SheetOutput m_out;
    // Per column, over the first rows.
    std::vector<int> m_widest; // per column, over the first rows
    int m_rows = 0;            // grid rows written
    int m_top = 0;
    int m_gridEnd = 0;
    int m_totalsRow = 0;
    bool m_table = false;
    int m_tableCol = 0;
    int m_tableEnd = 0;
    int m_tableCols = 2; // the chart table's columns: category, value(s)
};

// ---- the workbook, sheet by sheet -----------------------------------------------------------

// The rows of a streamed sheet into its ReportSheetWriter, made when the headers give the columns.
class ReportWorkbook::Stream : public GridRowWriter {
public:
    Stream(ReportWorkbook& wb, int sheet, std::function<ReportDocument()> document)
        : m_wb(wb), m_sheet(sheet), m_document(std::move(document)) {}

    void header(const QStringList& cells) override {
        // The writer is made only here, since the header gives the column count; the rows are
        // unknown (-1), so no chart table is made.
        m_writer = m_wb.sheetWriter(m_sheet, m_document(), static_cast<int>(cells.size()), -1);
        m_writer->gridRow(0, [&cells](int c) { return cells.value(c); });
        m_rows = 1;
    }

    void row(const QByteArrayView* cells, int count) override {
        // header must come first: before it there is no writer.
        m_writer->gridRowUtf8(m_rows++, cells, count);
    }

    void finish(const ReportDocument& doc) {
        if (!m_writer)
            throw EWorkbookError(QStringLiteral("报表“%1”没有表头").arg(doc.title));
        m_writer->finish(doc);
    }

private:
    ReportWorkbook& m_wb;
    int m_sheet;
    std::function<ReportDocument()> m_document;
    std::unique_ptr<ReportSheetWriter> m_writer;
    int m_rows = 0;
};

struct ReportWorkbook::Parts {
    explicit Parts(const QString& path) : wb(path) {}
    StagedWorkbook wb;
    Formats f;
    std::vector<std::pair<QString, lxw_worksheet*>> sheets;
    std::unique_ptr<Stream> stream;
};

ReportWorkbook::ReportWorkbook(const QString& path, bool titles)
    : m_parts(std::make_unique<Parts>(path)), m_titles(titles) {
    Formats& f = m_parts->f;
    lxw_workbook* wb = m_parts->wb.get();
    f.text = workbook_add_format(wb);
    format_set_num_format_index(f.text, 49);
    f.header = workbook_add_format(wb);
    format_set_num_format_index(f.header, 49);
    format_set_bold(f.header);
    f.integer = workbook_add_format(wb);
    format_set_num_format_index(f.integer, 1); // "0"
    f.amount = workbook_add_format(wb);
    format_set_num_format_index(f.amount, 4); // "#,##0.00"
    f.percent = workbook_add_format(wb);
    // There is no built-in index used for one decimal place, so the percent format is given as a
    // text.
    format_set_num_format(f.percent, "0.0%");
    f.title = workbook_add_format(wb);
    format_set_bold(f.title);
    format_set_font_size(f.title, 14);
    f.caption = workbook_add_format(wb);
    format_set_bold(f.caption);
}

ReportWorkbook::~ReportWorkbook() = default;

// Returns the sheet's index for sheetWriter, write and stream; the name is checked case-folded
// against the sheets added so far.
int ReportWorkbook::addSheet(const QString& name) {
    for (const auto& [other, ws] : m_parts->sheets)
        if (other.toCaseFolded() == name.toCaseFolded())
            throw EWorkbookError(QStringLiteral("两个报表的工作表名称相同：%1").arg(name));
    m_parts->sheets.emplace_back(name, m_parts->wb.addSheet(name));
    return static_cast<int>(m_parts->sheets.size()) - 1;
}

std::unique_ptr<ReportSheetWriter> ReportWorkbook::sheetWriter(int sheet, const ReportDocument& doc,
                                                               int cols, int rows) {
    const auto& [name, ws] = m_parts->sheets.at(static_cast<size_t>(sheet));
    // Five columns are kept free past the grid: one gap, up to three table columns and one more
    // gap before the chart.
    if (cols + 5 > kWorkbookMaxCols)
        throw EWorkbookError(QStringLiteral("报表“%1”有 %2 列，一张工作表最多只能容纳 %3 列")
                                 .arg(doc.title.isEmpty() ? name : doc.title)
                                 .arg(cols)
                                 .arg(kWorkbookMaxCols));
    return std::make_unique<ReportSheetWriter>(m_parts->wb.get(), ws, m_parts->f, doc, name,
                                               m_titles, cols, rows);
}

// The grid is stored, so its row count is known and the chart's table can be written beside it.
void ReportWorkbook::write(int sheet, const ReportDocument& doc) {
    const ResultGrid& grid = *doc.grid;
    std::unique_ptr<ReportSheetWriter> writer =
        sheetWriter(sheet, doc, grid.colCount(), grid.rowCount());
    for (int r = 0; r < grid.rowCount(); ++r)
        writer->gridRow(r, [&grid, r](int c) { return grid.cell(c, r); });
    writer->finish(doc);
}

// The returned writer lives until endStream, which must be called before the next stream or
// finish.
GridRowWriter& ReportWorkbook::stream(int sheet, std::function<ReportDocument()> document) {
    m_parts->stream = std::make_unique<Stream>(*this, sheet, std::move(document));
    return *m_parts->stream;
}

void ReportWorkbook::endStream(const ReportDocument& doc) {
    // Only a stream that got its header can finish; one without a header throws here.
    if (m_parts->stream)
        m_parts->stream->finish(doc);
    m_parts->stream.reset();
}

void ReportWorkbook::finish() {
    m_parts->wb.finish();
}

void WriteReportWorkbook(const QList<ReportDocument>& documents, const QString& path, bool titles) {
    if (documents.isEmpty())
        throw EWorkbookError(QStringLiteral("没有要写入 %1 的报表").arg(path));
    QSet<QString> names;
    for (const ReportDocument& d : documents) {
        const QString name = d.sheetName.isEmpty() ? d.grid->name() : d.sheetName;
        if (names.contains(name.toCaseFolded()))
            throw EWorkbookError(QStringLiteral("两个报表的工作表名称相同：%1").arg(name));
        names.insert(name.toCaseFolded());
        // Reserves the title rows, a blank row and one more, and a row for each total and note.
        const int extraRows = (titles ? 3 : 0) + 2 + static_cast<int>(d.totals.size()) +
                              static_cast<int>(d.notes.size());
        if (d.grid->rowCount() + extraRows > kWorkbookMaxRows ||
            d.grid->colCount() + 5 > kWorkbookMaxCols)
            throw EWorkbookError(
                QStringLiteral("报表“%1”有 %2 行 %3 列，一张工作表最多只能容纳 %4 行 %5 列")
                    .arg(d.title.isEmpty() ? name : d.title)
                    .arg(d.grid->rowCount())
                    .arg(d.grid->colCount())
                    .arg(kWorkbookMaxRows)
                    .arg(kWorkbookMaxCols));
    }
    // Every document has been checked before the workbook is made.
    ReportWorkbook wb(path, titles);
    for (const ReportDocument& d : documents)
        wb.write(wb.addSheet(d.sheetName.isEmpty() ? d.grid->name() : d.sheetName), d);
    wb.finish();
}
