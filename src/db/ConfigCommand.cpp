// tambrix-stats config show | set: the "sybase" section of config.ini.

#include "db/DbCommands.h"

#include "core/Cli.h"
#include "core/Errors.h"
#include "core/Reporter.h"
#include "db/ADOHelper.h"
#include "db/AESHelper.h"
#include "db/IniFile.h"
#include "db/SettingValues.h"

#include <QFileInfo>

#include <cstdio>
#include <string>

namespace {

int configShow(const QStringList& args) {
    CliCommand cmd(QStringLiteral("tambrix-stats config show [--config FILE]"),
                   QStringLiteral("Prints the file read, the \"sybase\" settings and the "
                                  "connection string, the password replaced by ***."));
    AddConfigOption(cmd);
    // A non-negative code from parse means parsing already ended the command (help or a usage
    // error), and that code is returned as it stands.
    const int rc = cmd.parse(args);
    if (rc >= 0)
        return rc;
    if (!cmd.positional().isEmpty())
        return cmd.usageError(QStringLiteral("unexpected argument '%1'").arg(cmd.positional()[0]));

    const ConfigLocation location = CurrentConfigLocation();
    ConnectionSettings s;
    try {
        // Reads from readPath, which can be the system-wide file while the user has none. An
        // EIniFileException fails the command; any other ETambrixError is reported and the display
        // goes on.
        ReadConnectionSettings(location.readPath, SybaseKind(), &s);
    } catch (const EIniFileException& e) {
        CliError(e.message()); // a file that cannot be read is not an empty one
        return kExitFailed;
    } catch (const ETambrixError& e) {
        ReportCaughtError(e); // on standard error; the password counts as empty
        s.password.clear();
    }
    // A copy with the password masked feeds the connection string, so the printed ConnectionString
    // never carries the real password, while the Password line only tells whether one is set.
    ConnectionSettings shown = s;
    if (!shown.password.isEmpty())
        shown.password = QStringLiteral("***");
    QString out = QStringLiteral("File=") + location.readPath;
    if (location.readPath != location.path)
        out += QStringLiteral(" (system-wide; a save writes %1)").arg(location.path);
    else if (!QFileInfo::exists(location.readPath))
        out += QStringLiteral(" (not there yet)");
    out += QLatin1Char('\n');
    out += QStringLiteral("DataSource=") + s.dataSource + QLatin1Char('\n');
    out += QStringLiteral("Database=") + s.database + QLatin1Char('\n');
    out += QStringLiteral("UserID=") + s.userId + QLatin1Char('\n');
    out += QStringLiteral("Password=") +
           (s.password.isEmpty() ? QStringLiteral("(empty)") : QStringLiteral("(set)")) +
           QLatin1Char('\n');
    out += QStringLiteral("ConnectionString=") + BuildConnectionString(SybaseKind(), shown) +
           QLatin1Char('\n');
    return CliPrint(out) ? kExitOk : kExitFailed;
}

int configSet(const QStringList& args) {
    CliCommand cmd(
        QStringLiteral("tambrix-stats config set [--config FILE] [--data-source V] "
                       "[--database V] [--user V] [--password-stdin]"),
        QStringLiteral("Writes the \"sybase\" section as the settings window saves it, the "
                       "password enciphered. A value not given keeps what the file holds."));
    AddConfigOption(cmd);
    cmd.addOption(QStringLiteral("data-source"), QStringLiteral("V"),
                  QStringLiteral("server (host, host:port) or sqlite:PATH"));
    cmd.addOption(QStringLiteral("database"), QStringLiteral("V"), QStringLiteral("database"));
    cmd.addOption(QStringLiteral("user"), QStringLiteral("V"), QStringLiteral("login name"));
    cmd.addFlag(QStringLiteral("password-stdin"),
                QStringLiteral("read the password from the first line of standard input"));
    cmd.addNote(QStringLiteral("A login name or password must be ASCII and must not hold \"};\": "
                               "the FreeTDS driver sends them as UTF-8 (which a server with "
                               "another character set does not recognise) and cannot pass "
                               "\"};\". A data source must be one a query can use: sqlite:PATH, "
                               "or a host with a port of 1-65535. No value may hold a line break "
                               "or NUL; blanks around a data source, database or login name are "
                               "dropped, as the settings window drops them. A value that breaks "
                               "these rules is refused and nothing is written."));
    const int rc = cmd.parse(args);
    if (rc >= 0)
        return rc;
    if (!cmd.positional().isEmpty())
        return cmd.usageError(QStringLiteral("unexpected argument '%1'").arg(cmd.positional()[0]));

    // Read where the settings come from (the system-wide file while the user has none), written
    // where saves go.
    const ConfigLocation location = CurrentConfigLocation();
    // The stored password stays as hex text and is never deciphered here, so a password not given
    // is written back unchanged.
    const StoredSybaseSection stored = ReadStoredSybaseSection(location.readPath);
    QString dataSource = stored.dataSource;
    QString database = stored.database;
    QString userId = stored.userId;
    QString passwordHex = stored.passwordHex;
    // A value given is checked as the settings window checks it (a stored one is kept as it
    // is); one that cannot be saved is refused now, not at every login, and nothing is written.
    QString problem;
    // Fills one value from its option only when the option is given: SavedSettingValue normalises
    // it, then UnsavableSetting checks it. Once a value has a problem, later options are neither
    // taken nor checked, so only the first problem is reported.
    const auto take = [&cmd, &problem](const char* option, SettingField field, QString* value) {
        if (!problem.isEmpty() || !cmd.isSet(QLatin1String(option)))
            return;
        *value = SavedSettingValue(field, cmd.value(QLatin1String(option)));
        problem = UnsavableSetting(field, *value);
    };
    take("data-source", SettingField::DataSource, &dataSource);
    take("database", SettingField::Database, &database);
    take("user", SettingField::UserId, &userId);
    // The password comes only from standard input, never from an argument. The line ends at the
    // first newline or at the end of input, so an empty input gives an empty password.
    if (problem.isEmpty() && cmd.isSet(QStringLiteral("password-stdin"))) {
        std::string line;
        int ch;
        while ((ch = std::getchar()) != EOF && ch != '\n')
            line.push_back(static_cast<char>(ch));
        // Drops the carriage return of a CRLF line end, so such a line gives the same password as
        // one ending in a bare newline.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const QString password = SavedSettingValue(
            SettingField::Password, QString::fromUtf8(line.data(), qsizetype(line.size())));
        problem = UnsavableSetting(SettingField::Password, password);
        if (problem.isEmpty())
            passwordHex = EncipherPassword(password);
    }
    if (!problem.isEmpty()) {
        CliError(problem);
        return kExitFailed;
    }
    // Writes to location.path, the file saves go to, even when the values were read from the
    // system-wide file.
    WriteSybaseSection(location.path, dataSource, database, userId, passwordHex);
    // The confirmation goes out through CliError, like the problems, not through CliPrint.
    CliError(QStringLiteral("Saved %1").arg(location.path));
    return kExitOk;
}

} // namespace

int CmdConfig(const QStringList& args) {
    // args.value(0) is empty when no subcommand is given, which falls through to the usage error
    // with kExitUsage.
    const QString sub = args.value(0);
    if (sub == QLatin1String("show"))
        return configShow(args.mid(1));
    if (sub == QLatin1String("set"))
        return configSet(args.mid(1));
    const QString usage = QStringLiteral(
        "Usage: tambrix-stats config show [--config FILE]\n"
        "       tambrix-stats config set [--config FILE] [--data-source V] [--database V] "
        "[--user V] [--password-stdin]\n");
    // Help prints the usage and exits with kExitOk. An unknown or missing subcommand prints the
    // usage through CliError and exits with kExitUsage.
    if (sub == QLatin1String("--help") || sub == QLatin1String("-h")) {
        CliPrint(usage);
        return kExitOk;
    }
    CliError(QStringLiteral("tambrix-stats: config needs show or set\n") + usage);
    return kExitUsage;
}
