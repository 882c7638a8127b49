#pragma once
// 查询Excel中未馆藏图书: a list of ISBNs from a workbook, each marked "是" when the catalogue holds
// it and "否" when it does not, with the counts of both.

#include "batch/GuiBatchWindow.h"

class TFrmNoCollection : public BatchWindow {
    Q_OBJECT
public:
    explicit TFrmNoCollection(QWidget* owner = nullptr);

private:
    void btnCheckAClick();
    void btnImportPausedClick();
    void fitSheetColumns();

    bool m_importing = false;
};
