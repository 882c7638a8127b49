/*
 * Maps each report tree leaf text to a function that creates its window. The table is built once,
 * on the first call, and the same vector is returned by reference after that.
 */
#include "app/ReportWindows.h"

#include "batch/BarcodeQueryBookFrm.h"
#include "batch/NoCollectionFrm.h"
#include "reports/AllReadersFrm.h"
#include "reports/BalanceFrm.h"
#include "reports/CollectionFrm.h"
#include "reports/LoanBookClassFrm.h"
#include "reports/LoanDateFrm.h"
#include "reports/LoanDepartmentFrm.h"
#include "reports/LoanDistributeFrm.h"
#include "reports/LoanHistoryFrm.h"
#include "reports/LoanStationFrm.h"
#include "reports/NeverLoanFrm.h"
#include "reports/NowLoanFrm.h"
#include "reports/TopBooksFrm.h"
#include "reports/TopReadersFrm.h"

#include <QWidget>

// Each window's header is included here as the window is added.

namespace {
// Gives every window class the same function-pointer signature, so one table can hold them all; it
// passes the owner straight to that class's constructor.
template <typename T> QWidget* make(QWidget* owner) {
    return new T(owner);
}
} // namespace

const std::vector<ReportWindowEntry>& ReportWindowTable() {
    // A function-local static is initialised once and thread-safely under C++11, so every call
    // returns the same entries with the same create pointers.
    static const std::vector<ReportWindowEntry> table = {
        {"按部门分类", make<TFrmLoanDepartment>},
        {"按中图法分类", make<TFrmLoanBookClass>},
        {"按借还日期分类", make<TFrmLoanDate>},
        {"按借还站点分类", make<TFrmLoanStation>},
        {"借阅数量分布", make<TFrmLoanDistribute>},
        {"全部读者统计", make<TFrmAllReaders>},
        {"当前有借阅的读者", make<TFrmNowLoan>},
        {"从未借阅过的读者", make<TFrmNeverLoan>},
        {"读者借阅排行榜", make<TFrmTopReaders>},
        {"热门图书排行榜", make<TFrmTopBooks>},
        {"欠款查询", make<TFrmBalance>},
        {"借还历史记录", make<TFrmLoanHistory>},
        {"查询Excel中未馆藏图书", make<TFrmNoCollection>},
        {"由登录号查询图书信息", make<TFrmBarcodeQueryBook>},
        {"馆藏图书统计", make<TFrmCollection>},
    };
    return table;
}
