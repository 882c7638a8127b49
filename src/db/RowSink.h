#pragma once
// Where a backend delivers the result of a statement, as it comes off the wire or out of the
// engine: the field names first, then each row's cells as UTF-8 bytes, then the end. Nothing in
// between makes a QString per cell. QueryResult is one sink (the whole result kept compactly);
// a command can write each row straight into its output.
//
// The backends call begin() once per result they deliver (a statement without any result set
// calls nothing), row() per row, and end() when the result is complete and nothing after it
// failed; a statement that fails or is stopped ends with its exception and no end(). A statement
// run once more on a new connection (the connection was lost before any row was delivered)
// calls begin() again.

#include <QByteArrayView>
#include <QStringList>

class RowSink {
public:
    virtual ~RowSink() = default;
    // The fields of the result, in select-list order.
    virtual void begin(const QStringList& fieldNames) = 0;
    // One row: one cell per field, each the value's UTF-8 text; a null view for NULL (which
    // reads as empty text). The bytes are valid during the call only.
    virtual void row(const QByteArrayView* cells) = 0;
    // The result is complete.
    virtual void end() {}
};
