#pragma once
// "热门图书排行榜": the 100 titles with the most loans in a date range.

#include "reports/TopBooks.h"
#include "reports/TopReadersFrm.h"

class TFrmTopBooks : public TopWindow {
    Q_OBJECT
public:
    explicit TFrmTopBooks(QWidget* owner = nullptr);
};
