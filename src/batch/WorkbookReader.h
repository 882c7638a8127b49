#pragma once
// Reading the cells of a workbook that the user picks: the whole sheet is read into memory
// once, then walked. .xlsx (Office Open XML) through libzip and QXmlStreamReader; .xls
// (Excel 97-2003) through FreeXL. The format is told by the file's contents, not its name.

#include <QString>
#include <utility>
#include <vector>

// The cells of one sheet as texts. Rows and columns count from 1, as the spreadsheet counts
// them. A cell that the file does not hold reads as empty text.
class SheetCells {
public:
    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    const QString& cell(int row, int col) const;
    // The highest row and column that hold a cell (0 for an empty sheet).
    int maxRow() const { return m_maxRow; }
    int maxCol() const { return m_maxCol; }

    // Used while reading: cells may come in any order; a later cell replaces an earlier one.
    void setCell(int row, int col, QString text);
    // Ends the reading: puts rows written out of order into place.
    void finish();

private:
    struct Row {
        int row;
        std::vector<QString> cells; // column 1 first
    };
    const Row* findRow(int row) const;

    QString m_name;
    std::vector<Row> m_rows; // ordered by row once finished
    bool m_sorted = true;
    int m_maxRow = 0;
    int m_maxCol = 0;
};

// Reads the active sheet of the workbook at path, the sheet the workbook opens on: for .xlsx
// its active tab; for .xls the tab recorded in the workbook's window record (FreeXL does not
// tell it, so it is read from the file; where it cannot be found, the first sheet).
// Shared and inline strings (rich text runs joined), numbers, booleans ("TRUE", "FALSE"),
// error values ("#N/A") and formula results as their cached value.
// Throws EWorkbookError when the file cannot be opened, is not a workbook, or is damaged.
SheetCells ReadActiveSheet(const QString& path);

// The shortest decimal text that reads back as the same number, without an exponent for
// whole numbers (9787111111111, 12, 0.5, -3.25).
QString NumberCellText(double value);
