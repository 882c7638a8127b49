#pragma once
// Reading the cells of a workbook that the user picks: the whole sheet is read into memory
// once, then walked. .xlsx (Office Open XML) through libzip and QXmlStreamReader; .xls
// (Excel 97-2003) through FreeXL, with what FreeXL does not give (the active sheet, formula
// results, booleans and error values) read from the workbook stream's records. The format is
// told by the file's contents, not its name.
//
// Whatever a file says, reading it costs time in proportion to its size and memory in
// proportion to the cells it holds: a sheet has at most 1,048,576 rows and 16,384 columns,
// rows keep only the cells they hold, and everything a workbook inflates to (its parts
// uncompressed, its texts, its cells and the table an import lays them out in) draws on one
// budget; a workbook beyond it is refused ("工作簿太大…"). An .xls file's compound-file
// structure is checked whole before FreeXL is given it.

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
    // How many cells the sheet holds.
    qint64 cellCount() const { return m_cellCount; }
    // The highest row and column that hold a cell (0 for an empty sheet).
    int maxRow() const { return m_maxRow; }
    int maxCol() const { return m_maxCol; }

    // Used while reading: cells may come in any order; a later cell replaces an earlier one.
    // Each call costs constant time, whatever the order.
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
    std::vector<Row> m_rows; // by row once finished, each row once
    bool m_sorted = true;
    int m_maxRow = 0;
    int m_maxCol = 0;
    qint64 m_cellCount = 0;
};

// Reads the active sheet of the workbook at path, the sheet the workbook opens on: for .xlsx
// its active tab; for .xls the tab recorded in the workbook's window record (FreeXL does not
// tell it, so it is read from the file; where it cannot be found, the first sheet).
// Every cell reads as the spreadsheet shows it, the same from both formats: shared and inline
// strings (rich text runs joined), numbers with at most 15 significant digits, cells formatted
// as dates or times as "2024-01-15", "08:30:00" or "2024-01-15 08:30:00", booleans ("TRUE",
// "FALSE"), error values ("#N/A") and formula cells as their last computed value.
// Throws EWorkbookError when the file cannot be opened, is not a workbook, or is damaged.
SheetCells ReadActiveSheet(const QString& path);

// What a workbook may inflate to, in bytes; beyond it ReadActiveSheet refuses the workbook.
constexpr qint64 kWorkbookBudget = qint64(1) << 30;
// The same with another budget (the tests show the limit on small workbooks).
SheetCells ReadActiveSheet(const QString& path, qint64 budget);

// The text of a number as a spreadsheet shows it in the General format: rounded to 15
// significant digits, then the shortest text of that, without an exponent for whole numbers
// (9787111111111, 12, 0.5, -3.25; 0.1 + 0.2 gives 0.3).
QString NumberCellText(double value);

// What a number format shows of a date serial number: nothing (a plain number), the date, the
// time of day or both. Built-in formats by their id; others by the date and time letters
// (y, m, d, h, s) of their code outside quoted text and brackets.
enum class DateKind { None, Date, Time, DateTime };
DateKind NumberFormatDateKind(int numFmtId, const QString& code);

// The text of a date serial number (days since 1899-12-30, or since 1904-01-01 in a workbook
// that counts from 1904), or empty text when the number is no date a spreadsheet shows.
QString DateCellText(double serial, DateKind kind, bool from1904);
