#pragma once
// "全部读者人数统计": registered readers per department, by reader type, grade and status.

#include "gui/GuiReportWindow.h"
#include "reports/AllReaders.h"

class QComboBox;
class QPushButton;

class TFrmAllReaders : public ReportWindow {
    Q_OBJECT
public:
    explicit TFrmAllReaders(QWidget* owner = nullptr);

    void btnStatClick();

protected:
    void FormShow() override;

private:
    QComboBox* cbRank;
    QComboBox* cbPrefix;
    QComboBox* cbStatus;
    QPushButton* btnExport;
    QPushButton* btnStat;
};
