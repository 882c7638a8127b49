/*
 * Sets up the holdings window on top of the shared batch window. Its check button starts the
 * lookups, its stop button stops the work, and after each import the sheet's columns are widened
 * to fit what arrived.
 */
#include "batch/NoCollectionFrm.h"

#include "report/SGridHelper.h"

#include <QPushButton>
#include <algorithm>

namespace {
constexpr int kWidestSheetColumn = 300; // px; longer titles are cut rather than the grid
} // namespace

TFrmNoCollection::TFrmNoCollection(QWidget* owner)
    : BatchWindow(owner, BatchKind::Holdings, QStringLiteral("FrmNoCollection"),
                  QStringLiteral("查询Excel中未馆藏图书"),
                  QStringLiteral("使用说明: 默认导入Excel的第一个表单且第一行标题不导入，"
                                 "第一列内容必须为ISBN号。"),
                  QStringLiteral("2.查询馆藏")) {
    connectClick(m_btnCheck, [this] { btnCheckAClick(); });
    connectClick(m_btnBreak, [this] { btnImportPausedClick(); });
    // The sheet's columns (ISBN, title, ...) get widths that fit what was imported.
    connect(&job(), &BatchLookup::activityChanged, this, [this](BatchActivity activity) {
        // m_importing still holds the previous activity here, so only the step from Importing to
        // Idle fits the columns; the end of a lookup run does not.
        if (activity == BatchActivity::Idle && m_importing)
            fitSheetColumns();
        m_importing = activity == BatchActivity::Importing;
    });
}

void TFrmNoCollection::fitSheetColumns() {
    ResultGrid& grid = job().grid();
    // Each column from index 2 on gets the width of its longest text plus 3 pixels, clamped
    // between the grid's default width and kWidestSheetColumn; a fit of 500 becomes 300.
    for (int c = 2; c < grid.colCount(); ++c) {
        const int fit = TextPixelWidth(LongestCellText(grid, c, 0)) + 3;
        grid.setColWidth(c, std::clamp(fit, ResultGrid::kDefaultColWidth, kWidestSheetColumn));
    }
}

void TFrmNoCollection::btnCheckAClick() {
    RunLookups();
}

void TFrmNoCollection::btnImportPausedClick() {
    StopWork();
}
