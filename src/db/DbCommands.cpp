// tambrix-stats check | sql | demo-db.

#include "db/DbCommands.h"

#include "core/Cli.h"
#include "core/Clock.h"
#include "core/Errors.h"
#include "db/ADOHelper.h"
#include "db/DemoDatabase.h"
#include "db/IniFile.h"
#include "db/SqliteBackend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>

// Every command that reads the settings shares this option. Its callback passes the FILE to
// SetConfigFilePath.
void AddConfigOption(CliCommand& cmd) {
    cmd.addOption(QStringLiteral("config"), QStringLiteral("FILE"),
                  QStringLiteral("use this config.ini instead of the usual one (tambrix-stats "
                                 "--help tells which)"),
                  [](const QString& path) { SetConfigFilePath(path); });
}

namespace {

// The eight tables that CmdCheck counts, in the order it prints them.
const char* const kTables[] = {"C_PatronRank", "C_PatronOrg", "C_Patron",  "B_Brief",
                               "B_CallNo",     "B_Barcode",   "P_Station", "C_Loan"};

// A value on one tab-separated line: tabs, line ends and backslashes written as \t, \n, \r, \\.
QString tsvField(const QString& value) {
    // The backslash is escaped too, so every escape reads back unambiguously. Example: a, tab, b,
    // backslash, c comes out as a, backslash, t, b, backslash, backslash, c, which is seven
    // characters.
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        switch (c.unicode()) {
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool readWholeFile(const QString& name, QString* text, QString* error) {
    QFile f;
    bool opened;
    // The name - stands for standard input, opened through its FILE handle; any other name is a
    // path.
    if (name == QLatin1String("-"))
        opened = f.open(stdin, QIODevice::ReadOnly);
    else {
        f.setFileName(name);
        opened = f.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        *error = QStringLiteral("Cannot read %1: %2").arg(name, f.errorString());
        return false;
    }
    // a statement file is small: a device or a huge file is refused, not read into memory
    constexpr qint64 kMaxStatementBytes = 1 << 20;
    // Reading one byte past the limit tells a file of exactly 1 MiB, which is accepted, from a
    // larger one, which is refused without reading the rest.
    QByteArray bytes = f.read(kMaxStatementBytes + 1);
    if (bytes.size() > kMaxStatementBytes) {
        *error = QStringLiteral("Cannot read %1: larger than 1 MiB, not a statement").arg(name);
        return false;
    }
    // A UTF-8 byte order mark is dropped so that it does not become part of the statement text.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    *text = QString::fromUtf8(bytes);
    return true;
}

// The settings file can be read (absent is fine: every value is empty); else says why.
bool configReadable() {
    try {
        // The IniFile is constructed only to see whether it throws, and the object is dropped at
        // once.
        IniFile ini(ConfigFilePath());
        return true;
    } catch (const EIniFileException& e) {
        CliError(e.message());
        return false;
    }
}

} // namespace

int CmdCheck(const QStringList& args) {
    CliCommand cmd(QStringLiteral("tambrix-stats check [--config FILE]"),
                   QStringLiteral("Connects with the \"sybase\" settings of config.ini and counts "
                                  "the rows of the eight tables that the reports read."));
    AddConfigOption(cmd);
    cmd.addNote(QStringLiteral("Prints \"backend: sqlite\" or \"backend: odbc\", then one line "
                               "\"TABLE: N rows\" per table.\nExit code 1 when the connection or "
                               "a table fails."));
    const int rc = cmd.parse(args);
    if (rc >= 0)
        return rc;
    if (!cmd.positional().isEmpty())
        return cmd.usageError(QStringLiteral("unexpected argument '%1'").arg(cmd.positional()[0]));

    // The settings file is checked first, so an unreadable file ends the command with its own
    // message before any connection is tried.
    if (!configReadable())
        return kExitFailed;
    const QString connection = GetConnectionString(SybaseKind());
    const QString dataSource =
        ParseConnectionString(connection).value(QStringLiteral("data source"));
    // The backend line comes from the same IsSqliteDataSource test that OpenConnection uses to
    // choose a backend. A failed print ends the command.
    if (!CliPrint(QStringLiteral("backend: %1\n")
                      .arg(IsSqliteDataSource(dataSource) ? QStringLiteral("sqlite")
                                                          : QStringLiteral("odbc"))))
        return kExitFailed;
    int exitCode = kExitOk;
    // Stays false until a first count succeeds. Any failure before that, even one that concerns
    // the first table alone, is taken for a connection failure and ends the command.
    bool connected = false;
    for (const char* table : kTables) {
        const QString name = QLatin1String(table);
        try {
            // Each table gets its own query on the same connection string, so one failing table
            // does not stop the count of the others.
            QueryPtr q = OpenQueryOn(connection, QStringLiteral("select count(*) from ") + name);
            connected = true;
            // Prints ? when the count query returns no row or no field.
            if (!CliPrint(QStringLiteral("%1: %2 rows\n")
                              .arg(name, q->recordCount() > 0 && q->fieldCount() > 0
                                             ? q->cell(0, 0)
                                             : QStringLiteral("?"))))
                return kExitFailed;
        } catch (const ETambrixError& e) {
            if (!connected) { // the connection itself failed: the other tables would fail alike
                CliError(e.message());
                return kExitFailed;
            }
            CliError(QStringLiteral("%1: %2").arg(name, e.message()));
            // A failing table after a successful one is reported under its name and the remaining
            // tables are still counted; only the exit code changes.
            exitCode = kExitFailed;
        }
    }
    return exitCode;
}

int CmdSql(const QStringList& args) {
    CliCommand cmd(QStringLiteral("tambrix-stats sql [--config FILE] (--statement TEXT | --file "
                                  "FILE)"),
                   QStringLiteral("Runs one statement (Transact-SQL, as the reports write it) on "
                                  "the \"sybase\" database of config.ini and prints the result "
                                  "as tab-separated lines, the field names first."));
    AddConfigOption(cmd);
    cmd.addOption(QStringLiteral("statement"), QStringLiteral("TEXT"),
                  QStringLiteral("the statement text"));
    cmd.addOption(QStringLiteral("file"), QStringLiteral("FILE"),
                  QStringLiteral("read the statement from FILE (UTF-8; - for standard input)"));
    cmd.addNote(QStringLiteral("Values are written as text (NULL as nothing); a tab, line end "
                               "or backslash inside a value is written \\t, \\n, \\r or \\\\.\n"
                               "The library database is only read: statements that would "
                               "change it fail."));
    const int rc = cmd.parse(args);
    if (rc >= 0)
        return rc;
    if (!cmd.positional().isEmpty())
        return cmd.usageError(QStringLiteral("unexpected argument '%1'").arg(cmd.positional()[0]));
    const bool hasStatement = cmd.isSet(QStringLiteral("statement"));
    const bool hasFile = cmd.isSet(QStringLiteral("file"));
    // Equal flags mean both options or neither were given, and either case is a usage error.
    if (hasStatement == hasFile)
        return cmd.usageError(QStringLiteral("give either --statement or --file"));

    QString statement;
    if (hasStatement) {
        statement = cmd.value(QStringLiteral("statement"));
    } else {
        QString error;
        if (!readWholeFile(cmd.value(QStringLiteral("file")), &statement, &error)) {
            CliError(error);
            return kExitFailed;
        }
    }
    // A statement of blanks only is refused before the settings file is even read.
    if (statement.trimmed().isEmpty()) {
        CliError(QStringLiteral("The statement is empty"));
        return kExitFailed;
    }
    if (!configReadable())
        return kExitFailed;

    // Errors from the query are not caught here and leave this function as exceptions.
    QueryPtr q = OpenQuery(SybaseKind(), statement);
    QByteArray out;
    QStringList header;
    for (const QString& n : q->fieldNames())
        header.append(tsvField(n));
    // No header line is written when the result has no fields.
    if (!header.isEmpty())
        out += header.join(QLatin1Char('\t')).toUtf8() + '\n';
    const int fields = q->fieldCount();
    for (int r = 0; r < q->recordCount(); ++r) {
        QString line;
        for (int c = 0; c < fields; ++c) {
            if (c)
                line += QLatin1Char('\t');
            line += tsvField(q->cell(r, c));
        }
        out += line.toUtf8();
        out += '\n';
        // The output is flushed each time it passes 1 MiB, so the text of a large result is never
        // built whole before printing.
        if (out.size() > (1 << 20)) {
            if (!CliPrintBytes(out))
                return kExitFailed;
            out.clear();
        }
    }
    return CliPrintBytes(out) ? kExitOk : kExitFailed;
}

int CmdDemoDb(const QStringList& args) {
    CliCommand cmd(QStringLiteral("tambrix-stats demo-db [PATH] [--use [--config FILE]] "
                                  "[--scale small|medium|large] [--seed N] [--today yyyy-MM-dd] "
                                  "[--force]"),
                   QStringLiteral("Writes a demo library database: a SQLite file with the "
                                  "Tambrix tables the reports read, filled with realistic "
                                  "readers, books and loans up to today. Without PATH it is "
                                  "the user's data folder: "
                                  "$XDG_DATA_HOME/tambrix-stats/demo.sqlite "
                                  "(~/.local/share/...)."));
    cmd.addFlag(QStringLiteral("use"),
                QStringLiteral("point the settings (config.ini) at the new database"));
    AddConfigOption(cmd);
    cmd.addOption(QStringLiteral("scale"), QStringLiteral("S"),
                  QStringLiteral("small (tests), medium (default) or large (benchmarks)"));
    cmd.addOption(QStringLiteral("seed"), QStringLiteral("N"),
                  QStringLiteral("random seed, a whole number (default %1)").arg(kDefaultDemoSeed));
    cmd.addOption(QStringLiteral("today"), QStringLiteral("DATE"),
                  QStringLiteral("the last day of loans, yyyy-MM-dd (default: today)"));
    cmd.addFlag(QStringLiteral("force"), QStringLiteral("replace PATH if it exists"));
    cmd.addNote(QStringLiteral("The same scale, seed and date give the same file, byte for "
                               "byte.\nWith --use, the DataSource of config.ini becomes sqlite: "
                               "followed by the new file's absolute path; the other settings are "
                               "kept. By hand: tambrix-stats config set --data-source "
                               "sqlite:PATH"));
    const int rc = cmd.parse(args);
    if (rc >= 0)
        return rc;
    // At most one positional argument is taken: the PATH.
    if (cmd.positional().size() > 1)
        return cmd.usageError(QStringLiteral("unexpected argument '%1'").arg(cmd.positional()[1]));
    const bool use = cmd.isSet(QStringLiteral("use"));
    // --config matters only with --use, because that is the only step here that writes the
    // settings.
    if (cmd.isSet(QStringLiteral("config")) && !use)
        return cmd.usageError(QStringLiteral("--config goes with --use"));

    DemoScale scale = DemoScale::Medium;
    if (cmd.isSet(QStringLiteral("scale")) &&
        !ParseDemoScale(cmd.value(QStringLiteral("scale")), &scale))
        return cmd.usageError(QStringLiteral("--scale must be small, medium or large, not '%1'")
                                  .arg(cmd.value(QStringLiteral("scale"))));
    quint64 seed = kDefaultDemoSeed;
    if (cmd.isSet(QStringLiteral("seed"))) {
        bool ok = false;
        // Any text that toULongLong cannot read as an unsigned 64-bit number is a usage error.
        seed = cmd.value(QStringLiteral("seed")).toULongLong(&ok);
        if (!ok)
            return cmd.usageError(QStringLiteral("--seed must be a whole number, not '%1'")
                                      .arg(cmd.value(QStringLiteral("seed"))));
    }
    QDate today = CurrentDate();
    if (cmd.isSet(QStringLiteral("today"))) {
        today = QDate::fromString(cmd.value(QStringLiteral("today")), QStringLiteral("yyyy-MM-dd"));
        // Besides an invalid date or a wrong format, years before 2010 or after 9000 are refused.
        if (!today.isValid() || today.year() < 2010 || today.year() > 9000)
            return cmd.usageError(
                QStringLiteral("--today must be a date yyyy-MM-dd from 2010 on, not '%1'")
                    .arg(cmd.value(QStringLiteral("today"))));
    }

    QString path;
    if (!cmd.positional().isEmpty()) {
        path = cmd.positional()[0];
    } else {
        // Without PATH, the file goes to tambrix-stats/demo.sqlite under the generic data
        // location, and the folder is made when it is missing.
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (data.isEmpty()) {
            CliError(QStringLiteral("No data folder is known for this user; give PATH"));
            return kExitFailed;
        }
        const QString folder = QDir(data).filePath(QStringLiteral("tambrix-stats"));
        if (!QDir().mkpath(folder)) {
            CliError(QStringLiteral("Cannot make the folder %1").arg(folder));
            return kExitFailed;
        }
        path = QDir(folder).filePath(QStringLiteral("demo.sqlite"));
    }

    const QFileInfo target(path);
    // An existing target needs --force. Even with it, anything that is not a file, such as a
    // folder, is refused.
    if (target.exists() && !cmd.isSet(QStringLiteral("force"))) {
        CliError(QStringLiteral("%1 exists already; use --force to replace it").arg(path));
        return kExitFailed;
    }
    if (target.exists() && !target.isFile()) {
        CliError(QStringLiteral("%1 is not a file").arg(path));
        return kExitFailed;
    }
    const DemoCounts c = WriteDemoDatabase(path, scale, seed, today);
    CliPrint(QStringLiteral("Wrote %1 (%2, seed %3, today %4): %5 readers, %6 records, %7 "
                            "items, %8 loans\n")
                 .arg(path, DemoScaleName(scale))
                 .arg(seed)
                 .arg(today.toString(QStringLiteral("yyyy-MM-dd")))
                 .arg(c.readers)
                 .arg(c.records)
                 .arg(c.items)
                 .arg(c.loans));
    if (use) {
        // Reads the section from readPath and writes it to location.path, changing only
        // DataSource. The absolute path lets a later run from another working folder find the same
        // file.
        const ConfigLocation location = CurrentConfigLocation();
        StoredSybaseSection s = ReadStoredSybaseSection(location.readPath);
        s.dataSource = QStringLiteral("sqlite:") + target.absoluteFilePath();
        WriteSybaseSection(location.path, s.dataSource, s.database, s.userId, s.passwordHex);
        CliPrint(QStringLiteral("Settings %1: DataSource=%2\n").arg(location.path, s.dataSource));
    }
    return kExitOk;
}
