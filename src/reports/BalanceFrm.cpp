/*
 * Shows the balance report in a window: a card-number field with the exact-search and all-arrears
 * buttons, a row with the count and money totals, then the grid. Each button records which search
 * ran, so that emptyResultNote can say why the grid is empty.
 */
#include "reports/BalanceFrm.h"

#include "gui/GuiFlowRow.h"
#include "gui/GuiGridView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TFrmBalance::TFrmBalance(QWidget* owner)
    : ReportWindow(owner, QStringLiteral("欠款查询"), QSize(784, 562), BalanceShape()) {
    setObjectName(QStringLiteral("FrmBalance"));
    FlowRow* top = addTopRow();
    top->addStretch();
    top->addWidget(new QLabel(QStringLiteral("余额：负数为欠款，正数为存款。"), this));
    addLabel(top, QStringLiteral("图书证号 :"));
    edKeyword = new QLineEdit(this);
    edKeyword->setObjectName(QStringLiteral("edKeyword"));
    edKeyword->setMinimumWidth(140);
    top->addWidget(edKeyword);
    btnSearch = addButton(top, QStringLiteral("btnSearch"), QStringLiteral("精确查询"),
                          &TFrmBalance::btnSearchClick);
    btnAll = addButton(top, QStringLiteral("btnAll"), QStringLiteral("全部欠款"),
                       &TFrmBalance::btnAllClick);
    btnExport = addExportButton(top);

    FlowRow* second = addTopRow();
    addTotal(second, 0);
    addTotal(second, 1);
    second->addStretch();
    addGrid();

    setTabOrderList({btnSearch, gridView(), btnExport, btnAll, edKeyword});
    // Enter in the card number (barcode scanners end with it) runs the exact search.
    connect(edKeyword, &QLineEdit::returnPressed, btnSearch, &QPushButton::click);
}

void TFrmBalance::FormShow() {
    run().prepare();
}

void TFrmBalance::BindMethod(const ReportJob& job) {
    runJob(job);
}

void TFrmBalance::btnSearchClick() {
    m_searched = true;
    // The number is kept trimmed, as CardNoFilterLine trims it, so the note names the number
    // actually searched. An empty value means nothing was typed.
    m_searchedCard = edKeyword->text().trimmed();
    BindMethod(BalanceSearchJob(edKeyword->text()));
}

void TFrmBalance::btnAllClick() {
    // Clearing the flag makes an empty result read as nobody in arrears.
    m_searched = false;
    BindMethod(BalanceAllJob());
}

QString TFrmBalance::emptyResultNote() const {
    if (!m_searched)
        return QStringLiteral("没有欠款的读者。");
    // Blank input gives the prompt to type a card number rather than a not-found note.
    return m_searchedCard.isEmpty()
               ? QStringLiteral("请输入图书证号。")
               : QStringLiteral("没有图书证号为“%1”的读者。").arg(m_searchedCard);
}
