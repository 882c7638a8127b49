/*
 * Builds a report window: a vertical layout with flowing input rows on top, a tab widget holding
 * the grid and the chart below, and a busy/notes line in the tabs' corner. A ReportRun member
 * carries the queries. Its signals drive the busy state (run buttons disabled, then restored to
 * their earlier states), the notes after a stop or an empty result, column kinds and compared
 * totals once rows are shown, and a deferred chart refresh. The add… builders create widgets and
 * keep pointers that later calls depend on: runPeriodJob reads the edits made by addDateRange,
 * compared totals need addTotal with index 0, and notes and the busy bar appear only after
 * addGrid. Excel and PDF exports both go through DocumentOfRun and name their files from what the
 * run last showed.
 */
#include "gui/GuiReportWindow.h"

#include "gui/GuiApplication.h"

#include "core/Errors.h"
#include "core/Reporter.h"
#include "core/StringHelper.h"
#include "gui/GuiChartView.h"
#include "gui/GuiExport.h"
#include "gui/GuiFlowRow.h"
#include "gui/GuiGridView.h"
#include "gui/GuiSaveDialog.h"
#include "report/PdfReport.h"
#include "report/ReportDocument.h"
#include "report/ResultGrid.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

namespace {

// Typing over a date: a click in the year, month or day selects that part, so that the digits
// typed replace it.
class DatePartSelector : public QObject {
public:
    // The filter is parented to the edit, so it is deleted together with it.
    explicit DatePartSelector(QDateEdit* edit) : QObject(edit), m_edit(edit) {}

    // Acts only on a click that left no selection, so a drag-selection is kept. It selects the
    // section the cursor is in; a click among the month digits selects the month. Returning false
    // lets the line edit still handle the release.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* line = qobject_cast<QLineEdit*>(watched);
            if (line && !line->hasSelectedText())
                m_edit->setSelectedSection(m_edit->currentSection());
        }
        return false;
    }

private:
    QDateEdit* m_edit;
};

} // namespace

void SetDefaultDateRange(QDateEdit* start, QDateEdit* end) {
    start->setDate(DefaultRangeStart());
    end->setDate(DefaultRangeEnd());
}

// With WA_DeleteOnClose, closing destroys the window and its run member. The bottom margin is 0
// and the others are 4.
ReportWindow::ReportWindow(QWidget* owner, const QString& caption, const QSize& clientSize,
                           ReportShape shape)
    : QWidget(owner), m_run(std::move(shape)) {
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(clientSize);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(4, 4, 4, 0);
    m_layout->setSpacing(4);

    m_busyTimer = new QTimer(this);
    // While a run is busy, the timer refreshes the elapsed seconds and the fetched rows four times
    // a second.
    m_busyTimer->setInterval(250);
    connect(m_busyTimer, &QTimer::timeout, this, &ReportWindow::updateBusyLine);
    connect(&m_run, &ReportRun::busyChanged, this, &ReportWindow::setBusy);
    connect(&m_run, &ReportRun::statementDone, this, &ReportWindow::statementDone);
    connect(&m_run, &ReportRun::stopped, this, [this] { showNote(StoppedText()); });
    // The column kinds come from what the run shows, so they are set again after each run.
    // m_gridView stays null until addGrid. A note appears only when no records came back.
    connect(&m_run, &ReportRun::rowsShown, this, [this](int records) {
        if (m_gridView)
            m_gridView->setColumnKinds(m_run.shownColumnKinds());
        showComparedTotals();
        if (records == 0)
            showNote(emptyResultNote());
    });
}

void ReportWindow::showComparedTotals() {
    // Does nothing unless addTotal with index 0 made the label. Caption-and-text pairs are joined
    // with two spaces, and the label is hidden when there are no compared items.
    if (!m_comparedTotals)
        return;
    QStringList parts;
    for (const ReportTotal& t : ComparedTotalItems(m_run.shownCompared()))
        parts.append(t.caption + QLatin1Char(' ') + t.text);
    m_comparedTotals->setText(parts.join(QStringLiteral("  ")));
    m_comparedTotals->setToolTip(ComparedPeriodNote(m_run.shownCompared()));
    m_comparedTotals->setVisible(!parts.isEmpty());
}

QString ReportWindow::emptyResultNote() const {
    return QStringLiteral("没有符合条件的记录。");
}

void ReportWindow::showNote(const QString& text) {
    // Before addGrid there is no busy line, so notes are dropped. The stop button is hidden
    // because a note does not stand for a running query.
    if (!m_busyBar)
        return;
    m_busyLabel->setText(text);
    m_stopButton->hide();
    m_busyBar->show();
}

// BusyText(12, 300, stage) gives the stage, "12 秒" and the "已取 300 行" part; with rows 0 the count
// part is left off.
QString ReportWindow::BusyText(int seconds, int rows, const QString& stage) {
    QString text = QStringLiteral("正在查询%1… %2 秒").arg(stage).arg(seconds);
    if (rows > 0)
        text += QStringLiteral("，已取 %1 行").arg(rows);
    return text;
}

QString ReportWindow::StoppedText() {
    return QStringLiteral("查询已停止");
}

void ReportWindow::stopRun() {
    m_run.cancel();
}

void ReportWindow::statementDone() {
    // complete runs under RunGuarded, so its exception is reported instead of leaving the slot.
    // runFinished is emitted either way.
    RunGuarded([this] { m_run.complete(); });
    emit runFinished();
}

void ReportWindow::setBusy(bool busy) {
    // Records each run button's enabled state before disabling it, so the end of the run restores
    // exactly that state; a button that was disabled before the run stays disabled. The restore
    // loop stops at the shorter list. updateBusyLine runs at once so the text shows before the
    // first timer tick.
    if (busy) {
        m_enabledBefore.clear();
        for (QPushButton* b : m_runButtons) {
            m_enabledBefore.append(b->isEnabled());
            b->setEnabled(false);
        }
        setCursor(Qt::BusyCursor);
        if (m_busyBar) {
            m_stopButton->show();
            m_stopButton->setEnabled(true);
            updateBusyLine();
            m_busyBar->show();
        }
        m_busyTimer->start();
    } else {
        m_busyTimer->stop();
        for (int i = 0; i < m_runButtons.size() && i < m_enabledBefore.size(); ++i)
            m_runButtons[i]->setEnabled(m_enabledBefore[i]);
        unsetCursor();
        if (m_busyBar) {
            m_stopButton->hide();
            m_busyBar->hide();
        }
    }
}

void ReportWindow::updateBusyLine() {
    // Only while busy, so a late tick cannot overwrite a note written after the run.
    if (m_busyLabel && m_run.isBusy())
        m_busyLabel->setText(BusyText(m_run.busySeconds(), m_run.rowsFetched(), m_run.busyStage()));
}

void ReportWindow::FormClose() {
    setAttribute(Qt::WA_DeleteOnClose);
}

void ReportWindow::btnExportClick() {
    // Saved under what the rows are of, not what the inputs say now, e.g.
    // 按借还日期分类_借书_按月份_2026-11-13至2026-12-13.
    ExportReportToExcel(DocumentOfRun(m_run, windowTitle()), this,
                        m_run.shownFileName(windowTitle()));
}

void ReportWindow::refreshChart() {
    // The flag is cleared first, so a change that arrives from here on schedules another refresh.
    // Tab 1 is the chart, enabled only when the grid has chartable data.
    m_chartPending = false;
    if (!m_chartView)
        return;
    m_chartView->setData(MakeChartData(m_run.grid(), m_run.shownTitle(windowTitle()),
                                       m_run.shownPeriod(), m_run.shownFirstMonth()));
    m_tabs->setTabEnabled(1, GridHasChart(m_run.grid()));
}

void ReportWindow::exportPdf(const QString& path) {
    WriteReportPdf(DocumentOfRun(m_run, windowTitle()), path);
}

FlowRow* ReportWindow::addTopRow() {
    // The row is created without a parent; addLayout places it under the window's layout.
    auto* row = new FlowRow;
    row->setSpacing(6);
    m_layout->addLayout(row);
    return row;
}

void ReportWindow::addBody(QWidget* widget, int stretch) {
    m_layout->addWidget(widget, stretch);
}

void ReportWindow::addGrid() {
    // The grid is the first tab and the one shown; the chart follows every change of the grid.
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabResult"));
    m_tabs->setDocumentMode(true);
    // The keyboard reaches the tabs themselves, in their place after the grid; the tab widget
    // (which would stand for them earlier on) takes none.
    m_tabs->setFocusProxy(nullptr);
    // A fixed height of max(tab bar, stop button) keeps the row the same height whether the stop
    // button shows or not.
    m_tabs->setFocusPolicy(Qt::NoFocus);
    m_tabs->tabBar()->setFocusPolicy(Qt::TabFocus);

    // The busy line, and the notes after a run, beside the tabs: in a row that is always
    // there, so that the grid never moves.
    auto* corner = new QWidget(m_tabs);
    corner->setObjectName(QStringLiteral("busyCorner"));
    auto* cornerRow = new QHBoxLayout(corner);
    cornerRow->setContentsMargins(0, 0, 2, 0);
    m_busyBar = new QWidget(corner);
    m_busyBar->setObjectName(QStringLiteral("busyBar"));
    auto* busyRow = new QHBoxLayout(m_busyBar);
    busyRow->setContentsMargins(0, 0, 0, 0);
    m_busyLabel = new QLabel(m_busyBar);
    m_busyLabel->setObjectName(QStringLiteral("lblBusy"));
    busyRow->addWidget(m_busyLabel);
    m_stopButton = new QPushButton(QStringLiteral("停止"), m_busyBar);
    // A note stands where the busy text stood, with or without the stop button beside it.
    m_busyLabel->setMinimumHeight(m_stopButton->sizeHint().height());
    m_stopButton->setObjectName(QStringLiteral("btnStop"));
    m_stopButton->setAutoDefault(false);
    m_stopButton->setCursor(Qt::ArrowCursor);
    busyRow->addWidget(m_stopButton);
    connect(m_stopButton, &QPushButton::clicked, this, &ReportWindow::stopRun);
    m_busyBar->hide();
    cornerRow->addWidget(m_busyBar);
    // As high as the tabs, shown or not.
    const int height = m_tabs->tabBar()->sizeHint().height();
    corner->setFixedHeight(std::max(height, m_stopButton->sizeHint().height()));
    m_tabs->setCornerWidget(corner, Qt::TopRightCorner);

    m_gridView = new GridView(&m_run.grid(), m_tabs);
    // These starting kinds come from the report's shape; rowsShown replaces them after each run.
    m_gridView->setColumnKinds(m_run.shape().columnKinds);
    m_chartView = new ReportChartView(m_tabs);
    m_chartView->setObjectName(QStringLiteral("chartView"));
    m_tabs->addTab(m_gridView, QStringLiteral("表格"));
    m_tabs->addTab(m_chartView, QStringLiteral("图表"));
    // The chart tab stays disabled until refreshChart finds chartable data.
    m_tabs->setTabEnabled(1, false);
    m_layout->addWidget(m_tabs, 1);
    // Merges a burst of grid resets and total changes into one refreshChart on a later event-loop
    // pass; while the flag is set, no further refresh is queued.
    auto later = [this] {
        if (m_chartPending)
            return;
        m_chartPending = true;
        QTimer::singleShot(0, this, [this] { refreshChart(); });
    };
    connect(&m_run.grid(), &ResultGrid::contentReset, this, later);
    connect(&m_run, &ReportRun::totalChanged, this, later);

    // Parented to the grid view; added as the view's action, it reaches the menu through
    // actions().
    auto* pdf = new QAction(QStringLiteral("导出PDF"), m_gridView);
    pdf->setObjectName(QStringLiteral("actExportPdf"));
    m_gridView->addAction(pdf); // the grid's context menu shows it after 导出Excel
    connect(pdf, &QAction::triggered, this, [this] {
        RunGuarded([this] {
            const QString path =
                ChooseSavePath(this, QStringLiteral("导出PDF"),
                               m_run.shownFileName(windowTitle()) + QStringLiteral(".pdf"),
                               QStringLiteral("PDF (*.pdf)"));
            // An empty path means the dialog was cancelled, and nothing is written.
            if (path.isEmpty())
                return;
            exportPdf(path);
            Reporter().infoBox(QStringLiteral("温馨提示"),
                               QStringLiteral("PDF 已保存到：\n") + QDir::toNativeSeparators(path));
        });
    });
}

QLabel* ReportWindow::addTotal(FlowRow* row, int index) {
    // at() throws for an index outside the shape's totals. The value label follows totalChanged
    // only for its own index, and since the connection's context is the label, it ends when the
    // label goes. Only index 0 gets the compared-totals label, placed right after its value.
    const TotalSpec& spec = m_run.shape().totals.at(static_cast<size_t>(index));
    addLabel(row, spec.caption);
    auto* value = new QLabel(m_run.totalText(index), this);
    value->setObjectName(spec.labelName);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(16);
    font.setBold(true);
    value->setFont(font);
    value->setStyleSheet(QStringLiteral("color: red;"));
    value->setMinimumWidth(60);
    row->addWidget(value);
    connect(&m_run, &ReportRun::totalChanged, value, [value, index](int i, const QString& text) {
        if (i == index)
            value->setText(text);
    });
    if (index == 0) {
        // The totals of a comparison: the earlier period's, the change and the change in per
        // cent, shown after a compared run.
        m_comparedTotals = new QLabel(this);
        m_comparedTotals->setObjectName(QStringLiteral("lblCompareTotal"));
        m_comparedTotals->hide();
        row->addWidget(m_comparedTotals);
    }
    return value;
}

QLabel* ReportWindow::addLabel(FlowRow* row, const QString& text) {
    auto* label = new QLabel(text, this);
    row->addWidget(label);
    // keepWithNext stops a line from breaking between this caption and the input after it.
    row->keepWithNext(label);
    return label;
}

QPushButton* ReportWindow::makeButton(FlowRow* row, const QString& name, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    row->addWidget(b);
    // Every button made here is disabled during a run and restored afterwards.
    m_runButtons.append(b);
    return b;
}

void ReportWindow::connectClick(QPushButton* button, std::function<void()> handler) {
    // The handler runs under RunGuarded, and the connection ends with this window.
    connect(button, &QPushButton::clicked, this,
            [handler = std::move(handler)] { RunGuarded(handler); });
}

QPushButton* ReportWindow::addExportButton(FlowRow* row) {
    // Made through makeButton, so it is also disabled while a run is busy.
    QPushButton* b = makeButton(row, QStringLiteral("btnExport"), QStringLiteral("导出Excel"));
    connectClick(b, [this] { btnExportClick(); });
    return b;
}

void ReportWindow::addDateRange(FlowRow* row, const QString& caption) {
    addLabel(row, caption);
    // Sets deStartDate and deEndDate, which runPeriodJob reads; it must be called before any
    // period run.
    deStartDate = addDateEdit(row, QStringLiteral("deStartDate"));
    addLabel(row, QStringLiteral("至"));
    deEndDate = addDateEdit(row, QStringLiteral("deEndDate"));
}

QDateEdit* ReportWindow::addDateEdit(FlowRow* row, const QString& name) {
    auto* edit = new QDateEdit(this);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    // Both edits start at the range end; SetDefaultDateRange sets the start separately.
    edit->setDate(DefaultRangeEnd());
    // The filter goes on the inner line edit, where the mouse releases arrive.
    if (auto* line = edit->findChild<QLineEdit*>())
        line->installEventFilter(new DatePartSelector(edit));
    // Room for the whole date beside the drop-down button, whatever the style's margins.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("8888/88/88")) + 40);
    row->addWidget(edit);
    return edit;
}

QRadioButton* ReportWindow::addRadio(FlowRow* row, const QString& name, const QString& text) {
    auto* radio = new QRadioButton(text, this);
    radio->setObjectName(name);
    row->addWidget(radio);
    return radio;
}

QComboBox* ReportWindow::addRankCombo(FlowRow* row) {
    m_rankCombo = new QComboBox(this);
    m_rankCombo->setObjectName(QStringLiteral("cbRank"));
    m_rankCombo->setEditable(false);
    // Grows to fit its items, but is never narrower than 120 pixels.
    m_rankCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_rankCombo->setMinimumWidth(120);
    row->addWidget(m_rankCombo);
    return m_rankCombo;
}

QComboBox* ReportWindow::addCompareChoice(FlowRow* row) {
    addLabel(row, QStringLiteral("对比 :"));
    m_compareCombo = new QComboBox(this);
    m_compareCombo->setObjectName(QStringLiteral("cbCompare"));
    m_compareCombo->setEditable(false);
    // Each item's data holds the CompareWith value as an int, which compareWith reads back.
    m_compareCombo->addItem(QStringLiteral("无"), static_cast<int>(CompareWith::None));
    for (CompareWith with : {CompareWith::YearBefore, CompareWith::PreviousPeriod})
        m_compareCombo->addItem(CompareWithWords(with), static_cast<int>(with));
    m_compareCombo->setToolTip(QStringLiteral(
        "上年同期：前一年的同一段日期；上一期：紧挨在前、同样长的一段日期（整月则为前几个整月）"));
    row->addWidget(m_compareCombo);
    return m_compareCombo;
}

CompareWith ReportWindow::compareWith() const {
    // A window without the combo never compares.
    if (!m_compareCombo)
        return CompareWith::None;
    return static_cast<CompareWith>(m_compareCombo->currentData().toInt());
}

void ReportWindow::runPeriodJob(const PeriodJob& makeJob) {
    // makeJob is called once for the chosen range, and once more for the earlier range only when a
    // comparison is chosen and the job reports it comparable; otherwise a plain run starts.
    const QDate from = deStartDate->date();
    const QDate to = deEndDate->date();
    const ReportJob job = makeJob(from, to);
    const CompareWith with = compareWith();
    if (with == CompareWith::None || !job.compare.comparable()) {
        m_run.start(job);
        return;
    }
    const DateRange earlier = ComparedRange(from, to, with);
    m_run.startCompared(job, makeJob(earlier.from, earlier.to), with);
}

void ReportWindow::setTabOrderList(std::initializer_list<QWidget*> widgets) {
    // The grid's place holds, besides the grid, what goes with it: the stop button of a run
    // before it, the chart (shown instead of the grid) and the tabs 表格 / 图表 after it.
    QList<QWidget*> order;
    // When tabs exist, the grid view in the list expands to four widgets. Adjacent pairs are then
    // chained with setTabOrder.
    for (QWidget* w : widgets) {
        if (w == m_gridView && m_tabs) {
            order << m_stopButton << m_gridView << m_chartView << m_tabs->tabBar();
            continue;
        }
        order << w;
    }
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void ReportWindow::InitRank() {
    // "全部" at once, the reader types as soon as they are in.
    m_rankCombo->clear();
    m_rankCombo->addItem(AllRanksItem());
    QComboBox* combo = m_rankCombo;
    m_run.startQuery(JoinStatementLines(RankStatementLines()),
                     [combo](QueryPtr result, std::exception_ptr error) {
                         ChoiceList list;
                         InitRankFrom(list, result.get(), error);
                         combo->clear();
                         combo->addItems(list.items);
                         combo->setCurrentIndex(list.current);
                     });
}

namespace {
// Takes a snapshot of the items and the current index for the free rank functions.
ChoiceList choicesOf(const QComboBox* combo) {
    ChoiceList list;
    for (int i = 0; i < combo->count(); ++i)
        list.items.append(combo->itemText(i));
    list.current = combo->currentIndex();
    return list;
}
} // namespace

QString ReportWindow::GetRankMethod() const {
    return ::GetRankMethod(choicesOf(m_rankCombo));
}

QString ReportWindow::RankWords() const {
    return GetRankWords(choicesOf(m_rankCombo));
}

void ReportWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // FormShow runs only on the first show; later shows, such as after a restore, skip it.
    if (m_shown)
        return;
    m_shown = true;
    RunGuarded([this] { FormShow(); });
}

void ReportWindow::closeEvent(QCloseEvent* event) {
    // The run is cancelled before the close is accepted; with WA_DeleteOnClose the window is
    // deleted afterwards.
    m_run.cancel(); // the worker ends on its own; nothing comes back to this window
    FormClose();
    event->accept();
}
