#pragma once
// "读者借阅排行榜": the 100 readers with the most loans in a date range. The window of its twin,
// "热门图书排行榜" (TopBooksFrm.h), is built on the same TopWindow.

#include "gui/GuiReportWindow.h"
#include "reports/TopReaders.h"

#include <QDate>

class QComboBox;
class QPushButton;

// The twins' window: the total, the date range, the export and ranking buttons, the grid.
class TopWindow : public ReportWindow {
    Q_OBJECT
public:
    TopWindow(QWidget* owner, const QString& caption, ReportShape shape,
              ReportJob (*job)(const QDate& start, const QDate& end));

    void btnTopClick();

protected:
    void FormShow() override;

private:
    ReportJob (*m_job)(const QDate& start, const QDate& end);
    QComboBox* cbCompare;
    QPushButton* btnExport;
    QPushButton* btnTop;
};

class TFrmTopReaders : public TopWindow {
    Q_OBJECT
public:
    explicit TFrmTopReaders(QWidget* owner = nullptr);
};
