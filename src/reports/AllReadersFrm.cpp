/*
 * Shows the reader-count report in a window. The top row holds the reader type, grade and status
 * choices, the export button and the run button; the second row holds the total, and the grid
 * comes last. FormShow fills the grade list, and btnStatClick turns the current choices into an
 * AllReadersJob.
 */
#include "reports/AllReadersFrm.h"

#include "core/Clock.h"
#include "gui/GuiFlowRow.h"
#include "gui/GuiGridView.h"
#include "report/CardNoStatus.h"

#include <QComboBox>
#include <QPushButton>

namespace {
QComboBox* addChoiceCombo(QWidget* owner, FlowRow* row, const QString& name) {
    auto* combo = new QComboBox(owner);
    combo->setObjectName(name);
    // The combo is not editable, so only listed items can be chosen, and its width follows the
    // longest item.
    combo->setEditable(false);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(combo);
    return combo;
}
} // namespace

TFrmAllReaders::TFrmAllReaders(QWidget* owner)
    : ReportWindow(owner, QStringLiteral("全部读者人数统计"), QSize(834, 562), AllReadersShape()) {
    setObjectName(QStringLiteral("FrmAllReaders"));
    FlowRow* top = addTopRow();
    top->addStretch();
    addLabel(top, QStringLiteral("读者类型 :"));
    cbRank = addRankCombo(top);
    addLabel(top, QStringLiteral("年级[证号前缀]："));
    cbPrefix = addChoiceCombo(this, top, QStringLiteral("cbPrefix"));
    addLabel(top, QStringLiteral("证号状态："));
    cbStatus = addChoiceCombo(this, top, QStringLiteral("cbStatus"));
    // The status list is filled once, here, so its indexes are the choice-list indexes that
    // StatusFilterLine and StatusWords expect.
    cbStatus->addItems(StatusChoiceItems());
    cbStatus->setCurrentIndex(0);
    btnExport = addExportButton(top);
    btnStat = addButton(top, QStringLiteral("btnStat"), QStringLiteral("统计"),
                        &TFrmAllReaders::btnStatClick);

    FlowRow* second = addTopRow();
    addTotal(second, 0);
    second->addStretch();
    addGrid();

    setTabOrderList({btnStat, gridView(), btnExport, cbRank, cbPrefix, cbStatus});
}

void TFrmAllReaders::FormShow() {
    run().prepare();
    // The list is cleared first so that each show refills the years up to the current year without
    // doubling them.
    cbPrefix->clear();
    cbPrefix->addItems(AllReadersGradeItems(CurrentDate().year()));
    cbPrefix->setCurrentIndex(0);
    InitRank();
}

void TFrmAllReaders::btnStatClick() {
    // Index 0 is the 全部 item. It gives an empty grade, which leaves the grade line out of the
    // statement and names no grade in the words.
    const QString grade = cbPrefix->currentIndex() > 0 ? cbPrefix->currentText() : QString();
    runJob(AllReadersJob(
        GetRankMethod(), grade, StatusFilterLine(cbStatus->currentIndex(), cbStatus->currentText()),
        RankWords(), StatusWords(cbStatus->currentIndex(), cbStatus->currentText())));
}
