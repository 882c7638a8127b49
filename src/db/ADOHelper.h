#pragma once
// Settings file, connection strings and the query helpers.

#include "db/ConnectionString.h"
#include "db/QueryControl.h"
#include "db/QueryResult.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The kind of every window's database.
inline QString SybaseKind() {
    return QStringLiteral("sybase");
}

// ---- config.ini ---------------------------------------------------------------------------

// Where config.ini lives, the same for every window and command:
//   1. the file set by SetConfigFilePath (the command line's --config FILE);
//   2. config.ini beside the executable, when it exists (the portable layout, the build tree);
//   3. the user's own $XDG_CONFIG_HOME/tambrix-stats/config.ini (~/.config/...). While that
//      file does not exist, settings are read from the system-wide one that IT may provide
//      ($XDG_CONFIG_DIRS/tambrix-stats/config.ini, /etc/xdg/... by default); saves always
//      write the user's file, starting from the system-wide content.
struct ConfigLocation {
    QString path;     // the file saves write
    QString readPath; // the file settings are read from: path, or the system-wide file
};
// The rule above for a program in programDir.
ConfigLocation LocateConfigFile(const QString& programDir);
// The rule for this program.
ConfigLocation CurrentConfigLocation();
// The file saves write (CurrentConfigLocation().path).
QString ConfigFilePath();
// The file settings are read from (CurrentConfigLocation().readPath).
QString ConfigReadPath();
void SetConfigFilePath(const QString& path);
// The user's own config.ini and the first system-wide one that exists ("" when none).
QString UserConfigFilePath();
QString SystemConfigFilePath();
// Before the first save into the user's file: its folder is made and it is created, readable by
// the user alone, with the system-wide file's content. Does nothing for any other file or when
// the file exists. Throws EIniFileException when the file cannot be created.
void PrepareConfigFileForSave(const QString& path);

struct ConnectionSettings {
    QString dataSource;
    QString database;
    QString userId;
    QString password; // deciphered
    // Seconds a statement may go unanswered (the optional key CommandTimeout); 0: not set, the
    // backends then allow 30.
    int commandTimeout = 0;
};

// Reads a section as GetConnectionString does; the password is deciphered. Throws on a
// password that cannot be deciphered (EConvertError, EAESError) after filling what was read.
void ReadConnectionSettings(const QString& iniPath, const QString& kind,
                            ConnectionSettings* settings);
// Writes the "sybase" section as the settings window saves it: DataSource, Database, UserID,
// Password (enciphered), every other line kept; atomic. The user's file is prepared first
// (PrepareConfigFileForSave). Throws EIniFileException.
void SaveSybaseSettings(const QString& iniPath, const ConnectionSettings& settings);
// The "sybase" section as stored, the password enciphered (hexadecimal text).
struct StoredSybaseSection {
    QString dataSource;
    QString database;
    QString userId;
    QString passwordHex;
};
StoredSybaseSection ReadStoredSybaseSection(const QString& iniPath);
// The same with the password already enciphered (hexadecimal text as stored).
void WriteSybaseSection(const QString& iniPath, const QString& dataSource, const QString& database,
                        const QString& userId, const QString& passwordHex);

// ---- connection strings -------------------------------------------------------------------

// Builds the connection string of a kind from config.ini (ConfigReadPath()). A password that
// cannot be deciphered is reported with the two-line message and left empty.
QString GetConnectionString(const QString& kind);
// The connection string of a kind from given values ("" for an unknown kind).
QString BuildConnectionString(const QString& kind, const ConnectionSettings& settings);

// ---- query helpers ------------------------------------------------------------------------

// A control (may be null) lets another thread cancel the statement (EQueryCancelled) and follow
// the rows fetched so far.
QueryPtr OpenQuery(const QString& kind, const QString& statement, QueryControl* control = nullptr);
QueryPtr OpenQueryOn(const QString& connectionString, const QString& statement,
                     QueryControl* control = nullptr);
bool HasRows(const QString& connectionString, const QString& statement,
             QueryControl* control = nullptr);

// A choice list as the core sees it: the items and the selected index (-1: none).
struct ChoiceList {
    QStringList items;
    int current = -1;
};

// Fills the list with code + separator + name per row and selects item 0; returns the row
// count. Errors are reported with the two-line message and give 0.
int FillComboFromQuery(ChoiceList& list, const QString& kind, const QString& statement,
                       const QString& codeField, const QString& separator,
                       const QString& nameField);
