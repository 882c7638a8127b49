#pragma once
// The TDS 5.0 test server (tds_server.py) for one test: started on 127.0.0.1 with a free port,
// given a scenario (see the script), stopped by the destructor (and by itself after its
// lifetime). What it received is in log(): one object per login and per statement.
//
//   TdsServer server(Scenario("cp936", {Answer("select 1", {{"n", "int"}}, {{1}})}));
//   QVERIFY(server.start());
//   ExecuteStatement(ServerConnection(server.dataSource()), "select 1");

#include "db/ADOHelper.h"
#include "db/IniFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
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
                                int connectTimeout = 10, int commandTimeout = 0) {
    ConnectionSettings s;
    s.dataSource = dataSource;
    s.userId = kTdsUser;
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
