#pragma once
// 由登录号查询图书信息: a list of accession numbers from a workbook, and for each the call number
// of its catalogue record and, on request, the record's ISBN and title.

#include "batch/GuiBatchWindow.h"

class QCheckBox;
class QRadioButton;

class TFrmBarcodeQueryBook : public BatchWindow {
    Q_OBJECT
public:
    explicit TFrmBarcodeQueryBook(QWidget* owner = nullptr);

private:
    void btnCheckClick();
    void btnBreakClick();

    QRadioButton* m_rbtnCallNo = nullptr;
    QCheckBox* m_cbF200 = nullptr;
};
