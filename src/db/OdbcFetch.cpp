/*
 * Reads one result set from an executed statement and hands each row to a RowSink as UTF-8 byte
 * views. describe gives each column a name, a Kind, a C type and a bound width. It clears allBound
 * when a text column is unsized or longer than 8000. FetchResult passes the names to sink.begin,
 * then fetches either column-wise blocks of 256 rows through bound buffers or one row at a time
 * through SQLGetData. Fetch calls go through FetchControl.check, and control.between runs before
 * each fetch and once after the last, with the row count so far.
 */
#include "db/OdbcFetch.h"

#include "core/ValueText.h"
#include "db/OdbcText.h"

#include <QByteArray>
#include <QStringList>

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include <sqlext.h>
#include <sqlucode.h>

namespace {

// Text and Decimal arrive as characters. The other kinds arrive as binary numbers or ODBC date and
// time structures.
enum class Kind { Text, Decimal, Integer, Double, Timestamp, Date, Time };

// The driver's type of a time column (SQL_SS_TIME2).
constexpr SQLSMALLINT kSqlTime2 = -154;
// Rows per fetch when every column is bound.
constexpr SQLULEN kBlockRows = 256;
// Character columns longer than this (text) are read with SQLGetData.
constexpr SQLULEN kLongestBound = 8000;
// Bytes of a decimal's text: 38 digits, sign, point, and room to trim in place.
constexpr SQLLEN kDecimalWidth = 64;
// Bytes a formatted number or date may take.
constexpr int kScratch = kPlainDecimalChars;

// Any unlisted type, binary ones included, is read as text. BIT is read as a signed 64-bit
// integer.
Kind kindOf(SQLSMALLINT type) {
    switch (type) {
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return Kind::Timestamp;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return Kind::Date;
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case kSqlTime2:
        return Kind::Time;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_REAL:
        return Kind::Double;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return Kind::Decimal;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_BIT:
        return Kind::Integer;
    default:
        return Kind::Text;
    }
}

// One per result column. When bound, data holds kBlockRows slots of width bytes and ind holds one
// indicator per slot. Otherwise data holds only the current value. scratch and converted back the
// view that cellOf returns, so that view is good only until the column's next value.
struct Column {
    Kind kind = Kind::Text;
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLLEN width = 0;       // bytes per value in the bound block
    std::vector<char> data; // the bound block, or the value read with SQLGetData
    std::vector<SQLLEN> ind;
    char scratch[kScratch]; // a formatted value
    QByteArray converted;   // a value converted to UTF-8
};

// Example: a column of size 10 reserves 41 bytes. Non-text widths ignore size, which fetchByValue
// relies on when it passes 0.
SQLLEN widthOf(Kind kind, SQLULEN size) {
    switch (kind) {
    case Kind::Text:
        // UTF-8 takes at most four bytes for what the server holds in one
        return static_cast<SQLLEN>(size) * 4 + 1;
    case Kind::Decimal:
        return kDecimalWidth;
    case Kind::Integer:
        return sizeof(SQLBIGINT);
    case Kind::Double:
        return sizeof(double);
    case Kind::Timestamp:
        return sizeof(SQL_TIMESTAMP_STRUCT);
    case Kind::Date:
        return sizeof(SQL_DATE_STRUCT);
    case Kind::Time:
        return sizeof(SQL_TIME_STRUCT);
    }
    return 0;
}

SQLSMALLINT cTypeOf(Kind kind) {
    switch (kind) {
    case Kind::Text:
    case Kind::Decimal:
        return SQL_C_CHAR;
    case Kind::Integer:
        return SQL_C_SBIGINT;
    case Kind::Double:
        return SQL_C_DOUBLE;
    case Kind::Timestamp:
        return SQL_C_TYPE_TIMESTAMP;
    case Kind::Date:
        return SQL_C_TYPE_DATE;
    case Kind::Time:
        return SQL_C_TYPE_TIME;
    }
    return SQL_C_CHAR;
}

// A value of the column as UTF-8: value points at its bytes (length n for character data).
QByteArrayView cellOf(Column& col, char* value, SQLLEN n, ServerText& text) {
    switch (col.kind) {
    case Kind::Text:
        return text.utf8(QByteArrayView(value, n), col.converted);
    case Kind::Decimal:
        return QByteArrayView(value, TrimDecimalChars(value, static_cast<int>(n)));
    case Kind::Integer: {
        SQLBIGINT v;
        std::memcpy(&v, value, sizeof v);
        const auto r = std::to_chars(col.scratch, col.scratch + kScratch, v);
        return QByteArrayView(col.scratch, r.ptr - col.scratch);
    }
    case Kind::Double: {
        double v;
        std::memcpy(&v, value, sizeof v);
        return QByteArrayView(col.scratch, PlainDecimalChars(v, col.scratch));
    }
    case Kind::Timestamp: {
        SQL_TIMESTAMP_STRUCT t;
        std::memcpy(&t, value, sizeof t);
        return QByteArrayView(col.scratch, TimestampChars(t.year, t.month, t.day, t.hour, t.minute,
                                                          t.second, col.scratch));
    }
    case Kind::Date: {
        SQL_DATE_STRUCT d;
        std::memcpy(&d, value, sizeof d);
        return QByteArrayView(col.scratch, DateChars(d.year, d.month, d.day, col.scratch));
    }
    case Kind::Time: {
        SQL_TIME_STRUCT t;
        std::memcpy(&t, value, sizeof t);
        return QByteArrayView(col.scratch, TimeChars(t.hour, t.minute, t.second, col.scratch));
    }
    }
    return QByteArrayView();
}

bool characters(Kind kind) {
    return kind == Kind::Text || kind == Kind::Decimal;
}

// With wideNames, each column is described again with SQLDescribeColW and its name is taken from
// UTF-16. Otherwise the narrow name is decoded in the server's character set. A text column of
// size 0 or over 8000 gets width 0 and is never bound, so the whole result is fetched row by row.
QStringList describe(SQLHSTMT stmt, SQLSMALLINT columns, bool wideNames, ServerText& text,
                     std::vector<Column>& out, bool* allBound, FetchControl& control) {
    QStringList names;
    *allBound = true;
    out.resize(static_cast<size_t>(columns));
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
        SQLCHAR name[512] = {0};
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        control.check(
            SQLDescribeCol(stmt, c, name, sizeof name, &nameLen, &type, &size, &digits, &nullable));
        if (wideNames) { // the driver manager would convert a narrow name by its own lights
            SQLWCHAR wname[512] = {0};
            SQLSMALLINT wlen = 0;
            control.check(
                SQLDescribeColW(stmt, c, wname, 512, &wlen, &type, &size, &digits, &nullable));
            names.append(QString::fromUtf16(reinterpret_cast<const char16_t*>(wname)));
        } else {
            names.append(text.decode(QByteArrayView(reinterpret_cast<const char*>(name))));
        }
        Column& col = out[c - 1];
        col.kind = kindOf(type);
        col.cType = cTypeOf(col.kind);
        const bool longText = col.kind == Kind::Text && (size == 0 || size > kLongestBound);
        if (longText)
            *allBound = false;
        col.width = longText ? 0 : widthOf(col.kind, size);
    }
    return names;
}

// The buffers bound to a statement, let go however the fetch ends: the driver never writes
// into them once they are gone.
class Bindings {
public:
    explicit Bindings(SQLHSTMT stmt) : m_stmt(stmt) {}
    // Unbinds the columns, sets the block back to one row and clears both row pointers. After
    // that, later calls on the statement do not write into this fetch's buffers. Return codes are
    // not checked here.
    ~Bindings() {
        SQLFreeStmt(m_stmt, SQL_UNBIND);
        SQLSetStmtAttr(m_stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)),
                       0);
        SQLSetStmtAttr(m_stmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        SQLSetStmtAttr(m_stmt, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    }
    Bindings(const Bindings&) = delete;
    Bindings& operator=(const Bindings&) = delete;

private:
    SQLHSTMT m_stmt;
};

// Every column bound, a block of rows per fetch.
void fetchBound(SQLHSTMT stmt, std::vector<Column>& cols, ServerText& text, RowSink& sink,
                FetchControl& control) {
    // fetched and status are declared before bindings, so they are destroyed only after its
    // destructor has detached them from the statement.
    SQLULEN fetched = 0;
    std::vector<SQLUSMALLINT> status(kBlockRows);
    const Bindings bindings(stmt);
    control.check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE,
                                 reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0));
    control.check(
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlockRows), 0));
    control.check(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0));
    control.check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0));
    for (size_t c = 0; c < cols.size(); ++c) {
        Column& col = cols[c];
        // Example: a width of 41 gives a block of 10,496 bytes for 256 rows; slot r starts at
        // width times r.
        col.data.assign(static_cast<size_t>(col.width) * kBlockRows, '\0');
        col.ind.assign(kBlockRows, 0);
        control.check(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(c + 1), col.cType, col.data.data(),
                                 col.width, col.ind.data()));
    }
    std::vector<QByteArrayView> cells(cols.size());
    int rows = 0;
    for (;;) {
        control.between(rows);
        fetched = 0;
        // SQL_NO_DATA ends the result; any other code goes to check before the block is read.
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        control.check(rc);
        // Only the first fetched entries are filled. A NOROW entry is skipped. An ERROR entry is
        // reported through damaged, and if damaged returns, the row is still handed on.
        for (SQLULEN r = 0; r < fetched; ++r) {
            if (status[r] == SQL_ROW_NOROW)
                continue;
            if (status[r] == SQL_ROW_ERROR)
                control.damaged(QStringLiteral("驱动读不出其中一行"));
            for (size_t c = 0; c < cols.size(); ++c) {
                Column& col = cols[c];
                const SQLLEN n = col.ind[r];
                char* value = col.data.data() + static_cast<size_t>(col.width) * r;
                if (n == SQL_NULL_DATA) {
                    cells[c] = QByteArrayView();
                    continue;
                }
                // A character value must fit in the slot together with its terminator. A length
                // equal to or above width means the value was truncated, and a negative indicator
                // other than NULL is reported the same way.
                if (characters(col.kind) && (n < 0 || n >= col.width))
                    control.damaged(QStringLiteral("一个值比它的列所能容纳的长"));
                cells[c] = cellOf(col, value, n, text);
                // Empty text stays a non-null empty view, so the sink can tell it from NULL, which
                // stays a null view.
                if (cells[c].isNull())
                    cells[c] = QByteArrayView("", 0);
            }
            sink.row(cells.data());
            ++rows;
        }
    }
    control.between(rows);
}

// A character value with SQLGetData, into the column's reused buffer; false for NULL.
bool readCharacters(SQLHSTMT stmt, SQLUSMALLINT c, Column& col, SQLLEN* size,
                    FetchControl& control) {
    // Reads in 4096-byte pieces, growing data so each piece lands after the bytes already kept. On
    // SQL_SUCCESS_WITH_INFO a piece holds 4095 bytes plus a terminator, which the next piece
    // overwrites. The final SQL_SUCCESS adds its indicator's count. Example: a 10,000-byte value
    // arrives as 4095, 4095 and 1810 bytes, 10,000 in total. SQL_NO_DATA ends the value with what
    // was read so far.
    constexpr SQLLEN kChunk = 4096;
    SQLLEN have = 0;
    for (;;) {
        if (col.data.size() < static_cast<size_t>(have + kChunk + 1))
            col.data.resize(static_cast<size_t>(have + kChunk + 1));
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(stmt, c, SQL_C_CHAR, col.data.data() + have, kChunk, &ind);
        if (rc == SQL_NO_DATA)
            break;
        control.check(rc);
        if (ind == SQL_NULL_DATA)
            return false;
        if (rc == SQL_SUCCESS) {
            have += ind;
            break;
        }
        have += kChunk - 1; // the buffer was filled (its last byte the terminator), more follows
    }
    *size = have;
    return true;
}

// Row by row, each value with SQLGetData.
void fetchByValue(SQLHSTMT stmt, std::vector<Column>& cols, ServerText& text, RowSink& sink,
                  FetchControl& control) {
    // After each SQLFetch, the row's values are read left to right. Non-character values get a
    // buffer sized by widthOf alone. n stays 0 for them, and cellOf ignores it.
    std::vector<QByteArrayView> cells(cols.size());
    int rows = 0;
    for (;;) {
        control.between(rows);
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        control.check(rc);
        for (size_t c = 0; c < cols.size(); ++c) {
            Column& col = cols[c];
            const auto number = static_cast<SQLUSMALLINT>(c + 1);
            SQLLEN n = 0;
            if (characters(col.kind)) {
                if (!readCharacters(stmt, number, col, &n, control)) {
                    cells[c] = QByteArrayView();
                    continue;
                }
            } else {
                col.data.resize(static_cast<size_t>(widthOf(col.kind, 0)));
                SQLLEN ind = 0;
                control.check(SQLGetData(stmt, number, col.cType, col.data.data(),
                                         widthOf(col.kind, 0), &ind));
                if (ind == SQL_NULL_DATA) {
                    cells[c] = QByteArrayView();
                    continue;
                }
            }
            cells[c] = cellOf(col, col.data.data(), n, text);
            if (cells[c].isNull())
                cells[c] = QByteArrayView("", 0);
        }
        sink.row(cells.data());
        ++rows;
    }
    control.between(rows);
}

} // namespace

// sink.begin receives every column name before any row arrives. The path, bound blocks or value by
// value, is chosen once for the whole result. cols lives for the whole call, so the views given to
// sink.row stay backed until the next row overwrites them.
void FetchResult(SQLHSTMT stmt, SQLSMALLINT columns, bool wideNames, ServerText& text,
                 RowSink& sink, FetchControl& control) {
    std::vector<Column> cols;
    bool allBound = true;
    const QStringList names = describe(stmt, columns, wideNames, text, cols, &allBound, control);
    sink.begin(names);
    if (allBound)
        fetchBound(stmt, cols, text, sink, control);
    else
        fetchByValue(stmt, cols, text, sink, control);
}
