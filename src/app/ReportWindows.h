#pragma once
// The report tree's dispatch table: a leaf text and the window it opens.

#include <vector>

class QWidget;

struct ReportWindowEntry {
    const char* leafText;               // compared exactly with the tree node's text
    QWidget* (*create)(QWidget* owner); // nullptr while the window does not exist yet
};

// The fifteen entries, in the tree's order.
const std::vector<ReportWindowEntry>& ReportWindowTable();
