#pragma once
// What an ODBC connection string of the program names, made into the driver's connection string:
//
//   Provider=Sybase.ASEOLEDBProvider  FreeTDS, TDS 5.0; Data Source host:port, host,port,
//                                     a server entry of freetds.conf, or host (port 5000)
//   Provider=SQLOLEDB.1               FreeTDS, TDS 7.4, Initial Catalog; port 1433
//   Provider=Microsoft.ACE.OLEDB.12.0 the MDBTools driver, Data Source = the file
//
// Connect Timeout is the login deadline (15 s when absent), Command Timeout the statement
// deadline (30 s when absent). Also the rules for login names and passwords.

#include <QHash>
#include <QString>

enum class OdbcDialect { Sybase, SqlServer, Access };

struct OdbcTarget {
    OdbcDialect dialect = OdbcDialect::Sybase;
    QString label;          // what messages name: the server (host:port) or the file
    QString odbc;           // the ODBC connection string, password included
    QString password;       // to keep it out of every message
    bool asciiLogin = true; // the login name and password are ASCII
    int loginTimeout = 15;
    int commandTimeout = 30;
    int port = 0; // the server's TCP port (0: a file, or not known)

    // The driver takes the string through its wide entry (it holds non-ASCII characters).
    bool wide() const;
};

// The target of a parsed connection string (keys lowercased, as ParseConnectionString gives
// them). Throws EDatabaseError for a provider the program does not know, an empty or malformed
// data source, a missing driver or a login value the driver cannot pass.
OdbcTarget MakeOdbcTarget(const QHash<QString, QString>& connection);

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

// Text without characters above ASCII.
bool IsAsciiText(const QString& text);
