#pragma once
// Reading a result off the driver into a RowSink, straight from the driver's buffers: the
// columns are bound to buffers that are reused for every block of rows (a block of rows per
// fetch), and each value is written into the sink as UTF-8 bytes — integers, dates and times
// formatted here, decimals trimmed in place, text checked (or converted, for a GB server) and
// passed on. A result with a column too long to bind (text) is read value by value with
// SQLGetData into reused buffers instead.

#include "db/RowSink.h"

#include <QString>

#include <sql.h>

class ServerText;

// What the fetch asks of the statement's owner between calls into the driver.
class FetchControl {
public:
    virtual ~FetchControl() = default;
    // The return code of a driver call: throws for a failure (and for information that hides
    // one); returns for success.
    virtual void check(SQLRETURN rc) = 0;
    // Between two fetches, with the rows delivered so far: the server has been heard from, and
    // a stop is acted on here (throws).
    virtual void between(int rows) = 0;
    // A value or row the driver handed over damaged (what: in words); throws.
    [[noreturn]] virtual void damaged(const QString& what) = 0;
};

// Delivers the statement's current result (columns > 0) into the sink: begin(), the rows;
// end() is the caller's once every result has been read.
void FetchResult(SQLHSTMT stmt, SQLSMALLINT columns, bool wideNames, ServerText& text,
                 RowSink& sink, FetchControl& control);
