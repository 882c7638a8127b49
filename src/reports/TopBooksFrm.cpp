/*
 * The top-books window: TopWindow given this report's caption, shape and job.
 */
#include "reports/TopBooksFrm.h"

TFrmTopBooks::TFrmTopBooks(QWidget* owner)
    : TopWindow(owner, QStringLiteral("热门图书排行榜"), TopBooksShape(), TopBooksJob) {
    setObjectName(QStringLiteral("FrmTopBooks"));
}
