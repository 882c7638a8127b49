#pragma once
// "报表" → "统计报表包…": the period, the file (offered in the documents folder), then the pack
// made on a worker with a progress window whose "停止" stops it.

class QWidget;

void RunStatisticsPackDialog(QWidget* parent);
