// The rows of a run as they pass: the totals computed row by row, and the course of a run whose
// rows go straight to an output (ReportRun::stream).

#include "core/Clock.h"
#include "core/Errors.h"
#include "db/ADOHelper.h"
#include "db/QueryResult.h"
#include "report/ReportRun.h"
#include "report/SGridHelper.h"

#include <QLocale>
#include <cmath>

// ---- totals ----------------------------------------------------------------------------------

double CellDecimal(const QString& text) {
    // Tries the C form first ("1234.5"), then the system locale's form, so text written with the
    // system's separators is also read.
    const QString t = text.trimmed();
    bool ok = false;
    double v = QLocale::c().toDouble(t, &ok);
    if (!ok)
        v = QLocale().toDouble(t, &ok);
    // Infinite and NaN values are rejected like unreadable text, so a total never becomes
    // non-finite from one cell.
    if (!ok || !std::isfinite(v))
        throw EConvertError(QStringLiteral("“%1”不是有效的数值").arg(text));
    return v;
}

bool IsCellDecimal(const QString& text) {
    try {
        CellDecimal(text);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

// One accumulator per spec, in spec order; that index is the one finish passes to set.
RowTotals::RowTotals(const std::vector<TotalSpec>& specs) {
    for (const TotalSpec& spec : specs) {
        Total t;
        t.spec = spec;
        m_totals.push_back(t);
    }
}

void RowTotals::add(int row, const std::function<QString(int column)>& cell) {
    // Counted for every row, even when every total has failed; Count totals report just this.
    ++m_rows;
    for (Total& t : m_totals) {
        // A total that already failed stops reading cells; its first message is thrown by finish.
        if (!t.error.isEmpty())
            continue;
        try {
            switch (t.spec.kind) {
            case TotalKind::Count:
                break;
            case TotalKind::Sum:
                t.sum += CellInteger(cell(t.spec.column));
                break;
            case TotalKind::Amount:
                t.amount += CellDecimal(cell(t.spec.column));
                break;
            // Unlike Amount, a non-numeric cell is skipped rather than failing the total; the row
            // number and first-column text are kept only for the first kSkippedRowsNamed.
            case TotalKind::AmountOfNumbers:
                try {
                    t.amount += CellDecimal(cell(t.spec.column));
                } catch (const EConvertError&) {
                    if (t.skipped++ < kSkippedRowsNamed)
                        t.firstSkipped.append({row, cell(0)});
                }
                break;
            }
        } catch (const EConvertError& e) {
            // For Sum and Amount, the first bad cell fails that total for good.
            t.error = e.message();
        }
    }
}

// Totals before the first failed one have already been passed to set when finish throws for it.
void RowTotals::finish(const std::function<void(int index, const QString& text)>& set,
                       const QStringList& headers, QStringList* skipped) const {
    for (size_t i = 0; i < m_totals.size(); ++i) {
        const Total& t = m_totals[i];
        if (!t.error.isEmpty())
            throw EConvertError(t.error);
        switch (t.spec.kind) {
        case TotalKind::Count:
            set(static_cast<int>(i), QString::number(m_rows));
            break;
        case TotalKind::Sum:
            set(static_cast<int>(i), QString::number(t.sum));
            break;
        case TotalKind::Amount:
        case TotalKind::AmountOfNumbers:
            set(static_cast<int>(i), FormatAmount(t.amount));
            break;
        }
        // The skipped-rows message is named by the header of the spec's column.
        if (skipped && t.skipped > 0)
            skipped->append(
                SkippedRowsMessage(headers.value(t.spec.column), t.skipped, t.firstSkipped));
    }
}

// ---- a run whose rows go straight to an output -----------------------------------------------

// Shapes each row of the backend into the grid's columns (the rank number first where the
// report numbers its rows) for the writer, and counts the totals on the way.
class ReportRun::StreamSink : public RowSink {
public:
    StreamSink(ReportRun& run, GridRowWriter& writer)
        : m_run(run), m_writer(writer), m_totals(run.m_shape.totals) {}

    void begin(const QStringList& fieldNames) override {
        m_fields = static_cast<int>(fieldNames.size()); // only ever before the first row
    }

    void row(const QByteArrayView* cells) override {
        const ReportShape& shape = m_run.m_shape;
        // On the first row only, before anything is counted: the grid gets its columns from the
        // field count, and the header line is written once.
        if (m_totals.rows() == 0) {
            m_run.shapeColumns(m_fields);
            m_writer.header(m_run.m_grid.rowTexts(0));
            m_cells.assign(static_cast<size_t>(m_run.m_grid.colCount()), QByteArrayView());
        }
        // Rows are numbered from 1.
        const int row = m_totals.rows() + 1;
        if (shape.rankNumbers) {
            // m_rank owns the bytes so the view in cell 0 stays valid until the next row.
            m_rank = QByteArray::number(row);
            m_cells[0] = m_rank;
        }
        // Fields that fall beyond the grid's width are dropped.
        for (int f = 0; f < m_fields && shape.firstColumn + f < static_cast<int>(m_cells.size());
             ++f)
            m_cells[static_cast<size_t>(shape.firstColumn + f)] = cells[f];
        m_totals.add(row, [this](int column) {
            return column >= 0 && column < static_cast<int>(m_cells.size())
                       ? QString::fromUtf8(m_cells[static_cast<size_t>(column)])
                       : QString();
        });
        m_writer.row(m_cells.data(), static_cast<int>(m_cells.size()));
    }

    const RowTotals& totals() const { return m_totals; }

private:
    ReportRun& m_run;
    GridRowWriter& m_writer;
    RowTotals m_totals;
    int m_fields = 0;
    std::vector<QByteArrayView> m_cells;
    QByteArray m_rank;
};

// Leaves only the header row, makes the grid firstColumn + fields wide and writes the headers that
// were waiting for those columns.
void ReportRun::shapeColumns(int fields) {
    m_grid.beginUpdate();
    m_grid.setRowCount(1);
    m_grid.setColCount(m_shape.firstColumn + fields);
    applyPendingHeaders();
    m_grid.endUpdate();
}

bool ReportRun::canStream(const ReportJob& job) const {
    // A summary is computed over the whole grid, so only a single-statement run without one can
    // pass rows straight to the writer.
    return m_shape.summary == nullptr && job.single();
}

void ReportRun::stream(const ReportJob& job, GridRowWriter& writer, QueryControl* control,
                       DbSession* session) {
    if (!job.headers.isEmpty())
        writeHeaders(job.headers);
    setShown(job, CurrentDateTime()); // the heading of an output is written before the rows
    StreamSink sink(*this, writer);
    // The caller's session, or one opened for this run and closed with it.
    if (session) {
        ExecuteJob(job, *session, sink, control);
    } else {
        DbSession own(GetConnectionString(SybaseKind()));
        ExecuteJob(job, own, sink, control);
    }
    // Cancellation is checked once the statement is over and throws from here, before any total is
    // set.
    if (control)
        control->throwIfCancelled();
    // With no rows the sink never wrote the header, so show builds the empty grid and each of its
    // rows is written through the writer.
    if (sink.totals().rows() == 0) {
        QueryResult none;
        show(none); // the grid of a result without records: the headers and one empty row
        for (int r = 0; r < m_grid.rowCount(); ++r) {
            const QStringList texts = m_grid.rowTexts(r);
            if (r == 0) {
                writer.header(texts);
                continue;
            }
            // The UTF-8 buffers must outlive the views passed to writer.row.
            std::vector<QByteArray> utf8;
            for (const QString& t : texts)
                utf8.push_back(t.toUtf8());
            const std::vector<QByteArrayView> cells(utf8.begin(), utf8.end());
            writer.row(cells.data(), static_cast<int>(cells.size()));
        }
        return;
    }
    QStringList errors;
    // The totals are set on the run so its windows show them; skipped-row messages are shown after
    // every total is set.
    sink.totals().finish([this](int index, const QString& text) { setTotal(index, text); },
                         m_grid.rowTexts(0), &errors);
    for (const QString& message : errors)
        ShowError(message);
    emit rowsShown(sink.totals().rows());
}
