#include "batch/BarcodeQueryBookFrm.h"

#include "gui/GuiFlowRow.h"
#include "gui/GuiGridView.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

TFrmBarcodeQueryBook::TFrmBarcodeQueryBook(QWidget* owner)
    : BatchWindow(owner, BatchKind::Books, QStringLiteral("FrmBarcodeQueryBook"),
                  QStringLiteral("由登录号查询图书信息"),
                  QStringLiteral("使用说明: 默认导入Excel的第一个表单且第一行标题不导入，"
                                 "第一列内容必须为登录号，删除除第一列之外的其它列。"),
                  QStringLiteral("2.查询图书")) {
    FlowRow* row = optionsRow();
    row->addWidget(new QLabel(QStringLiteral("请选择需要获取的信息:"), this));
    // The only one of its group, always selected: the call number is always looked up.
    m_rbtnCallNo = new QRadioButton(QStringLiteral("分类号"), this);
    m_rbtnCallNo->setObjectName(QStringLiteral("rbtnCallNo"));
    m_rbtnCallNo->setChecked(true);
    row->addWidget(m_rbtnCallNo);
    m_cbF200 = new QCheckBox(QStringLiteral("ISBN和题名"), this);
    m_cbF200->setObjectName(QStringLiteral("cbF200"));
    m_cbF200->setChecked(false);
    row->addWidget(m_cbF200);
    auto* hint = new QLabel(QStringLiteral("不需要最好不选，以提高查询速度"), this);
    hint->setStyleSheet(QStringLiteral("color: grey;"));
    row->addWidget(hint);
    // Tab goes top left to bottom right: these choices before the buttons below them.
    const QList<QWidget*> order = {m_rbtnCallNo, m_cbF200,           m_btnImportToSG, m_btnCheck,
                                   m_btnBreak,   m_btnExportToExcel, gridView()};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Read anew for every row: switching it during a run changes the next rows' statements.
    connect(m_cbF200, &QCheckBox::toggled, this, [this](bool on) { job().setIncludeTitle(on); });
    connectClick(m_btnCheck, [this] { btnCheckClick(); });
    connectClick(m_btnBreak, [this] { btnBreakClick(); });
}

void TFrmBarcodeQueryBook::btnCheckClick() {
    RunLookups();
}

void TFrmBarcodeQueryBook::btnBreakClick() {
    StopWork();
}
