// The command line's help and the config commands, run through the built program.

#include "common/RunTool.h"
#include "db/ADOHelper.h"
#include "db/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Runs the built tool as a child process through RunTool and checks its exit code, standard output
// and standard error; the tests that touch a file make their own QTemporaryDir, so each starts
// without a config.ini from an earlier test.
class TestCliConfig : public QObject {
    Q_OBJECT
private slots:
    void help_data();
    void help();
    void usageErrors_data();
    void usageErrors();
    void setThenShow();
    void setKeepsWhatIsNotGiven();
    void setRefusesWhatCannotBeSaved_data();
    void setRefusesWhatCannotBeSaved();
    void setDropsBlanksAsTheReaderDoes();
    void showWithBadPassword();
    void showWithoutFile();
};

// One row for each level of the command tree (the top, config, config show, config set), each with
// a text that level's help must contain; help only checks containment, so the wording around that
// text may change.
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

// Every row is a misuse of the command line rather than a bad value, so it must end with exit code
// 2, which is kept apart from the 1 that refused values get in setRefusesWhatCannotBeSaved.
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
    // The raw Password line must not hold the password as typed; this only shows that it is not
    // stored as given.
    QVERIFY(!IniFile(ini).readString("sybase", "Password").contains("s3cret"));

    r = RunTool({"config", "show", "--config", ini});
    QCOMPARE(r.exitCode, 0);
    // The whole output is compared: keys in a fixed order, the password shown only as "(set)" and
    // as "***" inside the connection string, and Connect Timeout=60 added though no option gave
    // it.
    QCOMPARE(r.out, QStringLiteral("File=") + ini +
                        QStringLiteral("\nDataSource=db1:5000\nDatabase=tambrix\nUserID=sa\n"
                                       "Password=(set)\n"
                                       "ConnectionString=Provider=Sybase.ASEOLEDBProvider;"
                                       "Data Source=db1:5000;User ID=sa;Connect Timeout=60;"
                                       "Password=***\n"));
    QVERIFY(!r.out.contains("s3cret") && !r.err.contains("s3cret"));

    // The same file read by the core deciphers the password.
    ConnectionSettings s;
    // The "sybase" section is the one config set wrote to, so this reads back what the command
    // stored.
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
    // Only --database is given, so every other value in the file, in this section and in others,
    // must survive the rewrite unchanged.
    const ToolRun r = RunTool({"config", "set", "--config", ini, "--database", "lib"});
    QCOMPARE(r.exitCode, 0);
    const IniFile f(ini);
    QCOMPARE(f.readString("mssql", "DataSource"), QStringLiteral("ms"));
    QCOMPARE(f.readString("sybase", "DataSource"), QStringLiteral("old"));
    QCOMPARE(f.readString("sybase", "Database"), QStringLiteral("lib"));
    QCOMPARE(f.readString("sybase", "Password"), QStringLiteral("ZZ")); // kept as stored
}

// A value that no line of config.ini can hold, or that no query could use, is refused with the
// reason and nothing is written: the file keeps every byte.
void TestCliConfig::setRefusesWhatCannotBeSaved_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input"); // standard input, for --password-stdin
    QTest::addColumn<QString>("reason");
    // Both LF and CR count as line breaks, since either would let a value such as "srv\nUserID=x"
    // start a key line of its own in the file.
    QTest::newRow("data source with LF")
        << QStringList{"--data-source", "srv\nUserID=x"} << QByteArray() << "数据源不能含换行符";
    QTest::newRow("data source with CR")
        << QStringList{"--data-source", "srv\rx"} << QByteArray() << "数据源不能含换行符";
    QTest::newRow("database with LF and a section")
        << QStringList{"--database", "lib\n[mssql]\nDataSource=x"} << QByteArray()
        << "数据库不能含换行符";
    QTest::newRow("login name with LF")
        << QStringList{"--user", "sa\nPassword=00"} << QByteArray() << "用户名不能含换行符";
    // The length 5 is passed explicitly because a plain literal would stop at the NUL; a NUL gets
    // the same reason as a line break.
    QTest::newRow("password with NUL")
        << QStringList{"--password-stdin"} << QByteArray("pw\0x\n", 5) << "密码不能含换行符";
    QTest::newRow("password with CR")
        << QStringList{"--password-stdin"} << QByteArray("p\rw\n") << "密码不能含换行符";
    QTest::newRow("port not a number")
        << QStringList{"--data-source", "nosuchhost:abc"} << QByteArray() << "端口“abc”无效";
    // 65536 is one past the largest port a 16-bit number can hold.
    QTest::newRow("port out of range")
        << QStringList{"--data-source", "srv:65536"} << QByteArray() << "端口“65536”无效";
    QTest::newRow("empty host") << QStringList{"--data-source", ":5000"} << QByteArray()
                                << "没有服务器名";
    QTest::newRow("sqlite without a path")
        << QStringList{"--data-source", "sqlite:"} << QByteArray() << "SQLite 数据库文件";
    // The good --database is not saved either: one refused value stops the whole write.
    QTest::newRow("a good value beside a bad one")
        << QStringList{"--database", "new", "--data-source", "srv:abc"} << QByteArray()
        << "端口“abc”无效";
}

void TestCliConfig::setRefusesWhatCannotBeSaved() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString ini = dir.filePath("config.ini");
    const QByteArray before = "[sybase]\nDataSource=old:5000\nDatabase=lib\nUserID=u\n";
    {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    // The row's options follow the base command; rows without --password-stdin pass empty input.
    const ToolRun r = RunTool(QStringList{"config", "set", "--config", ini} + args, input);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(reason), qPrintable(r.err));
    QVERIFY(!r.err.contains(QStringLiteral("Saved")));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

// Blanks around a data source, database or login name are dropped, as the reader drops them
// and as the settings window saves them; a password keeps its blanks.
void TestCliConfig::setDropsBlanksAsTheReaderDoes() {
    QTemporaryDir dir;
    const QString ini = dir.filePath("config.ini");
    const ToolRun r = RunTool({"config", "set", "--config", ini, "--data-source", " db1:5000 ",
                               "--database", "\tlib ", "--user", " sa", "--password-stdin"},
                              " pw \n");
    QCOMPARE(r.exitCode, 0);
    QFile f(ini);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Only the start is compared, because the Password line that follows is stored in a different
    // form from the one typed.
    QVERIFY(f.readAll().startsWith("[sybase]\nDataSource=db1:5000\nDatabase=lib\nUserID=sa\n"));
    ConnectionSettings s;
    ReadConnectionSettings(ini, "sybase", &s);
    // Both spaces around the password survive; only the newline that ends standard input is
    // dropped.
    QCOMPARE(s.password, QStringLiteral(" pw "));
}

// The Password value in this file cannot be deciphered: show still exits 0, names the exception
// class and message on standard error, and prints the password as empty.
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

// A missing file is not an error for show: it is marked "(not there yet)" and every value,
// including those in the connection string, is printed empty.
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
