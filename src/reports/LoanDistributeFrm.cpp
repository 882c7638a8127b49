/*
 * Window for the distribution of books out. The top row holds the two totals, the reader type
 * choice and the buttons; below it sit a read-only text box for the summary lines and the grid of
 * readers. The stat button builds LoanDistributeJob from the current reader type. The run's
 * summaryChanged signal writes the summary lines into the text box, one per line.
 */
#include "reports/LoanDistributeFrm.h"

#include "gui/GuiFlowRow.h"
#include "gui/GuiGridView.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

TFrmLoanDistribute::TFrmLoanDistribute(QWidget* owner)
    : ReportWindow(owner, QStringLiteral("借阅数量分布(未还图书)"), QSize(779, 562),
                   LoanDistributeShape()) {
    setObjectName(QStringLiteral("FrmLoanDistribute"));
    FlowRow* top = addTopRow();
    addTotal(top, 0);
    addTotal(top, 1);
    top->addStretch();
    addLabel(top, QStringLiteral("读者类型 :"));
    cbRank = addRankCombo(top);
    btnExport = addExportButton(top);
    btnStat = addButton(top, QStringLiteral("btnStat"), QStringLiteral("分布统计"),
                        &TFrmLoanDistribute::btnStatClick);

    memList = new QPlainTextEdit(this);
    memList->setObjectName(QStringLiteral("memList"));
    memList->setReadOnly(true);
    // No wrapping, so each summary line stays on one row.
    memList->setLineWrapMode(QPlainTextEdit::NoWrap);
    addBody(memList, 1);
    addBody(new QLabel(QStringLiteral("读者详细信息:"), this));
    addGrid();
    setTabOrderList({gridView(), btnStat, memList, btnExport, cbRank});

    // memList is the connection's context object, so the connection ends when memList is
    // destroyed.
    connect(&run(), &ReportRun::summaryChanged, memList,
            [this](const QStringList& lines) { memList->setPlainText(lines.join('\n')); });
}

void TFrmLoanDistribute::FormShow() {
    run().prepare();
    InitRank();
}

void TFrmLoanDistribute::btnStatClick() {
    runJob(LoanDistributeJob(GetRankMethod(), RankWords()));
}
