/*
 * Builds the window that both batch forms share and ties it to its BatchLookup job. The job's
 * count and clock signals write straight into the counter labels, and its activity signal decides
 * which buttons are enabled. Every click and the first show go through guarded(), which counts the
 * handlers on the stack in m_handlerDepth. A close asked for while the job is busy or a handler is
 * running is refused and remembered in m_closePending. closeWhenIdle() then closes the window, or
 * its MDI frame, from the event loop once the job is idle and no handler is left.
 */
#include "batch/GuiBatchWindow.h"

#include "gui/GuiApplication.h"

#include "core/Errors.h"
#include "core/Reporter.h"
#include "gui/GuiExport.h"
#include "gui/GuiFlowRow.h"
#include "gui/GuiGridView.h"
#include "gui/GuiSaveDialog.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace {

// Empty unless a test sets one, so ChooseWorkbook shows the file dialog by default; it is shared
// by every BatchWindow in the process.
BatchWindow::FileChooser g_chooser;

const QString kStopCaption = QStringLiteral("停止");

} // namespace

void BatchWindow::SetFileChooser(FileChooser chooser) {
    // Passing an empty function brings the dialog back for all windows.
    g_chooser = std::move(chooser);
}

QString BatchWindow::ChooseWorkbook(QWidget* parent) {
    if (g_chooser)
        return g_chooser(parent);
    const QString xls = QStringLiteral("Excel 97-2003(*.xls)");
    // Not const because its address goes to getOpenFileName as the selected filter, which both
    // preselects the .xlsx filter and receives the filter the user ended on.
    QString xlsx = QStringLiteral("Excel 2007(*.xlsx)");
    return QFileDialog::getOpenFileName(parent, QStringLiteral("选择Excel"), DocumentsFolder(),
                                        xls + QStringLiteral(";;") + xlsx, &xlsx);
}

BatchWindow::BatchWindow(QWidget* owner, BatchKind kind, const QString& objectName,
                         const QString& caption, const QString& note, const QString& checkCaption)
    : QWidget(owner), m_job(kind) {
    setObjectName(objectName);
    setWindowTitle(caption);
    // Closing deletes the window, which is why closeEvent refuses a close while the job runs or a
    // handler is still on the stack.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(842, 562);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->setSpacing(6);

    auto* noteLabel = new QLabel(note, this);
    noteLabel->setObjectName(QStringLiteral("lblNote"));
    noteLabel->setWordWrap(true);
    noteLabel->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(noteLabel);

    // Both rows wrap when the window is narrow (tiled beside others), as the report windows' do.
    m_optionsRow = new FlowRow;
    layout->addLayout(m_optionsRow);

    auto* row = new FlowRow;
    layout->addLayout(row);
    // Each counter starts with the job's current text and is later changed only by the job signals
    // connected below.
    QLabel* total =
        addCounter(row, BatchLookup::totalCaption(), QStringLiteral("lblTotal"), m_job.totalText());
    QLabel* yes = addCounter(row, m_job.yesCaption(), QStringLiteral("lblYes"), m_job.yesText());
    QLabel* no = addCounter(row, m_job.noCaption(), QStringLiteral("lblNo"), m_job.noText());
    QLabel* useTime = addCounter(row, QStringLiteral("查询用时:"), QStringLiteral("lblUseTime"),
                                 m_job.useTimeText());
    useTime->setMinimumWidth(90);
    row->addStretch();

    auto makeButton = [&](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        // Keeps Enter in the window from clicking the first button.
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    m_btnImportToSG = makeButton(QStringLiteral("btnImportToSG"), QStringLiteral("1.导入数据"));
    m_btnCheck = makeButton(QStringLiteral("btnCheck"), checkCaption);
    m_btnBreak = makeButton(QStringLiteral("btnBreak"), kStopCaption);
    // Only activityChanged enables it, once an import or a run begins.
    m_btnBreak->setEnabled(false);
    m_btnExportToExcel =
        makeButton(QStringLiteral("btnExportToExcel"), QStringLiteral("导出Excel"));
    // The check and stop buttons are connected by the subclass, which decides what they do.
    connectClick(m_btnImportToSG, [this] { btnImportToSGClick(); });
    connectClick(m_btnExportToExcel, [this] { btnExportToExcelClick(); });

    m_gridView = new GridView(&m_job.grid(), this);
    layout->addWidget(m_gridView, 1);

    connect(&m_job, &BatchLookup::totalChanged, total, &QLabel::setText);
    connect(&m_job, &BatchLookup::yesChanged, yes, &QLabel::setText);
    connect(&m_job, &BatchLookup::noChanged, no, &QLabel::setText);
    connect(&m_job, &BatchLookup::useTimeChanged, useTime, &QLabel::setText);
    connect(&m_job, &BatchLookup::activityChanged, this, &BatchWindow::activityChanged);
    // Closing the main window ends the program: stop the work between two rows.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::lastWindowClosed, this, [this] {
            if (m_job.isBusy())
                m_job.requestStop();
        });
}

QLabel* BatchWindow::addCounter(FlowRow* row, const QString& caption, const QString& name,
                                const QString& value) {
    auto* captionLabel = new QLabel(caption, this);
    row->addWidget(captionLabel);
    // Keeps the caption on the same line as its value when the row wraps.
    row->keepWithNext(captionLabel);
    auto* label = new QLabel(value, this);
    label->setObjectName(name);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(16);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: red;"));
    // Room for six digits, and a gap before the next caption.
    label->setMinimumWidth(QFontMetrics(font).horizontalAdvance(QStringLiteral("888888")) + 4);
    row->addWidget(label);
    row->addSpacing(12);
    return label;
}

void BatchWindow::guarded(const std::function<void()>& handler) {
    // The depth is raised around the handler so that a close requested from inside it is
    // postponed; the guard keeps an error from skipping the decrement and the closeWhenIdle call
    // after it.
    ++m_handlerDepth;
    RunGuarded(handler);
    --m_handlerDepth;
    closeWhenIdle();
}

void BatchWindow::connectClick(QPushButton* button, std::function<void()> handler) {
    // The handler is moved into the lambda, so each button keeps its own copy for as long as the
    // connection lasts.
    connect(button, &QPushButton::clicked, this,
            [this, handler = std::move(handler)] { guarded(handler); });
}

void BatchWindow::btnImportToSGClick() {
    // A click that arrives while the job is busy does nothing; the button is normally disabled
    // then.
    if (m_job.isBusy())
        return;
    const QString path = ChooseWorkbook(this);
    // An empty path means the chooser or the dialog was cancelled.
    if (path.isEmpty())
        return;
    m_job.importFile(path);
}

void BatchWindow::RunLookups() {
    m_job.runLookups();
}

void BatchWindow::StopWork() {
    m_job.requestStop();
}

void BatchWindow::btnExportToExcelClick() {
    if (m_job.isBusy())
        return;
    // Exports the one grid, named after the window title.
    ExportGridsToExcel({&m_job.grid()}, this, windowTitle());
}

void BatchWindow::activityChanged(BatchActivity activity) {
    // Only Idle enables the work buttons. Any other activity enables the stop button, whose text
    // names what it would stop and falls back to the plain stop caption for an activity that is
    // neither importing nor running.
    const bool idle = activity == BatchActivity::Idle;
    m_btnImportToSG->setEnabled(idle);
    m_btnCheck->setEnabled(idle);
    m_btnExportToExcel->setEnabled(idle);
    m_btnBreak->setEnabled(!idle);
    m_btnBreak->setText(activity == BatchActivity::Importing ? QStringLiteral("停止导入")
                        : activity == BatchActivity::Running ? QStringLiteral("停止查询")
                                                             : kStopCaption);
    // Reaching Idle is the moment a pending close may go ahead.
    if (idle)
        closeWhenIdle();
}

void BatchWindow::closeWhenIdle() {
    // There is nothing to do unless a close was refused earlier and both the job and the handler
    // stack are now clear.
    if (!m_closePending || m_job.isBusy() || m_handlerDepth > 0)
        return;
    // Once the handlers on the stack have returned.
    QTimer::singleShot(0, this, [this] {
        // Checked again because a new job or handler may have started before the timer fired.
        if (!m_closePending || m_job.isBusy() || m_handlerDepth > 0)
            return;
        m_closePending = false;
        // Inside an MDI area the frame is closed, so the window and its frame go together.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->close();
        else
            close();
    });
}

void BatchWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show runs the job's FormShow; later shows skip it.
    if (m_shown)
        return;
    m_shown = true;
    guarded([this] { m_job.FormShow(); });
}

void BatchWindow::closeEvent(QCloseEvent* event) {
    // Work in progress or a handler on the stack keeps the window open; the close becomes a stop
    // request plus a pending close that closeWhenIdle carries out later.
    if (m_job.isBusy() || m_handlerDepth > 0) {
        // Stop first; the window closes when the work has ended.
        if (m_job.isBusy())
            m_job.requestStop();
        m_closePending = true;
        event->ignore();
        return;
    }
    event->accept();
}
