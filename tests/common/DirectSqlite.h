#pragma once
// Plain SQLite for tests: runs SQL written directly for SQLite (no translation, no program
// code) on a database file, read-only, to check what the program shows against it.
//
//   const auto rows = DirectRows(demo.dbPath, "select count(*) from C_Loan");
//   const QString n = DirectValue(demo.dbPath, "select count(*) from C_Loan");
//
// Values read as the program's open query shows them: NULL as empty text, integers in
// decimal, reals in plain decimal form (PlainDecimalText), text as stored. An error fails the
// running test and gives no rows.

#include "core/ValueText.h"

#include <QList>
#include <QStringList>
#include <QTest>
#include <sqlite3.h>

inline QList<QStringList> DirectRows(const QString& dbPath, const QString& sql) {
    QList<QStringList> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        QTest::qFail(qPrintable(QStringLiteral("cannot open ") + dbPath), __FILE__, __LINE__);
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), text.size(), &stmt, nullptr) != SQLITE_OK) {
        QTest::qFail(qPrintable(QStringLiteral("direct SQL: ") +
                                QString::fromUtf8(sqlite3_errmsg(db)) + QStringLiteral(" in ") +
                                sql),
                     __FILE__, __LINE__);
        sqlite3_close(db);
        return rows;
    }
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_NULL:
                row.append(QString());
                break;
            case SQLITE_INTEGER:
                row.append(QString::number(sqlite3_column_int64(stmt, c)));
                break;
            case SQLITE_FLOAT:
                row.append(PlainDecimalText(sqlite3_column_double(stmt, c)));
                break;
            default:
                row.append(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                      sqlite3_column_bytes(stmt, c)));
            }
        }
        rows.append(row);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

inline QString DirectValue(const QString& dbPath, const QString& sql) {
    const QList<QStringList> rows = DirectRows(dbPath, sql);
    return rows.isEmpty() || rows[0].isEmpty() ? QString() : rows[0][0];
}
