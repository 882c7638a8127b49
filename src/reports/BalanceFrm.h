#pragma once
// "欠款查询": one reader's balance by exact card number, or every reader in arrears.

#include "gui/GuiReportWindow.h"
#include "reports/Balance.h"

class QLineEdit;
class QPushButton;

class TFrmBalance : public ReportWindow {
    Q_OBJECT
public:
    explicit TFrmBalance(QWidget* owner = nullptr);

    void btnSearchClick();
    void btnAllClick();

protected:
    void FormShow() override;
    // Which card number was not found, or that nobody is in arrears.
    QString emptyResultNote() const override;

private:
    // Runs a statement and fills the grid, the count and the money total.
    void BindMethod(const ReportJob& job);

    QLineEdit* edKeyword;
    QPushButton* btnSearch;
    QPushButton* btnAll;
    QPushButton* btnExport;
    bool m_searched = false; // the rows shown are of an exact search (not all arrears)
    QString m_searchedCard;  // its card number
};
