#pragma once
// A Tambrix-shaped demo library database in a SQLite file: the eight tables the statements
// read, filled with realistic, seeded data (two libraries, a main class of which nothing is
// held, new books with copies but no call number yet). The same scale, seed and "today" give
// the same bytes.

#include <QDate>
#include <QString>
#include <QtGlobal>

struct sqlite3;

enum class DemoScale {
    Small,  // tests: a few hundred readers, a few thousand loans, well under a second
    Medium, // the default demo: a few thousand readers, about 100,000 loans
    Large,  // benchmarks: 50,000 readers, 500,000 records, 2,000,000 loans
};

// "small", "medium", "large" (any case).
bool ParseDemoScale(const QString& text, DemoScale* scale);
QString DemoScaleName(DemoScale scale);

constexpr quint64 kDefaultDemoSeed = 1;

struct DemoCounts {
    qint64 readerTypes = 0;
    qint64 departments = 0;
    qint64 readers = 0;
    qint64 records = 0;
    qint64 callNumbers = 0;
    qint64 items = 0;
    qint64 stations = 0;
    qint64 loans = 0;
};

// Writes the demo database to path, replacing a file that is there (the command line asks
// first). Loans run over several years up to today, in opening hours. Throws EDatabaseError.
DemoCounts WriteDemoDatabase(const QString& path, DemoScale scale, quint64 seed,
                             const QDate& today);

// The eight tables (C_PatronRank, C_PatronOrg, C_Patron, B_Brief, B_CallNo, B_Barcode,
// P_Station, C_Loan), empty, and their indexes on the join and date columns. Throws
// EDatabaseError.
void CreateTambrixSchema(sqlite3* db);
void CreateTambrixIndexes(sqlite3* db);

// A new file holding the empty tables and their indexes (a file already there is replaced):
// for hand-made databases in tests.
void CreateEmptyTambrixDatabase(const QString& path);
// Runs SQL on the file with write access (hand-made test databases; the program itself only
// ever reads). Throws EDatabaseError.
void ExecuteWritableSql(const QString& path, const QString& sql);
