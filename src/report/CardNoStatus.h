#pragma once
// Reader card status codes: the case expression of the arrears report and the status choices
// of the all-readers report.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// The nineteen lines " case ", one " when Status = N then ' label '" per known code, " end",
// each followed by CR LF.
QString StatusCaseExpression();
// What the case expression gives for a code's text: " label " with its blanks, as UTF-8; empty
// for a code without a label (and for no code).
QByteArray StatusLabelOfCode(QByteArrayView code);
// "全部 " and the seventeen choices "code#label", blanks as the system has them.
QStringList StatusChoiceItems();
// Empty for index 0, else " and  p.Status = " followed by the item's code.
QString StatusFilterLine(int index, const QString& itemText);
// The choice in the words of titles: empty for index 0, else "状态 " and the item's label
// ("状态 挂失 & 失效").
QString StatusWords(int index, const QString& itemText);
