#pragma once
// "馆藏图书统计": titles and copies per main class of the call number, for one library or all.

#include "gui/GuiReportWindow.h"
#include "reports/Collection.h"

class QComboBox;
class QLabel;
class QPushButton;

class TFrmCollection : public ReportWindow {
    Q_OBJECT
public:
    explicit TFrmCollection(QWidget* owner = nullptr);

    void btnStatClick();

protected:
    void FormShow() override;

private:
    // Fills the library choice from the database; it shows only when there is more than one.
    void InitLibraries();
    // The chosen library's code, empty for "全部".
    QString library() const;

    QLabel* lblLibrary;
    QComboBox* cbLibrary;
    QPushButton* btnExport;
    QPushButton* btnStat;
};
