#pragma once
// "Now" for the whole program, in one place so that tests can fix it. The environment
// variable TAMBRIX_TODAY (yyyy-MM-dd) fixes the date for headless runs and tests.

#include <QDate>
#include <QDateTime>

QDateTime CurrentDateTime();
QDate CurrentDate();

// Fixes "now" (tests); an invalid value returns to the clock.
void SetCurrentDateTime(const QDateTime& now);
