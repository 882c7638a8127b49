#pragma once
// The TDS 5.0 test server (tds_server.py) for one test: started on 127.0.0.1 with a free port,
// given a scenario (see the script), stopped by the destructor (and by itself after its
// lifetime). What it received is in log(): one object per login and per statement.
//
//   TdsServer server(Scenario("cp936", {Answer("select 1", {{"n", "int"}}, {{1}})}));
//   QVERIFY(server.start());
//   ExecuteStatement(ServerConnection(server.dataSource()), "select 1");

#include "db/ADOHelper.h"
#include "db/DbBackend.h"
#include "db/IniFile.h"
#include "reports/PackCommand.h"
#include "reports/ReportCatalogue.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVariant>

const QString kTdsUser = QStringLiteral("tambrix");
const QString kTdsPassword = QStringLiteral("Lib-2024");

// An answer: the statement, its columns ({name, type}) and rows (QVariant() is NULL).
inline QJsonObject Answer(const QString& sql, const QList<QStringList>& columns,
                          const QList<QVariantList>& rows) {
    QJsonArray cols;
    for (const QStringList& c : columns)
        cols.append(QJsonArray{c.value(0), c.value(1)});
    QJsonArray data;
    for (const QVariantList& r : rows) {
        QJsonArray row;
        for (const QVariant& v : r)
            row.append(v.isNull() ? QJsonValue() : QJsonValue::fromVariant(v));
        data.append(row);
    }
    return QJsonObject{{"sql", sql}, {"columns", cols}, {"rows", data}};
}

// The loan history's six columns over `rows` generated rows (a block of distinct rows repeated),
// as a busy server streams them.
inline QJsonObject LoanHistoryStream(const QString& sql, int rows) {
    QList<QVariantList> block;
    const QStringList names{"王伟", "李娜", "张敏", "刘洋", "陈静", "杨帆", "赵磊", "黄丽"};
    for (int i = 0; i < 64; ++i)
        block.append({QStringLiteral("2026-05-%1 %2:%3:07")
                          .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                          .arg(8 + i % 12, 2, 10, QLatin1Char('0'))
                          .arg(i % 60, 2, 10, QLatin1Char('0')),
                      i % 3 == 0 ? QVariant()
                                 : QVariant(QStringLiteral("2026-06-%1 10:00:00")
                                                .arg(1 + i % 14, 2, 10, QLatin1Char('0'))),
                      QStringLiteral("2019%1").arg(110000 + i * 37, 6, 10, QLatin1Char('0')),
                      names[i % names.size()],
                      QStringLiteral("计算机程序设计艺术 第%1卷").arg(1 + i % 4),
                      QStringLiteral("TP311.%1/%2").arg(i % 10).arg(100 + i)});
    QJsonObject a = Answer(sql,
                           {{"DateLoan", "datetime"},
                            {"DateRetu", "datetime"},
                            {"CardNo", "varchar"},
                            {"PName", "varchar"},
                            {"F200", "varchar"},
                            {"CallNo", "varchar"}},
                           block);
    a.insert(QStringLiteral("generate"), rows);
    return a;
}

// The loan history answered with `rows` rows (the stream's block repeated), broken as kind says
// (a "break" of the script; none when empty) after `after` of them.
inline QJsonObject BrokenLoanHistory(const QString& sql, const QString& kind, int rows, int after) {
    QJsonObject a = LoanHistoryStream(sql, 0);
    a.remove(QStringLiteral("generate"));
    const QJsonArray block = a.value(QStringLiteral("rows")).toArray();
    QJsonArray all;
    for (int i = 0; i < rows; ++i)
        all.append(block[i % block.size()]);
    a.insert(QStringLiteral("rows"), all);
    if (!kind.isEmpty())
        a.insert(QStringLiteral("break"), kind);
    a.insert(QStringLiteral("break_after"), after);
    return a;
}

// A column's server type from the values the demo gives.
inline QString DemoTypeOf(const QueryResult& q, int col) {
    static const QRegularExpression integer(QStringLiteral("^-?\\d+$"));
    static const QRegularExpression decimal(QStringLiteral("^-?\\d+\\.\\d+$"));
    static const QRegularExpression datetime(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    bool allInt = true, allDecimal = true, allDate = true, any = false, longText = false;
    for (int r = 0; r < q.recordCount(); ++r) {
        const QString v = q.cell(r, col);
        if (v.isNull())
            continue;
        any = true;
        longText = longText || v.size() > 80;
        allInt = allInt && integer.match(v).hasMatch() && qAbs(v.toLongLong()) < 2000000000;
        allDecimal = allDecimal && (integer.match(v).hasMatch() || decimal.match(v).hasMatch());
        allDate = allDate && datetime.match(v).hasMatch();
    }
    if (!any)
        return QStringLiteral("varchar");
    if (allInt)
        return QStringLiteral("int");
    if (allDecimal)
        return QStringLiteral("money");
    if (allDate)
        return QStringLiteral("datetime");
    return longText ? QStringLiteral("text") : QStringLiteral("varchar");
}

// The server's answer to a statement: the rows the demo database (its connection string)
// gives for it.
inline QJsonObject AnswerFromDemo(const QString& statement, const QString& connection) {
    QueryPtr q = ExecuteStatement(connection, statement);
    QList<QStringList> columns;
    for (int c = 0; c < q->fieldCount(); ++c)
        columns.append({q->fieldNames().value(c), DemoTypeOf(*q, c)});
    QList<QVariantList> rows;
    for (int r = 0; r < q->recordCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < q->fieldCount(); ++c) {
            const QString v = q->cell(r, c);
            if (v.isNull())
                row.append(QVariant());
            else if (columns[c][1] == QLatin1String("int"))
                row.append(v.toLongLong());
            else
                row.append(v);
        }
        rows.append(row);
    }
    return Answer(statement, columns, rows);
}

// The message a statement fails with ("" when it does not fail).
inline QString FailureOf(const QString& connectionString, const QString& sql) {
    try {
        ExecuteStatement(connectionString, sql);
    } catch (const EDatabaseError& e) {
        return e.message();
    }
    return QString();
}

// A further login the server accepts (password kTdsPassword), with what it does at the login:
// stall "login" or "after_login", or a delay before acknowledging it.
inline QJsonObject Account(const QString& user, const QString& stall = QString(),
                           double loginDelay = 0) {
    QJsonObject a{{"user", user}, {"password", kTdsPassword}, {"login_delay", loginDelay}};
    a.insert(QStringLiteral("stall"), stall.isEmpty() ? QJsonValue() : QJsonValue(stall));
    return a;
}

// charset: announced by the server ("" announces none).
inline QJsonObject Scenario(const QString& charset, const QList<QJsonObject>& answers = {}) {
    QJsonArray list;
    for (const QJsonObject& a : answers)
        list.append(a);
    QJsonObject s{{"user", kTdsUser}, {"password", kTdsPassword}, {"answers", list}};
    s.insert(QStringLiteral("charset"), charset.isEmpty() ? QJsonValue() : QJsonValue(charset));
    return s;
}

class TdsServer {
public:
    explicit TdsServer(QJsonObject scenario) : m_scenario(std::move(scenario)) {}
    ~TdsServer() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(3000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }
    TdsServer(const TdsServer&) = delete;
    TdsServer& operator=(const TdsServer&) = delete;

    bool start() {
        if (!m_dir.isValid())
            return false;
        m_scenario.insert(QStringLiteral("log"), logPath());
        if (!m_scenario.contains(QStringLiteral("lifetime")))
            m_scenario.insert(QStringLiteral("lifetime"), 120);
        const QString file = m_dir.filePath(QStringLiteral("scenario.json"));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QJsonDocument(m_scenario).toJson());
        f.close();
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(TAMBRIX_TDS_SERVER), file});
        if (!m_process.waitForStarted(5000))
            return false;
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(10000))
                return false;
        m_port = m_process.readLine().trimmed().toInt();
        return m_port > 0;
    }

    int port() const { return m_port; }
    QString dataSource() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString logPath() const { return m_dir.filePath(QStringLiteral("server.log")); }
    QString dir() const { return m_dir.path(); }

    QList<QJsonObject> log() const {
        QList<QJsonObject> out;
        QFile f(logPath());
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                out.append(QJsonDocument::fromJson(line).object());
        return out;
    }
    // Events of the log of one kind ("login", "statement", "attention", "logout", "dropped"),
    // for one statement and one login name when given.
    int count(const QString& event, const QString& sql = QString(),
              const QString& user = QString()) const {
        int n = 0;
        for (const QJsonObject& e : log())
            if (e.value(QStringLiteral("event")).toString() == event &&
                (sql.isEmpty() || e.value(QStringLiteral("sql")).toString() == sql) &&
                (user.isEmpty() || e.value(QStringLiteral("user")).toString() == user))
                ++n;
        return n;
    }
    // The statements received, in order.
    QStringList statements() const {
        QStringList out;
        for (const QJsonObject& e : log())
            if (e.value(QStringLiteral("event")).toString() == QLatin1String("statement"))
                out.append(e.value(QStringLiteral("sql")).toString());
        return out;
    }

private:
    QJsonObject m_scenario;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// The "sybase" connection string to a data source, as the program builds it.
inline QString ServerConnection(const QString& dataSource, const QString& password = kTdsPassword,
                                int connectTimeout = 10, int commandTimeout = 0,
                                const QString& user = kTdsUser) {
    ConnectionSettings s;
    s.dataSource = dataSource;
    s.userId = user;
    s.password = password;
    s.commandTimeout = commandTimeout;
    QString cs = BuildConnectionString(SybaseKind(), s);
    cs.replace(QStringLiteral("Connect Timeout=60"),
               QStringLiteral("Connect Timeout=%1").arg(connectTimeout));
    return cs;
}

// config.ini in dir whose "sybase" section names the data source (CommandTimeout when > 0).
inline QString ServerConfig(const QString& dir, const QString& dataSource, int commandTimeout = 0) {
    const QString path = QDir(dir).filePath(QStringLiteral("config.ini"));
    SaveSybaseSettings(path, {dataSource, QString(), kTdsUser, kTdsPassword});
    if (commandTimeout > 0) {
        IniFile ini(path);
        ini.writeString(SybaseKind(), QStringLiteral("CommandTimeout"),
                        QString::number(commandTimeout));
        ini.updateFile();
    }
    return path;
}
