#pragma once
// The server backends, reached through ODBC: Sybase ASE and Microsoft SQL Server over TDS with
// FreeTDS, Access files with MDBTools.
//
//   Provider=Sybase.ASEOLEDBProvider  FreeTDS, TDS 5.0; Data Source host:port, host,port,
//                                     a server entry of freetds.conf, or host (port 5000)
//   Provider=SQLOLEDB.1               FreeTDS, TDS 7.4, Initial Catalog; port 1433
//   Provider=Microsoft.ACE.OLEDB.12.0 the MDBTools driver, Data Source = the file
//
// Connect Timeout is the login deadline (15 s when absent), Command Timeout the statement
// deadline (30 s when absent); both are enforced here even where the driver would wait for
// ever. Only reading statements are sent. On Sybase every connection first sets the session
// (datefirst 7, dateformat ymd, rowcount 0) and asks the server's character set: text in
// eucgb and gb18030, which FreeTDS passes on unconverted, is decoded here; text that cannot be
// decoded is an error naming the character set.

#include "db/QueryResult.h"

#include <QHash>
#include <QString>

class QueryControl;

struct ServerAddress {
    QString host;
    int port = 0;
};

// "host:port", "host,port", "[v6]:port", "host" (defaultPort), "host\instance". Returns false
// with a message for an empty or malformed value.
bool ParseServerAddress(const QString& dataSource, int defaultPort, ServerAddress* address,
                        QString* error);

// Why a password or login name cannot be passed to the driver ("" when it can): FreeTDS ends a
// braced value at the first "};".
QString UnsendableLoginValue(const QString& value);
// Why a password or login name cannot be saved ("" when it can): what the driver cannot pass,
// and non-ASCII characters. FreeTDS sends a TDS 5.0 login's name and password as UTF-8 bytes and
// names no character set in the login record, so a server whose character set is not utf8
// compares other bytes than its own; ASCII is the same in all of them.
QString UnsavablePassword(const QString& password);
QString UnsavableLoginName(const QString& userId);

// Runs the statement on the server that the parsed connection string names (keys lowercased,
// as ParseConnectionString gives them). Throws EDatabaseError naming the server, never the
// password.
// A control (may be null) lets another thread cancel the statement.
QueryPtr ExecuteOnOdbc(const QHash<QString, QString>& connection, const QString& statement,
                       QueryControl* control = nullptr);
