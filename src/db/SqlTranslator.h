#pragma once
// The Transact-SQL that the reports write, made runnable on SQLite.
//
// The translator works on tokens (string literals, identifiers, numbers, punctuation, blanks and
// comments), never on raw text, and rewrites only what it knows:
//   set rowcount N            the row limit of the selects that follow (0 lifts it)
//   datepart(part, x)         weekday/dw (Sunday = 1), hh/hour, mi/minute, ss/second, dd/day,
//                             mm/month, qq/quarter, yy/year, dy/dayofyear
//   month(x), day(x), year(x)
//   convert(char type(n), x)  cut to n characters (30 without a length, as the server does);
//                             convert to integer and real types
//   substring(x, s, n)        substr
//   isnull(a, b), len(x)      ifnull, length
//   Name = expression         as a select item: expression AS Name
//   N'text'                   'text'
// Everything else is passed through unchanged, blanks and line ends included. Str_Replace and
// getdate are functions that the SQLite connection registers (SqliteBackend).

#include <QString>
#include <vector>

struct SqlToken {
    enum Kind { Space, String, QuotedName, Number, Word, Punct };
    Kind kind;
    QString text;
};

// Splits statement text into tokens; concatenating the token texts gives the input back.
std::vector<SqlToken> TokenizeSql(const QString& sql);

struct TranslatedStatement {
    QString sql;      // SQLite text
    int rowLimit = 0; // from "set rowcount"; 0: every row
};

// One entry per statement of the batch (separated by ";" or by "set rowcount N"), in order;
// statements that hold only blanks and comments are left out.
std::vector<TranslatedStatement> TranslateForSqlite(const QString& tsql);

// The batch as one SQLite text (statements joined by ";"), for tools that run it elsewhere
// (the sqlite3 shell in the benchmarks). Row limits become LIMIT clauses.
QString TranslateToSqliteText(const QString& tsql);

// True when every statement of the batch only reads: a select (without "into") or
// "set rowcount N". Used where the server itself cannot be told to refuse writes.
bool IsReadOnlyBatch(const QString& tsql, QString* offending = nullptr);
// Throws EDatabaseError naming the offending statement unless the batch only reads.
void RefuseWriting(const QString& tsql);
