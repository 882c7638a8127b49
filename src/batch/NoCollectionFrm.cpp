#include "batch/NoCollectionFrm.h"

#include <QPushButton>

TFrmNoCollection::TFrmNoCollection(QWidget* owner)
    : BatchWindow(owner, BatchKind::Holdings, QStringLiteral("FrmNoCollection"),
                  QStringLiteral("查询Excel中未馆藏图书"),
                  QStringLiteral("使用说明: 默认导入Excel的第一个表单且第一行标题不导入，"
                                 "第一列内容必须为ISBN号。"),
                  QStringLiteral("2.查询馆藏")) {
    connectClick(m_btnCheck, [this] { btnCheckAClick(); });
    connectClick(m_btnBreak, [this] { btnImportPausedClick(); });
}

void TFrmNoCollection::btnCheckAClick() {
    RunLookups();
}

void TFrmNoCollection::btnImportPausedClick() {
    StopWork();
}
