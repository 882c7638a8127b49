/*
 * The window for "馆藏图书统计". Its top row holds two totals, a library choice that starts hidden,
 * export and a 馆藏统计 button; below it sit a note on how titles and copies are counted, and the
 * grid. On show, the run is prepared and the list of libraries is queried; when the answer comes,
 * it fills the choice and shows it only if it holds more than one library. A click runs
 * CollectionJob for the chosen library with no loan period, so no loans columns follow the copies.
 */
#include "reports/CollectionFrm.h"

#include "core/Errors.h"
#include "core/Reporter.h"
#include "core/StringHelper.h"
#include "gui/GuiFlowRow.h"
#include "gui/GuiGridView.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

TFrmCollection::TFrmCollection(QWidget* owner)
    : ReportWindow(owner, QStringLiteral("馆藏图书统计"), QSize(624, 442), CollectionShape()) {
    setObjectName(QStringLiteral("FrmCollection"));
    FlowRow* top = addTopRow();
    addTotal(top, 0);
    addTotal(top, 1);
    top->addStretch();
    lblLibrary = addLabel(top, QStringLiteral("馆藏地 :"));
    cbLibrary = new QComboBox(this);
    cbLibrary->setObjectName(QStringLiteral("cbLibrary"));
    cbLibrary->setEditable(false);
    cbLibrary->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cbLibrary->setMinimumWidth(80);
    top->addWidget(cbLibrary);
    // Both stay hidden until the library answer shows at least two codes; a failed query leaves
    // them hidden.
    lblLibrary->hide();
    cbLibrary->hide();
    btnExport = addExportButton(top);
    btnStat = addButton(top, QStringLiteral("btnStat"), QStringLiteral("馆藏统计"),
                        &TFrmCollection::btnStatClick);

    auto* note = new QLabel(
        QStringLiteral("种数按书目控制号、册数按登录号计；一种书的索取号分属两类时各类都计；"
                       "“无索取号”为没有任何索取号的书目的册数（不分馆藏地）。"),
        this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #5a4630;"));
    addBody(note);
    addGrid();
    setTabOrderList({btnStat, gridView(), btnExport, cbLibrary});
}

void TFrmCollection::FormShow() {
    run().prepare();
    InitLibraries();
}

void TFrmCollection::InitLibraries() {
    // Until the query answers, "全部" is the only item. It is then both index 0 and the last index,
    // so library() reads it as every library.
    cbLibrary->clear();
    cbLibrary->addItem(QStringLiteral("全部"));
    run().startQuery(JoinStatementLines(LibraryListStatement()),
                     [this](QueryPtr result, std::exception_ptr error) {
                         try {
                             if (error)
                                 std::rethrow_exception(error);
                             QStringList codes;
                             for (result->first(); !result->eof(); result->next())
                                 if (!result->value(0).trimmed().isEmpty())
                                     codes.append(result->value(0).trimmed());
                             // The answer replaces the list: each nonblank code in the statement's
                             // order, then "全部" last and selected, the place library() takes to
                             // mean all.
                             cbLibrary->clear();
                             cbLibrary->addItems(codes);
                             cbLibrary->addItem(QStringLiteral("全部"));
                             cbLibrary->setCurrentIndex(cbLibrary->count() - 1);
                         } catch (const ETambrixError& e) {
                             ReportCaughtError(e); // the choice then holds only "全部"
                         }
                         // One library is all there is: nothing to choose.
                         const bool choice = cbLibrary->count() > 2;
                         // This also runs after a caught ETambrixError; the choice then has one
                         // item and stays hidden.
                         lblLibrary->setVisible(choice);
                         cbLibrary->setVisible(choice);
                     });
}

QString TFrmCollection::library() const {
    // With items A, B, 全部: index 1 gives "B", and index 2 (全部) or -1 (nothing chosen) gives empty.
    if (cbLibrary->currentIndex() < 0 || cbLibrary->currentIndex() == cbLibrary->count() - 1)
        return QString();
    return cbLibrary->currentText();
}

void TFrmCollection::btnStatClick() {
    runJob(CollectionJob(library()));
}
