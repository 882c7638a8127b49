// The database settings window: shows and saves the "sybase" section of the config.ini that the
// reports read, the password enciphered.

#include "GuiTestBase.h"

#include "db/ADOHelper.h"
#include "db/AESHelper.h"
#include "db/IniFile.h"
#include "gui/TambrixSrvFrm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace {

// A file that cannot be opened reads as an empty array, so a missing file and an empty file look
// the same to the checks.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY inside this void helper only returns from the helper, but the failure is still recorded
// for the running test. Truncate replaces any earlier content.
void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// The order is DataSource, Database, UserID, Password. The data rows, the expected value lists and
// the labels in layout are all indexed in this same order.
const char* const kEdits[] = {"edDataSource", "edDatabase", "edUserID", "edPassword"};

} // namespace

// Each test runs with a fresh temporary directory as the current directory, and the config path is
// pointed at config.ini inside it, so no test sees another test's file.
class TestSettingsWindow : public GuiTestBase {
    Q_OBJECT
private slots:
    // The starting directory is saved once so cleanup can return to it before the temporary
    // directory is deleted.
    void initTestCase() { m_startDir = QDir::currentPath(); }
    void init();
    void cleanup();

    void layout();
    void showsFile_data();
    void showsFile();
    void saveAndReopen_data();
    void saveAndReopen();
    void otherSectionsKept();
    void enterSaves_data();
    void enterSaves();
    void valuesThatCannotBeSavedAreRefused_data();
    void valuesThatCannotBeSavedAreRefused();
    void blanksAroundNamesAreDropped();
    void closeWithoutSavingWritesNothing();
    void savesWhereTheReportsRead();
    void undecipherablePassword_data();
    void undecipherablePassword();
    void unwritableFile();

private:
    // Returns null if the "Setting" menu action cannot be triggered, or if the child named
    // FrmTambrixSrv is not a TFrmTambrixSrv.
    TFrmTambrixSrv* openSettings();
    QString edit(TFrmTambrixSrv* window, const char* name) {
        return control<QLineEdit>(window, QString::fromLatin1(name))->text();
    }
    // setText replaces the whole text at once, without key events.
    void type(TFrmTambrixSrv* window, const char* name, const QString& text) {
        control<QLineEdit>(window, QString::fromLatin1(name))->setText(text);
    }
    QString iniPath() const { return m_dir->filePath(QStringLiteral("config.ini")); }

    QString m_startDir;
    // Held by pointer so init can make a new directory for each test and cleanup can delete it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// SetConfigFilePath must come before openMainWindow so that every window opened in the test uses
// the temporary config.ini.
void TestSettingsWindow::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    SetConfigFilePath(iniPath());
    openMainWindow();
}

// Steps run in reverse order of init. The current directory is restored before reset deletes the
// temporary directory.
void TestSettingsWindow::cleanup() {
    closeMainWindow();
    SetConfigFilePath(QString());
    QDir::setCurrent(m_startDir);
    m_dir.reset();
}

TFrmTambrixSrv* TestSettingsWindow::openSettings() {
    if (!triggerMenu(QStringLiteral("Setting")))
        return nullptr;
    return qobject_cast<TFrmTambrixSrv*>(findMdiChild(QStringLiteral("FrmTambrixSrv")));
}

void TestSettingsWindow::layout() {
    TFrmTambrixSrv* window = openSettings();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("设置Tambrix数据库连接"));
    QCOMPARE(window->size(), QSize(413, 213));
    // Equal minimum and maximum sizes fix the form's size; the next check does the same for its
    // MDI frame.
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QMdiSubWindow* frame = subWindowOf(window);
    QCOMPARE(frame->minimumSize(), frame->maximumSize()); // not resizable
    QVERIFY(!(frame->windowFlags() & Qt::WindowMinimizeButtonHint));
    const QStringList labels = {
        QStringLiteral("数据源(&Data Source) :"), QStringLiteral("数据库(&Database) :"),
        QStringLiteral("用户名(&User ID) :"), QStringLiteral("密   码(&Password) :")};
    int i = 0;
    for (const char* name : kEdits) {
        auto* ed = control<QLineEdit>(window, QString::fromLatin1(name));
        QVERIFY2(ed, name);
        QCOMPARE(ed->width(), 237);
        // 32767 is QLineEdit's own default maxLength, so none of the edits sets a limit.
        QCOMPARE(ed->maxLength(), 32767); // Qt's default: no limit of ours
        QLabel* label = nullptr;
        // Each edit's label is found through its buddy, which is what makes the "&" mnemonic in
        // the label text move focus to that edit.
        for (QLabel* l : window->findChildren<QLabel*>()) {
            if (l->buddy() == ed)
                label = l;
        }
        QVERIFY2(label, name);
        QCOMPARE(label->text(), labels[i++]);
    }
    auto* password = control<QLineEdit>(window, QStringLiteral("edPassword"));
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // The password character is read from the style's hint and compared as an int against '*'.
    QCOMPARE(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password),
             int('*'));
    auto* save = control<QPushButton>(window, QStringLiteral("btnSave"));
    QVERIFY(save);
    QCOMPARE(save->text(), QStringLiteral("保存"));
    QVERIFY(save->isDefault());

    // Tab order: btnSave, edDataSource, edDatabase, edUserID, edPassword.
    QStringList order;
    // Walks the focus chain from the save button and keeps only the button and the "ed" edits. It
    // stops after five names or once the chain leads back to the button.
    QWidget* w = save;
    do {
        if (w->objectName().startsWith(QStringLiteral("ed")) || w == save)
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != save && order.size() < 5);
    QCOMPARE(order, QStringList({QStringLiteral("btnSave"), QStringLiteral("edDataSource"),
                                 QStringLiteral("edDatabase"), QStringLiteral("edUserID"),
                                 QStringLiteral("edPassword")}));
}

void TestSettingsWindow::showsFile_data() {
    // An empty QByteArray means no file is written at all.
    QTest::addColumn<QByteArray>("file"); // "" = no file
    QTest::addColumn<QStringList>("shown");
    // The cipher text is produced at run time with EncipherPassword, so no enciphered value is
    // stored in the test.
    const QString hex = EncipherPassword(QStringLiteral("s3cret"));
    QTest::newRow("no file") << QByteArray() << QStringList({"", "", "", ""});
    QTest::newRow("no sybase section")
        << QByteArray("[mssql]\nDataSource=db1\nUserID=sa\n") << QStringList({"", "", "", ""});
    // The section here is written in capitals and the key as "userid", yet the values show up, so
    // section and key names match regardless of case. The keys may also appear in any order.
    QTest::newRow("values") << ("[SYBASE]\nuserid=lib\nDataSource=10.0.0.5:5000\nDatabase=tambrix\n"
                                "Password=" +
                                hex.toLatin1() + "\n")
                            << QStringList({"10.0.0.5:5000", "tambrix", "lib", "s3cret"});
    // A password stored as lower-case hex deciphers to the same text.
    QTest::newRow("lower-case hex")
        << ("[sybase]\nDataSource=srv\nPassword=" + hex.toLower().toLatin1() + "\n")
        << QStringList({"srv", "", "", "s3cret"});
}

void TestSettingsWindow::showsFile() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, shown);
    if (!file.isEmpty())
        writeFile(iniPath(), file);
    TFrmTambrixSrv* window = openSettings();
    QVERIFY(window);
    QCOMPARE(window->configPath(), iniPath());
    QStringList values;
    for (const char* name : kEdits)
        values << edit(window, name);
    QCOMPARE(values, shown);
    QVERIFY(reporter.errors.isEmpty());
    QVERIFY(reporter.messages.isEmpty());
}

void TestSettingsWindow::saveAndReopen_data() {
    QTest::addColumn<QStringList>("values"); // DataSource, Database, UserID, Password
    QTest::newRow("all empty") << QStringList({"", "", "", ""});
    QTest::newRow("typical") << QStringList({"sqlite:demo.sqlite", "demo", "demo", "pa55"});
    // The 16-byte password fills exactly one block and the long one spans several; both must
    // survive a save and a reopen.
    QTest::newRow("16-byte password")
        << QStringList({"srv:5000", "tambrix", "sa", "0123456789abcdef"});
    QTest::newRow("long password")
        << QStringList({"srv,5000", "tambrix", "sa", "a password that is longer than one block"});
    // Separators, braces and quotes inside values must be written and read back unchanged.
    QTest::newRow("chinese and separators")
        << QStringList({"sqlite:图书馆;服务器.sqlite", "库", "admin;=", "pw;={}\"'x"});
    QTest::newRow("quotes around") << QStringList({"srv", "\"库\"", "'sa'", "\"pw\""});
}

void TestSettingsWindow::saveAndReopen() {
    QFETCH(QStringList, values);
    TFrmTambrixSrv* window = openSettings();
    QVERIFY(window);
    int i = 0;
    for (const char* name : kEdits)
        type(window, name, values[i++]);
    QTest::mouseClick(control<QPushButton>(window, QStringLiteral("btnSave")), Qt::LeftButton);
    // The reporter records a message as "title|text"; a successful save gives exactly one such
    // info and no error.
    QCOMPARE(reporter.infos, QStringList(QStringLiteral("温馨提示|保存成功！")));
    QVERIFY(reporter.errors.isEmpty());
    // flushDeletes runs the deferred deletions, so a window closed by the save is really gone
    // before findMdiChild looks for it.
    flushDeletes();
    QVERIFY2(!findMdiChild(QStringLiteral("FrmTambrixSrv")), "saving closes the window");

    const IniFile ini(iniPath());
    QCOMPARE(ini.readString(QStringLiteral("sybase"), QStringLiteral("DataSource")), values[0]);
    QCOMPARE(ini.readString(QStringLiteral("sybase"), QStringLiteral("Database")), values[1]);
    QCOMPARE(ini.readString(QStringLiteral("sybase"), QStringLiteral("UserID")), values[2]);
    const QString hex = ini.readString(QStringLiteral("sybase"), QStringLiteral("Password"));
    QCOMPARE(hex, EncipherPassword(values[3]));
    if (!values[3].isEmpty()) {
        // The raw file bytes must not contain the password's UTF-8. The hex length is a multiple
        // of 32, since each 16-byte block takes 32 hex digits.
        QVERIFY2(!readAll(iniPath()).contains(values[3].toUtf8()), "no password in clear");
        QCOMPARE(hex.size() % 32, 0);
    }

    // Reopening deciphers the stored password, so all four edits show exactly what was saved.
    TFrmTambrixSrv* again = openSettings();
    QVERIFY(again);
    QStringList shown;
    for (const char* name : kEdits)
        shown << edit(again, name);
    QCOMPARE(shown, values);
}

void TestSettingsWindow::otherSectionsKept() {
    // The file holds a comment line, a section before and after the edited one, and an extra key
    // in the edited section; all of these must survive a save.
    const QByteArray before =
        "; written by hand\n[mssql]\nDataSource=mssrv\nUserID=sa\n\n"
        "[sybase]\nDataSource=old\nExtra=kept\n\n[access]\nDatabase=c:\\x.mdb\n";
    writeFile(iniPath(), before);
    TFrmTambrixSrv* window = openSettings();
    QVERIFY(window);
    type(window, "edDataSource", QStringLiteral("new"));
    QTest::mouseClick(control<QPushButton>(window, QStringLiteral("btnSave")), Qt::LeftButton);
    const IniFile ini(iniPath());
    QCOMPARE(ini.readString(QStringLiteral("sybase"), QStringLiteral("DataSource")),
             QStringLiteral("new"));
    QCOMPARE(ini.readString(QStringLiteral("sybase"), QStringLiteral("Extra")),
             QStringLiteral("kept"));
    QCOMPARE(ini.readString(QStringLiteral("mssql"), QStringLiteral("DataSource")),
             QStringLiteral("mssrv"));
    QCOMPARE(ini.readString(QStringLiteral("access"), QStringLiteral("Database")),
             QStringLiteral("c:\\x.mdb"));
    const QByteArray after = readAll(iniPath());
    // The bytes before the edited section, the comment line included, must stay exactly as
    // written.
    QVERIFY(after.startsWith("; written by hand\n[mssql]\nDataSource=mssrv\nUserID=sa\n"));
}

void TestSettingsWindow::enterSaves_data() {
    QTest::addColumn<QString>("focus");
    // One row per edit plus one for the button: pressing Return must save whichever of them has
    // focus.
    for (const char* name : kEdits)
        QTest::newRow(name) << QString::fromLatin1(name);
    QTest::newRow("btnSave") << QStringLiteral("btnSave");
}

void TestSettingsWindow::enterSaves() {
    QFETCH(QString, focus);
    TFrmTambrixSrv* window = openSettings();
    QVERIFY(window);
    type(window, "edUserID", QStringLiteral("reader"));
    QWidget* target = window->findChild<QWidget*>(focus);
    QVERIFY(target);
    // Return reaches the default button even when an edit has focus.
    QTest::keyClick(target, Qt::Key_Return);
    QCOMPARE(reporter.infos, QStringList(QStringLiteral("温馨提示|保存成功！")));
    QCOMPARE(IniFile(iniPath()).readString(QStringLiteral("sybase"), QStringLiteral("UserID")),
             QStringLiteral("reader"));
}

// What cannot be saved, or could not be used, is refused with the reason; nothing is written and
// the window keeps what was typed.
void TestSettingsWindow::valuesThatCannotBeSavedAreRefused_data() {
    // The reason only has to appear somewhere inside the error text.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("reason");
    QTest::newRow("Chinese password") << "edPassword"
                                      << "图书馆"
                                      << "非 ASCII";
    QTest::newRow("password with };") << "edPassword"
                                      << "a};b"
                                      << "“};”";
    QTest::newRow("Chinese login name") << "edUserID"
                                        << "管理员"
                                        << "非 ASCII";
    QTest::newRow("data source with LF") << "edDataSource"
                                         << "srv\nUserID=x"
                                         << "数据源不能含换行符";
    QTest::newRow("database with CR") << "edDatabase"
                                      << "lib\r[x]"
                                      << "数据库不能含换行符";
    // The explicit length of 4 keeps the embedded NUL, giving 's', 'a', NUL, 'x'; without the
    // length the string would stop at the NUL.
    QTest::newRow("login name with NUL")
        << "edUserID" << QString::fromUtf16(u"sa\0x", 4) << "用户名不能含换行符";
    QTest::newRow("password with LF") << "edPassword"
                                      << "pw\nx"
                                      << "密码不能含换行符";
    // Both ':' and ',' are accepted before a port, and a port that is not a number, or is 0, is
    // refused.
    QTest::newRow("port not a number") << "edDataSource"
                                       << "nosuchhost:abc"
                                       << "端口“abc”无效";
    QTest::newRow("port 0") << "edDataSource"
                            << "srv,0"
                            << "端口“0”无效";
    QTest::newRow("empty host") << "edDataSource"
                                << ":5000"
                                << "没有服务器名";
    // The blank after "sqlite:" leaves no file path.
    QTest::newRow("sqlite without a path") << "edDataSource"
                                           << "sqlite: "
                                           << "SQLite 数据库文件";
}

void TestSettingsWindow::valuesThatCannotBeSavedAreRefused() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, reason);
    TFrmTambrixSrv* window = openSettings();
    QVERIFY(window);
    // The field name is passed as UTF-8 bytes because the helpers take const char*.
    type(window, field.toUtf8().constData(), value);
    QTest::mouseClick(control<QPushButton>(window, QStringLiteral("btnSave")), Qt::LeftButton);
    QVERIFY(reporter.infos.isEmpty());
    QCOMPARE(reporter.errors.size(), 1);
    QVERIFY2(reporter.errors[0].contains(reason), qPrintable(reporter.errors[0]));
    // Each test starts with no config.ini, so its absence shows that nothing was written.
    QVERIFY2(!QFile::exists(iniPath()), "nothing saved");
    QVERIFY2(findMdiChild(QStringLiteral("FrmTambrixSrv")),
             "the window stays, with what was typed");
    QCOMPARE(edit(window, field.toUtf8().constData()), value);
}

// Blanks around a data source, database or login name are dropped as the reader drops them (and
// as `config set` does); the password keeps its blanks.
void TestSettingsWindow::blanksAroundNamesAreDropped() {
    TFrmTambrixSrv* window = openSettings();
    QVERIFY(window);
    // Leading and trailing blanks, including a tab, are typed around every value, the password
    // included.
    const QStringList typed{" srv:5000 ", "\tlib", "sa  ", " pw "};
    int i = 0;
    for (const char* name : kEdits)
        type(window, name, typed[i++]);
    QTest::mouseClick(control<QPushButton>(window, QStringLiteral("btnSave")), Qt::LeftButton);
    QCOMPARE(reporter.infos.size(), 1);
    // The section is written with the four keys in this order and the blanks stripped from the
    // first three.
    QVERIFY(readAll(iniPath()).startsWith("[sybase]\nDataSource=srv:5000\nDatabase=lib\n"
                                          "UserID=sa\nPassword="));
    TFrmTambrixSrv* again = openSettings();
    QVERIFY(again);
    QStringList shown;
    for (const char* name : kEdits)
        shown << edit(again, name);
    // Only the password keeps its blanks after the round trip.
    QCOMPARE(shown, (QStringList{"srv:5000", "lib", "sa", " pw "}));
}

void TestSettingsWindow::closeWithoutSavingWritesNothing() {
    TFrmTambrixSrv* window = openSettings();
    QVERIFY(window);
    type(window, "edDataSource", QStringLiteral("typed"));
    type(window, "edPassword", QStringLiteral("typed"));
    // Closing the window without pressing save must neither write the file nor show an info.
    closeMdiChild(window);
    QVERIFY(!findMdiChild(QStringLiteral("FrmTambrixSrv")));
    QVERIFY(!QFile::exists(iniPath()));
    QVERIFY(reporter.infos.isEmpty());

    // With a file already present, closing after typing must leave its bytes identical, and
    // reopening shows the stored value rather than what was typed.
    writeFile(iniPath(), "[sybase]\nDataSource=kept\n");
    window = openSettings();
    QVERIFY(window);
    type(window, "edDataSource", QStringLiteral("typed"));
    closeMdiChild(window);
    QCOMPARE(readAll(iniPath()), QByteArray("[sybase]\nDataSource=kept\n"));
    QCOMPARE(edit(openSettings(), "edDataSource"), QStringLiteral("kept"));
}

void TestSettingsWindow::savesWhereTheReportsRead() {
    // No --config and nothing beside the program: the window shows the system-wide settings
    // that IT provides until the user has a file of his own, saves into the user's file, and
    // the next report reads what was saved. The current directory plays no part.
    SetConfigFilePath(QString());
    const QString home = m_dir->filePath(QStringLiteral("home"));
    const QString system = m_dir->filePath(QStringLiteral("xdg"));
    const QString systemIni = system + QStringLiteral("/tambrix-stats/config.ini");
    const QString userIni = home + QStringLiteral("/tambrix-stats/config.ini");
    QVERIFY(QDir().mkpath(QFileInfo(systemIni).path()));
    const QByteArray systemContent = "[mssql]\nDataSource=other\n[sybase]\nDataSource=it-server\n";
    writeFile(systemIni, systemContent);
    // qgetenv returns a null array for an unset variable, which the guard uses to unset it again
    // rather than set it to an empty value.
    const QByteArray oldHome = qgetenv("XDG_CONFIG_HOME");
    const QByteArray oldDirs = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_HOME", home.toUtf8());
    qputenv("XDG_CONFIG_DIRS", system.toUtf8());
    // The guard restores the environment on any exit from the test, including one caused by a
    // failing QCOMPARE.
    const auto restore = qScopeGuard([&] {
        for (const auto& [name, value] :
             {std::pair{"XDG_CONFIG_HOME", oldHome}, std::pair{"XDG_CONFIG_DIRS", oldDirs}}) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    });
    // The path resolves to the user's file even though that file does not exist yet.
    QCOMPARE(ConfigFilePath(), userIni);

    TFrmTambrixSrv* window = openSettings();
    QVERIFY(window);
    // The window shows the system-wide value but reports the user's file as where it saves.
    QCOMPARE(edit(window, "edDataSource"), QStringLiteral("it-server"));
    QCOMPARE(window->configPath(), userIni);
    type(window, "edUserID", QStringLiteral("librarian"));
    QTest::mouseClick(control<QPushButton>(window, QStringLiteral("btnSave")), Qt::LeftButton);
    QCOMPARE(reporter.infos.size(), 1);

    // A connection string built after the save uses the saved data source and login name, so the
    // reports read the new file.
    QVERIFY(GetConnectionString(SybaseKind())
                .startsWith(QStringLiteral("Provider=Sybase.ASEOLEDBProvider;Data Source=it-server;"
                                           "User ID=librarian;")));
    // The other section of the system file is carried over into the user's file by the save.
    QCOMPARE(IniFile(userIni).readString(QStringLiteral("mssql"), QStringLiteral("DataSource")),
             QStringLiteral("other"));
    // The system-wide file itself is left unchanged.
    QCOMPARE(readAll(systemIni), systemContent);
    QVERIFY(!QFile::exists(iniPath())); // the current directory's config.ini

    // Opened again, the window shows the user's file.
    window = openSettings();
    QVERIFY(window);
    QCOMPARE(edit(window, "edUserID"), QStringLiteral("librarian"));
}

// A stored password that cannot be deciphered (another key, a damaged value) is reported and
// left empty with a note; the values read before it are shown, and a save writes what is shown.
void TestSettingsWindow::undecipherablePassword_data() {
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("typed"); // the password typed before saving
    // The expected messages are the exact texts reported. Thirty hex digits make 15 bytes, which
    // is not a whole block.
    QTest::newRow("not hexadecimal, typed again")
        << QByteArray("ZZ00112233445566778899AABBCCDDEE")
        << QStringLiteral("'0xZZ' is not a valid integer value") << QStringLiteral("fixed");
    QTest::newRow("30 digits, typed again")
        << QByteArray("00112233445566778899AABBCCDDEE")
        << QStringLiteral("Invalid buffer size for decryption") << QStringLiteral("fixed");
    QTest::newRow("30 digits, left empty")
        << QByteArray("00112233445566778899AABBCCDDEE")
        << QStringLiteral("Invalid buffer size for decryption") << QString();
}

void TestSettingsWindow::undecipherablePassword() {
    QFETCH(QByteArray, password);
    QFETCH(QString, message);
    QFETCH(QString, typed);
    // CommandTimeout comes after Password, so checking it after the save shows that keys following
    // a damaged password survive.
    writeFile(iniPath(), "[sybase]\nDataSource=srv:5000\nDatabase=db\nUserID=u\nPassword=" +
                             password + "\nCommandTimeout=60\n");
    TFrmTambrixSrv* window = openSettings();
    QVERIFY(window);
    // Exactly one error is reported, in the form "application title|message".
    QCOMPARE(reporter.errors, QStringList(ApplicationTitle() + QLatin1Char('|') + message));
    QStringList shown;
    for (const char* name : kEdits)
        shown << edit(window, name);
    // The values before the damaged password are shown; the password edit is left empty.
    QCOMPARE(shown, (QStringList{"srv:5000", "db", "u", ""}));
    auto* note = control<QLabel>(window, QStringLiteral("lblPasswordNote"));
    QVERIFY(note);
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(), QStringLiteral("已存的密码无法解密，请重新输入密码"));
    QCOMPARE(window->configPath(), iniPath());

    // In the "left empty" row, typed is an empty string, so an empty password is saved.
    type(window, "edPassword", typed);
    QTest::mouseClick(control<QPushButton>(window, QStringLiteral("btnSave")), Qt::LeftButton);
    QCOMPARE(reporter.infos.size(), 1);
    ConnectionSettings settings;
    // The file is read back through ReadConnectionSettings to check every value, the untouched
    // CommandTimeout of 60 included.
    ReadConnectionSettings(iniPath(), SybaseKind(), &settings);
    QCOMPARE(settings.dataSource, QStringLiteral("srv:5000"));
    QCOMPARE(settings.database, QStringLiteral("db"));
    QCOMPARE(settings.userId, QStringLiteral("u"));
    QCOMPARE(settings.password, typed);
    QCOMPARE(settings.commandTimeout, 60);

    // Opened again, with a password that deciphers, the window has no note.
    window = openSettings();
    QVERIFY(window);
    QVERIFY(!control<QLabel>(window, QStringLiteral("lblPasswordNote"))->isVisible());
}

void TestSettingsWindow::unwritableFile() {
    // A directory where the file should be: reading it is an error that names the file, and
    // saving refuses to write, even for a user who may write anywhere.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("config.ini")));
    TFrmTambrixSrv* window = openSettings();
    QVERIFY(window);
    QCOMPARE(reporter.errors.size(), 1);
    QVERIFY2(reporter.errors[0].contains(iniPath()) &&
                 reporter.errors[0].contains(QStringLiteral("不是普通文件")),
             qPrintable(reporter.errors[0]));
    // The read error is cleared so that the one error counted next comes from the save alone.
    reporter.errors.clear();
    type(window, "edDataSource", QStringLiteral("srv"));
    QTest::mouseClick(control<QPushButton>(window, QStringLiteral("btnSave")), Qt::LeftButton);
    QCOMPARE(reporter.errors.size(), 1);
    QVERIFY2(reporter.errors[0].contains(iniPath()), qPrintable(reporter.errors[0]));
    QVERIFY(reporter.infos.isEmpty());
    flushDeletes();
    // After flushDeletes the same window is still open, holding what was typed.
    QCOMPARE(findMdiChild(QStringLiteral("FrmTambrixSrv")), static_cast<QWidget*>(window));
    QCOMPARE(edit(window, "edDataSource"), QStringLiteral("srv"));
    // The directory is still there, so the save did not replace it.
    QVERIFY(QFileInfo(iniPath()).isDir());
}

TAMBRIX_GUI_TEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
