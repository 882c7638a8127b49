#pragma once
// The cells of one sheet as texts, whatever file they came from.

#include "workbook/SheetLimits.h"

#include <QString>
#include <utility>
#include <vector>

// Rows and columns count from 1, as the spreadsheet counts them. A cell that the file does not
// hold reads as empty text. Rows keep only the cells they hold.
class SheetCells {
public:
    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    // What the user should know of the sheet that was read (another one than the workbook
    // opens on), or empty text.
    QString note() const { return m_note; }
    void setNote(const QString& note) { m_note = note; }

    const QString& cell(int row, int col) const;
    // How many cells the sheet holds.
    qint64 cellCount() const { return m_cellCount; }
    // The highest row and column that hold a cell (0 for an empty sheet).
    int maxRow() const { return m_maxRow; }
    int maxCol() const { return m_maxCol; }

    // Used while reading: cells may come in any order; a later cell replaces an earlier one.
    // Each call costs constant time, whatever the order. Cells outside the sheet's limits are
    // dropped.
    void setCell(int row, int col, QString text);
    // Ends the reading: puts rows and cells written out of order into place (n log n).
    void finish();

private:
    struct Cell {
        int col;
        QString text;
    };
    struct Row {
        int row;
        std::vector<Cell> cells; // by column once finished
        bool sorted = true;
    };
    const Row* findRow(int row) const;

    QString m_name;
    QString m_note;
    std::vector<Row> m_rows; // by row once finished, each row once
    bool m_sorted = true;
    int m_maxRow = 0;
    int m_maxCol = 0;
    qint64 m_cellCount = 0;
};

// The note of a workbook that opens on a chart (or another sheet without cells): the first
// worksheet was read instead.
QString NotWorksheetNote(const QString& activeSheet, const QString& readSheet);
