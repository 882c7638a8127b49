#pragma once
// What a spreadsheet shows of a number cell, the same rules for every file format: numbers in
// the General format, and dates and times by the cell's number format.

#include <QString>

// The text of a number as a spreadsheet shows it in the General format: rounded to 15
// significant digits, then the shortest text of that, without an exponent for whole numbers
// (9787111111111, 12, 0.5, -3.25; 0.1 + 0.2 gives 0.3).
QString NumberCellText(double value);

// What a number format shows of a date serial number: nothing (a plain number), the date, the
// time of day or both. A format whose code the file gives is judged by the date and time
// letters (y, m, d, h, s) of that code outside quoted text and brackets, whatever its id (some
// writers give their own formats ids below 164); a built-in format without a code, by its id.
enum class DateKind { None, Date, Time, DateTime };
DateKind NumberFormatDateKind(int numFmtId, const QString& code);

// The text of a date serial number (days since 1899-12-30, or since 1904-01-01 in a workbook
// that counts from 1904), or empty text when the number is no date a spreadsheet shows.
QString DateCellText(double serial, DateKind kind, bool from1904);
