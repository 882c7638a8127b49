#include "gui/GuiReportWindow.h"

#include "gui/GuiApplication.h"

#include "core/Errors.h"
#include "core/Reporter.h"
#include "core/StringHelper.h"
#include "gui/GuiExport.h"
#include "gui/GuiGridView.h"
#include "report/ResultGrid.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <utility>

void SetDefaultDateRange(QDateEdit* start, QDateEdit* end) {
    start->setDate(DefaultRangeStart());
    end->setDate(DefaultRangeEnd());
}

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
    m_busyTimer->setInterval(250);
    connect(m_busyTimer, &QTimer::timeout, this, &ReportWindow::updateBusyLine);
    connect(&m_run, &ReportRun::busyChanged, this, &ReportWindow::setBusy);
    connect(&m_run, &ReportRun::statementDone, this, &ReportWindow::statementDone);
    connect(&m_run, &ReportRun::stopped, this, [this] {
        if (m_busyBar) {
            m_busyLabel->setText(StoppedText());
            m_busyBar->show();
        }
    });
}

QString ReportWindow::BusyText(int seconds, int rows) {
    QString text = QStringLiteral("正在查询… %1 秒").arg(seconds);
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
    RunGuarded([this] { m_run.complete(); });
    emit runFinished();
}

void ReportWindow::setBusy(bool busy) {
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
    if (m_busyLabel && m_run.isBusy())
        m_busyLabel->setText(BusyText(m_run.busySeconds(), m_run.rowsFetched()));
}

void ReportWindow::FormClose() {
    setAttribute(Qt::WA_DeleteOnClose);
}

void ReportWindow::btnExportClick() {
    ExportGridsToExcel({&m_run.grid()}, this);
}

QHBoxLayout* ReportWindow::addTopRow() {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_layout->addLayout(row);
    return row;
}

void ReportWindow::addBody(QWidget* widget, int stretch) {
    m_layout->addWidget(widget, stretch);
}

void ReportWindow::addGrid() {
    // The busy line: hidden while the window is idle, so that it takes no room.
    m_busyBar = new QWidget(this);
    m_busyBar->setObjectName(QStringLiteral("busyBar"));
    auto* busyRow = new QHBoxLayout(m_busyBar);
    busyRow->setContentsMargins(0, 0, 0, 0);
    m_busyLabel = new QLabel(m_busyBar);
    m_busyLabel->setObjectName(QStringLiteral("lblBusy"));
    busyRow->addWidget(m_busyLabel);
    busyRow->addStretch();
    m_stopButton = new QPushButton(QStringLiteral("停止"), m_busyBar);
    m_stopButton->setObjectName(QStringLiteral("btnStop"));
    m_stopButton->setAutoDefault(false);
    m_stopButton->setCursor(Qt::ArrowCursor);
    busyRow->addWidget(m_stopButton);
    connect(m_stopButton, &QPushButton::clicked, this, &ReportWindow::stopRun);
    m_busyBar->hide();
    m_layout->addWidget(m_busyBar);

    m_gridView = new GridView(&m_run.grid(), this);
    m_layout->addWidget(m_gridView, 1);
}

QLabel* ReportWindow::addTotal(QHBoxLayout* row, int index) {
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
    return value;
}

QLabel* ReportWindow::addLabel(QBoxLayout* row, const QString& text) {
    auto* label = new QLabel(text, this);
    row->addWidget(label);
    return label;
}

QPushButton* ReportWindow::makeButton(QBoxLayout* row, const QString& name, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    row->addWidget(b);
    m_runButtons.append(b);
    return b;
}

void ReportWindow::connectClick(QPushButton* button, std::function<void()> handler) {
    connect(button, &QPushButton::clicked, this,
            [handler = std::move(handler)] { RunGuarded(handler); });
}

QPushButton* ReportWindow::addExportButton(QBoxLayout* row) {
    QPushButton* b = makeButton(row, QStringLiteral("btnExport"), QStringLiteral("导出Excel"));
    connectClick(b, [this] { btnExportClick(); });
    return b;
}

void ReportWindow::addDateRange(QBoxLayout* row, const QString& caption) {
    addLabel(row, caption);
    deStartDate = addDateEdit(row, QStringLiteral("deStartDate"));
    addLabel(row, QStringLiteral("至"));
    deEndDate = addDateEdit(row, QStringLiteral("deEndDate"));
}

QDateEdit* ReportWindow::addDateEdit(QBoxLayout* row, const QString& name) {
    auto* edit = new QDateEdit(this);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    edit->setDate(DefaultRangeEnd());
    // Room for the whole date beside the drop-down button, whatever the style's margins.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("8888/88/88")) + 40);
    row->addWidget(edit);
    return edit;
}

QRadioButton* ReportWindow::addRadio(QBoxLayout* row, const QString& name, const QString& text) {
    auto* radio = new QRadioButton(text, this);
    radio->setObjectName(name);
    row->addWidget(radio);
    return radio;
}

QComboBox* ReportWindow::addRankCombo(QBoxLayout* row) {
    m_rankCombo = new QComboBox(this);
    m_rankCombo->setObjectName(QStringLiteral("cbRank"));
    m_rankCombo->setEditable(false);
    m_rankCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_rankCombo->setMinimumWidth(120);
    row->addWidget(m_rankCombo);
    return m_rankCombo;
}

void ReportWindow::setTabOrderList(std::initializer_list<QWidget*> widgets) {
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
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

QString ReportWindow::GetRankMethod() const {
    ChoiceList list;
    for (int i = 0; i < m_rankCombo->count(); ++i)
        list.items.append(m_rankCombo->itemText(i));
    list.current = m_rankCombo->currentIndex();
    return ::GetRankMethod(list);
}

void ReportWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    RunGuarded([this] { FormShow(); });
}

void ReportWindow::closeEvent(QCloseEvent* event) {
    m_run.cancel(); // the worker ends on its own; nothing comes back to this window
    FormClose();
    event->accept();
}
