#pragma once
// Database values as the open query shows them: plain decimal text, never an exponent.

#include <QString>

// The shortest text that reads back as the same double, with a point and no exponent:
// -1000.5, 0.25, 200, 0.0000001. Negative zero reads 0.
QString PlainDecimalText(double value);

// A decimal or money value as a driver writes it ("-12.5000", "+3.", ".5") in the same plain
// form: no trailing zeros after the point, no lone point, a leading 0 before it.
QString TrimDecimalText(const QString& text);
