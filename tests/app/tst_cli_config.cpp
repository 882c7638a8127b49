// The command line's help and the config commands, run through the built program.

#include "common/RunTool.h"
#include "db/ADOHelper.h"
#include "db/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestCliConfig : public QObject {
    Q_OBJECT
private slots:
    void help_data();
    void help();
    void usageErrors_data();
    void usageErrors();
    void setThenShow();
    void setKeepsWhatIsNotGiven();
    void showWithBadPassword();
    void showWithoutFile();
};

void TestCliConfig::help_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("top") << QStringList{"--help"} << "Commands:";
    QTest::newRow("config") << QStringList{"config", "--help"} << "config show";
    QTest::newRow("config show") << QStringList{"config", "show", "--help"} << "--config FILE";
    QTest::newRow("config set") << QStringList{"config", "set", "--help"} << "--password-stdin";
}

void TestCliConfig::help() {
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    const ToolRun r = RunTool(args);
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(expected), qPrintable(r.out));
}

void TestCliConfig::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("unknown command") << QStringList{"frobnicate"};
    QTest::newRow("config without verb") << QStringList{"config"};
    QTest::newRow("unknown option") << QStringList{"config", "show", "--colour"};
    QTest::newRow("missing value") << QStringList{"config", "set", "--user"};
}

void TestCliConfig::usageErrors() {
    QFETCH(QStringList, args);
    const ToolRun r = RunTool(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(!r.err.isEmpty());
}

void TestCliConfig::setThenShow() {
    QTemporaryDir dir;
    const QString ini = dir.filePath("config.ini");
    ToolRun r = RunTool({"config", "set", "--config", ini, "--data-source", "db1:5000",
                         "--database", "tambrix", "--user", "sa", "--password-stdin"},
                        "s3cret;x\n");
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!IniFile(ini).readString("sybase", "Password").contains("s3cret"));

    r = RunTool({"config", "show", "--config", ini});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("File=") + ini +
                        QStringLiteral("\nDataSource=db1:5000\nDatabase=tambrix\nUserID=sa\n"
                                       "Password=(set)\n"
                                       "ConnectionString=Provider=Sybase.ASEOLEDBProvider;"
                                       "Data Source=db1:5000;User ID=sa;Connect Timeout=60;"
                                       "Password=***\n"));
    QVERIFY(!r.out.contains("s3cret") && !r.err.contains("s3cret"));

    // The same file read by the core deciphers the password.
    ConnectionSettings s;
    ReadConnectionSettings(ini, "sybase", &s);
    QCOMPARE(s.password, QStringLiteral("s3cret;x"));
}

void TestCliConfig::setKeepsWhatIsNotGiven() {
    QTemporaryDir dir;
    const QString ini = dir.filePath("config.ini");
    {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[mssql]\nDataSource=ms\n[sybase]\nDataSource=old\nUserID=u\nPassword=ZZ\n");
    }
    const ToolRun r = RunTool({"config", "set", "--config", ini, "--database", "lib"});
    QCOMPARE(r.exitCode, 0);
    const IniFile f(ini);
    QCOMPARE(f.readString("mssql", "DataSource"), QStringLiteral("ms"));
    QCOMPARE(f.readString("sybase", "DataSource"), QStringLiteral("old"));
    QCOMPARE(f.readString("sybase", "Database"), QStringLiteral("lib"));
    QCOMPARE(f.readString("sybase", "Password"), QStringLiteral("ZZ")); // kept as stored
}

void TestCliConfig::showWithBadPassword() {
    QTemporaryDir dir;
    const QString ini = dir.filePath("config.ini");
    {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[sybase]\nDataSource=srv\nUserID=sa\nPassword=0A0B\n");
    }
    const ToolRun r = RunTool({"config", "show", "--config", ini});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.contains("异常类名：EAESError\n异常信息：Invalid buffer size for decryption"),
             qPrintable(r.err));
    QVERIFY(r.out.contains("Password=(empty)\n"));
    QVERIFY(r.out.endsWith("Connect Timeout=60;Password=\n"));
}

void TestCliConfig::showWithoutFile() {
    QTemporaryDir dir;
    const ToolRun r = RunTool({"config", "show", "--config", dir.filePath("none.ini")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("File=") + dir.filePath("none.ini") +
                        QStringLiteral(" (not there yet)\n"
                                       "DataSource=\nDatabase=\nUserID=\nPassword=(empty)\n"
                                       "ConnectionString=Provider=Sybase.ASEOLEDBProvider;"
                                       "Data Source=;User ID=;Connect Timeout=60;Password=\n"));
}

QTEST_GUILESS_MAIN(TestCliConfig)
#include "tst_cli_config.moc"
