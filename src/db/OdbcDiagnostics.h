#pragma once
// What the driver says when something goes wrong, made into a message a librarian can act on:
// the cause in Chinese first, the driver's own text in parentheses for IT. The driver's texts
// are kept apart from the server's messages (a server error keeps its number, severity and
// SQLSTATE); a driver text that says nothing ("Unknown error") or still holds a format
// placeholder is not shown as if it were an explanation.

#include <QList>
#include <QString>

#include <sql.h>

struct DiagRecord {
    QString state;        // SQLSTATE
    int native = 0;       // the message number, the server's or the driver's own
    QString text;         // the text, decoded
    int severity = 0;     // the server's severity; 0 when not told
    bool library = false; // a message of the driver itself (a network or protocol error)
};

// The diagnostic records of a handle, in order.
QList<DiagRecord> ReadDiagnostics(SQLSMALLINT type, SQLHANDLE handle);

// What went wrong, as the records tell it.
enum class DiagCause {
    None,        // only information (server messages of severity 10 or less)
    Server,      // the server refused the statement or failed it
    Lost,        // the connection broke (reset, a read or write failed)
    Closed,      // the server closed the connection
    Unreadable,  // the server sent data the driver cannot read
    Timeout,     // the driver's own timeout
    Charset,     // text that the server's or our character set cannot hold
    Unexplained, // an error without a record that says what it was
};
DiagCause CauseOf(const QList<DiagRecord>& records);

// The driver's texts for IT, joined ("" when none says anything); the password scrubbed.
QString DriverTexts(const QList<DiagRecord>& records, const QString& password);

// The message for the user: a sentence for the cause (naming the server, `label`) followed by
// the driver's texts in parentheses; a server error keeps its text with number, severity and
// SQLSTATE.
QString DiagnosticsMessage(DiagCause cause, const QList<DiagRecord>& records, const QString& label,
                           const QString& password);
