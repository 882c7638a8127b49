#include "reports/BalanceFrm.h"

#include "gui/GuiGridView.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

TFrmBalance::TFrmBalance(QWidget* owner)
    : ReportWindow(owner, QStringLiteral("欠款查询"), QSize(784, 562), BalanceShape()) {
    setObjectName(QStringLiteral("FrmBalance"));
    QHBoxLayout* top = addTopRow();
    top->addStretch();
    addLabel(top, QStringLiteral("余额：负数为欠款，正数为存款。"));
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

    QHBoxLayout* second = addTopRow();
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
    BindMethod(BalanceSearchJob(edKeyword->text()));
}

void TFrmBalance::btnAllClick() {
    BindMethod(BalanceAllJob());
}
