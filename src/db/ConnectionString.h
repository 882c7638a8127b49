#pragma once
// The OLE DB connection string: read into its key/value pairs (the backends) and written value by
// value (the settings). One reading and one quoting for every part of the program.

#include <QHash>
#include <QString>

// A value as it enters a connection string: quoted when it holds ';', a quote, or leading or
// trailing blanks, so that it stays one value.
QString QuoteConnectionValue(const QString& value);
// Key/value pairs of a connection string, keys lowercased and trimmed, quotes resolved.
QHash<QString, QString> ParseConnectionString(const QString& connectionString);
