// config.ini and where it lives, the password cipher and the connection strings.

#include "common/RecordingReporter.h"
#include "core/Errors.h"
#include "core/Reporter.h"
#include "core/StringHelper.h"
#include "db/ADOHelper.h"
#include "db/AESHelper.h"
#include "db/IniFile.h"
#include "db/SettingValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Registers SettingField as a Qt metatype so it can be a column type in settingValues_data.
Q_DECLARE_METATYPE(SettingField)

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    // init runs before every test function and every data row. Clearing TAMBRIX_CONFIG_KEY makes
    // each one start from the built-in key, whatever an earlier row set.
    void init() { qunsetenv("TAMBRIX_CONFIG_KEY"); }

    void cipherLengths_data();
    void cipherLengths();
    void cipherErrors_data();
    void cipherErrors();
    void cipherProperties();
    void keyCutAt32Bytes();
    void keyFromEnvironment();
    void cipherKnownAnswers_data();
    void cipherKnownAnswers();
    void storedPasswordKnownAnswers_data();
    void storedPasswordKnownAnswers();

    void iniCaseInsensitiveAndKept();
    void iniLegacyEncodingAndCrLf();
    void iniWriteFailure();
    void iniKeptByteForByte_data();
    void iniKeptByteForByte();
    void iniRefusesWhatItCannotRead_data();
    void iniRefusesWhatItCannotRead();
    void iniValueReadsBackOrIsRefused_data();
    void iniValueReadsBackOrIsRefused();
    void settingValues_data();
    void settingValues();

    void configLookup_data();
    void configLookup();

    void connectionStrings_data();
    void connectionStrings();
    void quotedValuesSurviveParsing_data();
    void quotedValuesSurviveParsing();
    void getConnectionStringReadsFileEachTime();
    void getConnectionStringBadPassword();

    void textBefore_data();
    void textBefore();
    void statementLines();
};

// ---- cipher ---------------------------------------------------------------------------------

void TestSettings::cipherLengths_data() {
    // Lengths step in 16-byte blocks, two hex digits a byte: 1 to 16 plain bytes make one block
    // (32 digits), 17 to 32 make two (64), and 33 make three (96). An empty input stays empty.
    QTest::addColumn<int>("plainBytes");
    QTest::addColumn<int>("hexDigits");
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("1") << 1 << 32;
    QTest::newRow("5") << 5 << 32;
    QTest::newRow("16") << 16 << 32;
    QTest::newRow("17") << 17 << 64;
    QTest::newRow("32") << 32 << 64;
    QTest::newRow("33") << 33 << 96;
}

void TestSettings::cipherLengths() {
    QFETCH(int, plainBytes);
    QFETCH(int, hexDigits);
    QByteArray plain;
    // The letters a to z repeat, so no byte is zero. Deciphering stops at the first zero byte, so
    // this keeps the round trip exact.
    for (int i = 0; i < plainBytes; ++i)
        plain.append(static_cast<char>('a' + i % 26));
    const QString hex = EncryptString(plain, "key", AesKey256);
    QCOMPARE(hex.size(), hexDigits);
    // Output digits are upper case, yet DecryptString accepts either case, as the next two lines
    // show.
    QCOMPARE(hex, hex.toUpper());
    QCOMPARE(DecryptString(hex, "key", AesKey256), plain);
    QCOMPARE(DecryptString(hex.toLower(), "key", AesKey256), plain); // lower-case digits
}

void TestSettings::cipherErrors_data() {
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("message");
    // HexToBytes pairs the digits and takes an odd last digit alone. So 15, 16, 17 and 30 digits
    // give 8, 8, 9 and 15 bytes, less than one 16-byte block, and 33 digits give 17 bytes, not a
    // whole number of blocks.
    const QString size = QStringLiteral("Invalid buffer size for decryption");
    QTest::newRow("15 digits") << QString(15, 'A') << "EAESError" << size;
    QTest::newRow("16 digits") << QString(16, 'A') << "EAESError" << size;
    QTest::newRow("17 digits") << QString(17, 'A') << "EAESError" << size;
    QTest::newRow("30 digits") << QString(30, 'A') << "EAESError" << size;
    QTest::newRow("33 digits") << QString(33, 'A') << "EAESError" << size;
    // A bad pair is reported as "'0x" plus the two digits. In "0AZZ" the second pair ZZ fails; in
    // "0A1G" it is the pair 1G.
    QTest::newRow("not hex") << QStringLiteral("0AZZ") << "EConvertError"
                             << "'0xZZ' is not a valid integer value";
    QTest::newRow("odd tail") << QStringLiteral("0A1G") << "EConvertError"
                              << "'0x1G' is not a valid integer value";
}

void TestSettings::cipherErrors() {
    QFETCH(QString, hex);
    QFETCH(QString, type);
    QFETCH(QString, message);
    // Both the exception's type name and its message are compared exactly. A call that returns
    // fails the row.
    try {
        DecryptString(hex, "key", AesKey256);
        QFAIL("no error");
    } catch (const ETambrixError& e) {
        QCOMPARE(e.typeName(), type);
        QCOMPARE(e.message(), message);
    }
}

void TestSettings::cipherProperties() {
    // 31 digits make 16 bytes (the last digit alone): deciphers without error.
    const QString good = EncryptString("password", "key", AesKey256);
    // 31 digits are 15 pairs plus one lone digit, 16 bytes in all, so no size error is raised. The
    // block differs from the one enciphered, so the result no longer starts with the plain text.
    QVERIFY(!DecryptString(good.left(31), "key", AesKey256).startsWith("password"));
    // "0a1" gives 0x0a from the pair and 0x01 from the lone last digit.
    QCOMPARE(HexToBytes(QStringLiteral("0a1")), QByteArray("\x0a\x01", 2));
    // Deterministic; a shared first block gives shared first 32 digits.
    QCOMPARE(EncryptString("abcdefghijklmnopXYZ", "k", AesKey256),
             EncryptString("abcdefghijklmnopXYZ", "k", AesKey256));
    QCOMPARE(EncryptString("abcdefghijklmnopXYZ", "k", AesKey256).left(32),
             EncryptString("abcdefghijklmnop123", "k", AesKey256).left(32));
    // Other key sizes work; unknown kinds yield nothing.
    QCOMPARE(DecryptString(EncryptString("x", "k", AesKey128), "k", AesKey128), QByteArray("x"));
    QCOMPARE(DecryptString(EncryptString("x", "k", AesKey192), "k", AesKey192), QByteArray("x"));
    QCOMPARE(EncryptString("x", "k", 7), QString());
    // Empty hex deciphers to an empty array rather than raising the size error that the short
    // inputs in cipherErrors raise.
    QCOMPARE(DecryptString(QString(), "k", AesKey256), QByteArray());
    // A Chinese password goes through the ANSI code page and back.
    QCOMPARE(DecipherPassword(EncipherPassword(QStringLiteral("图书馆pw"))),
             QStringLiteral("图书馆pw"));
}

void TestSettings::keyCutAt32Bytes() {
    // Both keys share their first 32 bytes, the AES-256 key size, so the extra bytes are dropped
    // and the two ciphertexts match. Short keys that differ must still give different ciphertexts.
    const QByteArray a = QByteArray(32, 'k') + "AAAA";
    const QByteArray b = QByteArray(32, 'k') + "BBBB";
    QCOMPARE(EncryptString("secret", a, AesKey256), EncryptString("secret", b, AesKey256));
    QVERIFY(EncryptString("secret", "k1", AesKey256) != EncryptString("secret", "k2", AesKey256));
}

void TestSettings::keyFromEnvironment() {
    // init has cleared TAMBRIX_CONFIG_KEY, so this uses the built-in key.
    const QString builtIn = EncipherPassword(QStringLiteral("pw"));
    qputenv("TAMBRIX_CONFIG_KEY", "another key text");
    const QString other = EncipherPassword(QStringLiteral("pw"));
    QVERIFY(other != builtIn);
    // DecipherPassword reads the same variable, so it deciphers with the key that enciphered.
    QCOMPARE(DecipherPassword(other), QStringLiteral("pw"));
    qunsetenv("TAMBRIX_CONFIG_KEY");
    // Once unset, the key text is the built-in one again, 14 bytes long.
    QCOMPARE(ConfigKeyText().size(), 14);
}

// Known answers. Every config.ini written so far must still decipher, so the cipher is pinned
// byte for byte to answers made outside this program: the FIPS-197 appendix C examples, and the
// others with the openssl command line, the key text cut or filled with zero bytes and the
// plain text filled with zero bytes by hand; for the built-in key and "sa":
//   K=56656c6b6f7254616d6272697833000000000000000000000000000000000000
//   printf 'sa\0\0\0\0\0\0\0\0\0\0\0\0\0\0' | openssl enc -aes-256-ecb -nopad -K $K | xxd -p
// Python's cryptography package gives the same answers.
void TestSettings::cipherKnownAnswers_data() {
    QTest::addColumn<QByteArray>("keyText");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QString>("hex");
    // The key bytes run 00 to 1f; the AES-128 and AES-192 rows take its first 16 or 24 bytes.
    QByteArray fipsKey;
    for (int i = 0; i < 32; ++i)
        fipsKey.append(static_cast<char>(i));
    const QByteArray fipsPlain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    QTest::newRow("FIPS-197 C.1, AES-128")
        << fipsKey.left(16) << int(AesKey128) << fipsPlain << "69AB6CAA16042C634139F9256B9CD6D8";
    QTest::newRow("FIPS-197 C.2, AES-192")
        << fipsKey.left(24) << int(AesKey192) << fipsPlain << "DD9A5D506806ABE4A3A8DA663FCAD2FE";
    QTest::newRow("FIPS-197 C.3, AES-256")
        << fipsKey << int(AesKey256) << fipsPlain << "8E2818FEDB7C0291CF201039CC505E11";
    // The key text used when TAMBRIX_CONFIG_KEY is unset. The 16- and 17-byte rows below share
    // their first 32 digits, and the 17th byte adds a whole second block.
    const QByteArray builtIn = "VelkorTambrix3";
    QTest::newRow("short password")
        << builtIn << int(AesKey256) << QByteArray("sa") << "5CA3F258EBA5F0E7B1B77D56B563E3C2";
    QTest::newRow("16-byte password") << builtIn << int(AesKey256) << QByteArray("Lib2024!Lib2024!")
                                      << "32CBF6083748D0BE8B5DD7C4DEE4653A";
    QTest::newRow("17-byte password")
        << builtIn << int(AesKey256) << QByteArray("Lib2024!Lib2024!x")
        << "32CBF6083748D0BE8B5DD7C4DEE4653AEF7577F5D442A169BD8FBC7DA891EEB9";
    QTest::newRow("empty password") << builtIn << int(AesKey256) << QByteArray() << "";
    QTest::newRow("AES-128, 16-byte key") << QByteArray("0123456789ABCDEF") << int(AesKey128)
                                          << QByteArray("sa") << "40B9A356F2D0F2380B6CC204BEA4D137";
    // A 17-byte key for AES-128 is cut to 16 bytes, so it gives the same answer as the 16-byte row
    // above.
    QTest::newRow("AES-128, 17-byte key cut")
        << QByteArray("0123456789ABCDEFG") << int(AesKey128) << QByteArray("sa")
        << "40B9A356F2D0F2380B6CC204BEA4D137";
    // A one-byte key for AES-192 is filled out with zero bytes to 24.
    QTest::newRow("AES-192, short key") << QByteArray("k") << int(AesKey192) << QByteArray("sa")
                                        << "8236B452B6DE1683CBC580CE8737B060";
}

void TestSettings::cipherKnownAnswers() {
    QFETCH(QByteArray, keyText);
    QFETCH(int, kind);
    QFETCH(QByteArray, plain);
    QFETCH(QString, hex);
    // Enciphering must match the pinned hex exactly. The FIPS plain text holds zero bytes, so only
    // its encipher direction is checked.
    QCOMPARE(EncryptString(plain, keyText, kind), hex);
    if (!plain.contains('\0')) // deciphering stops at the first zero byte
        QCOMPARE(DecryptString(hex, keyText, kind), plain);
}

void TestSettings::storedPasswordKnownAnswers_data() {
    QTest::addColumn<bool>("keySet");
    // keySet false leaves the variable unset; true sets it, even to an empty value.
    QTest::addColumn<QByteArray>("keyText"); // TAMBRIX_CONFIG_KEY
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("stored");
    const QString sa = QStringLiteral("sa");
    const QString builtInSa = QStringLiteral("5CA3F258EBA5F0E7B1B77D56B563E3C2");
    // With the built-in key, "sa" gives the same hex as the "short password" row of
    // cipherKnownAnswers.
    QTest::newRow("built-in key") << false << QByteArray() << sa << builtInSa;
    // The ANSI code page's bytes CD BC CA E9 B9 DD 70 77.
    QTest::newRow("built-in key, Chinese password")
        << false << QByteArray() << QStringLiteral("图书馆pw")
        << "40F02DF04104253B34499E1B1EEA260B";
    // An empty password is stored as an empty string and read back as one.
    QTest::newRow("built-in key, empty password") << false << QByteArray() << ""
                                                  << "";
    // An empty TAMBRIX_CONFIG_KEY counts as unset, so the built-in key is used.
    QTest::newRow("key set empty: built-in") << true << QByteArray() << sa << builtInSa;
    QTest::newRow("short key") << true << QByteArray("k") << sa
                               << "B8449A4B436DD9728895E50995565624";
    QTest::newRow("16-byte key") << true << QByteArray("0123456789ABCDEF") << sa
                                 << "D263E8AC94E3729E368FD50E2BE68A14";
    QTest::newRow("17-byte key") << true << QByteArray("0123456789ABCDEFG") << sa
                                 << "31715828476ECCA79CECA551103780FC";
    QTest::newRow("32-byte key") << true << QByteArray("0123456789ABCDEF0123456789ABCDEF") << sa
                                 << "FA336C87A9951C4135CC694686AD2E74";
    // A 33-byte key is cut to 32, giving the same answer as the 32-byte row.
    QTest::newRow("33-byte key cut") << true << QByteArray("0123456789ABCDEF0123456789ABCDEFX")
                                     << sa << "FA336C87A9951C4135CC694686AD2E74";
}

void TestSettings::storedPasswordKnownAnswers() {
    QFETCH(bool, keySet);
    QFETCH(QByteArray, keyText);
    QFETCH(QString, password);
    QFETCH(QString, stored);
    // The variable set here lasts only until init clears it before the next row.
    if (keySet)
        qputenv("TAMBRIX_CONFIG_KEY", keyText);
    // Both directions are pinned: enciphering must give the stored text, and deciphering it must
    // give the password back.
    QCOMPARE(EncipherPassword(password), stored);
    QCOMPARE(DecipherPassword(stored), password);
}

// ---- INI ------------------------------------------------------------------------------------

static QByteArray readAll(const QString& path) {
    // A file that cannot be opened reads as an empty array.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

static void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void TestSettings::iniCaseInsensitiveAndKept() {
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    // Section and key names in mixed case, blanks around a value and an extra key test lookup
    // without regard to case, the trimming of values, and what a save keeps.
    writeAll(path, "; settings\n[MSSQL]\nDataSource=ms\n\n[SyBase]\ndatasource = srv1 \n"
                   "Other=keep\n[access]\nDatabase=a.mdb\n");
    IniFile ini(path);
    QCOMPARE(ini.readString("sybase", "DATASOURCE"), QStringLiteral("srv1"));
    QCOMPARE(ini.readString("sybase", "missing", "dflt"), QStringLiteral("dflt"));
    // A missing section or key yields the default given, and an empty string when none is given.
    QCOMPARE(ini.readString("nosection", "DataSource"), QString());

    // The fields are, in order, data source, database, user ID and password, as connectionStrings
    // shows.
    ConnectionSettings s{"host:5000", "lib", "sa", "pw;1"};
    // The save updates the existing [SyBase] section in place. DataSource stays on its line with
    // its key written as "DataSource", Other stays, and the missing Database, UserID and Password
    // keys are appended after it. The other sections are untouched.
    SaveSybaseSettings(path, s);
    const QByteArray after = readAll(path);
    QVERIFY(after.startsWith("; settings\n[MSSQL]\nDataSource=ms\n\n[SyBase]\n"));
    QVERIFY(after.contains("DataSource=host:5000\nOther=keep\nDatabase=lib\nUserID=sa\n"
                           "Password="));
    QVERIFY(after.endsWith("[access]\nDatabase=a.mdb\n"));
    // The saved file must grant no read permission to group or others.
    QCOMPARE(QFile(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());

    ConnectionSettings back;
    // The section is looked up in upper case here. All four values must round-trip, the password
    // with its semicolon.
    ReadConnectionSettings(path, "SYBASE", &back);
    QCOMPARE(back.dataSource, s.dataSource);
    QCOMPARE(back.database, s.database);
    QCOMPARE(back.userId, s.userId);
    QCOMPARE(back.password, s.password);

    // A new file gets the section with the four keys in order.
    const QString fresh = dir.filePath("new.ini");
    SaveSybaseSettings(fresh, ConnectionSettings());
    // A new file gets a lower-case [sybase] section whose four keys have empty values.
    QCOMPARE(readAll(fresh), QByteArray("[sybase]\nDataSource=\nDatabase=\nUserID=\nPassword=\n"));
}

void TestSettings::iniLegacyEncodingAndCrLf() {
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    // "图书馆" in CP936, CR LF line ends: a file from a Windows machine.
    writeAll(path, "[sybase]\r\nDatabase=\xcd\xbc\xca\xe9\xb9\xdd\r\n");
    IniFile ini(path);
    // Legacy bytes are read as CP936, as the comment above the write describes.
    QCOMPARE(ini.readString("sybase", "Database"), QStringLiteral("图书馆"));
    ini.writeString("sybase", "UserID", "sa");
    // Writing back keeps CR LF and the Database bytes as they were, and adds the new key with CR
    // LF.
    ini.updateFile();
    QCOMPARE(readAll(path),
             QByteArray("[sybase]\r\nDatabase=\xcd\xbc\xca\xe9\xb9\xdd\r\nUserID=sa\r\n"));
}

void TestSettings::iniWriteFailure() {
    // The folder does not exist. Opening the IniFile and writeString do not fail; updateFile
    // throws, and the message names the path.
    IniFile ini(QStringLiteral("/nonexistent-dir/config.ini"));
    ini.writeString("sybase", "DataSource", "x");
    try {
        ini.updateFile();
        QFAIL("no error");
    } catch (const EIniFileException& e) {
        QCOMPARE(e.message(), QStringLiteral("Unable to write to /nonexistent-dir/config.ini"));
    }
}

static QByteArray utf16(const QString& text, bool littleEndian) {
    // The byte-order mark is FF FE for little-endian and FE FF for big-endian. Each QChar is one
    // UTF-16 code unit, split into its low and high bytes in the chosen order.
    QByteArray out = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : text) {
        const char lo = char(c.unicode() & 0xFF);
        const char hi = char(c.unicode() >> 8);
        if (littleEndian)
            out.append(lo).append(hi);
        else
            out.append(hi).append(lo);
    }
    return out;
}

// Writing one value changes that line only: every other byte of the file stays, whatever the
// encoding of the lines around it, and UTF-16 files stay UTF-16.
void TestSettings::iniKeptByteForByte_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("oldValue");
    QTest::addColumn<QByteArray>("after");
    // The bytes that are not UTF-8 sit in [other]; only the sybase line may change.
    QTest::newRow("a byte that is not UTF-8 in another section")
        << QByteArray("[other]\nNote=\xff\xfe bad\n[sybase]\nDataSource=old\n") << "DataSource"
        << "new"
        << "old" << QByteArray("[other]\nNote=\xff\xfe bad\n[sybase]\nDataSource=new\n");
    QTest::newRow("UTF-8 texts beside one stray byte")
        << QByteArray(
               "[mssql]\nDatabase=\xe5\x9b\xbe\xe4\xb9\xa6\nX=\x80\n[sybase]\nDataSource=old\n")
        << "DataSource" << QStringLiteral("服务器") << "old"
        << QByteArray("[mssql]\nDatabase=\xe5\x9b\xbe\xe4\xb9\xa6\nX=\x80\n[sybase]\n"
                      "DataSource=\xe6\x9c\x8d\xe5\x8a\xa1\xe5\x99\xa8\n");
    QTest::newRow("UTF-16 with a byte-order mark")
        << utf16(QStringLiteral("[sybase]\r\nDataSource=旧\r\n[mssql]\r\nUserID=x\r\n"), true)
        << "DataSource" << QStringLiteral("新") << QStringLiteral("旧")
        << utf16(QStringLiteral("[sybase]\r\nDataSource=新\r\n[mssql]\r\nUserID=x\r\n"), true);
    // A missing section is appended after a blank line, with the file's CR LF line ends and in
    // UTF-16.
    QTest::newRow("UTF-16 gets its section in UTF-16")
        << utf16(QStringLiteral("[mssql]\r\nUserID=x\r\n"), true) << "Database"
        << QStringLiteral("图书馆") << QString()
        << utf16(QStringLiteral("[mssql]\r\nUserID=x\r\n\r\n[sybase]\r\nDatabase=图书馆\r\n"),
                 true);
    QTest::newRow("UTF-16 big-endian")
        << utf16(QStringLiteral("[sybase]\nUserID=a\n"), false) << "UserID"
        << "b"
        << "a" << utf16(QStringLiteral("[sybase]\nUserID=b\n"), false);
    // A line end is first added to the last line, and then the new key gets its own LF.
    QTest::newRow("last line without a line end")
        << QByteArray("[sybase]\nDataSource=a") << "UserID"
        << "b" << QString() << QByteArray("[sybase]\nDataSource=a\nUserID=b\n");
    // Each line keeps its own end: the changed DataSource line keeps LF, and ";end" stays without
    // one.
    QTest::newRow("mixed line ends stay as they were")
        << QByteArray("[a]\nX=1\r\n[sybase]\r\nDataSource=old\n;end") << "DataSource"
        << "new"
        << "old" << QByteArray("[a]\nX=1\r\n[sybase]\r\nDataSource=new\n;end");
    // The explicit length 30 makes QByteArray keep the embedded NUL instead of stopping at it.
    QTest::newRow("a NUL byte and blanks kept")
        << QByteArray("[x]\nA=\0\n  \n\n[sybase]\nUserID=u\n", 30) << "UserID"
        << "v"
        << "u" << QByteArray("[x]\nA=\0\n  \n\n[sybase]\nUserID=v\n", 30);
}

void TestSettings::iniKeptByteForByte() {
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, oldValue);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    writeAll(path, before);
    IniFile ini(path);
    // Reading first pins what the file held; an empty oldValue means the key was absent.
    QCOMPARE(ini.readString("sybase", key), oldValue);
    ini.writeString("sybase", key, value);
    ini.updateFile();
    QCOMPARE(readAll(path), after);
    // A new IniFile must read the value back, so a file is read in the encoding it was written in.
    QCOMPARE(IniFile(path).readString("sybase", key), value);
}

// A settings file that exists but is not a small regular file that can be read is an error
// that names it, never an empty file, and it is never written over.
void TestSettings::iniRefusesWhatItCannotRead_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder") << "folder" << QStringLiteral("不是普通文件");
    QTest::newRow("/dev/zero") << "device" << QStringLiteral("不是普通文件");
    QTest::newRow("a named pipe") << "pipe" << QStringLiteral("不是普通文件");
    // 2 << 20 is 2 MiB of newlines, which the reader refuses as too large.
    QTest::newRow("2 MB of blank lines") << "huge" << QStringLiteral("太大");
    // A link to itself makes the system report its error for too many levels of symbolic links.
    QTest::newRow("a link to itself")
        << "loop" << QStringLiteral("Too many levels of symbolic links");
    QTest::newRow("writable, not readable") << "unreadable" << QStringLiteral("Permission denied");
}

void TestSettings::iniRefusesWhatItCannotRead() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString path = dir.filePath("config.ini");
    QByteArray content;
    if (kind == QLatin1String("folder")) {
        // The settings path becomes a folder.
        QVERIFY(QDir(dir.path()).mkdir("config.ini"));
    } else if (kind == QLatin1String("device")) {
        path = QStringLiteral("/dev/zero");
    } else if (kind == QLatin1String("pipe")) {
        // mkfifo makes a named pipe at the settings path.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("loop")) {
        // Makes the settings path a symbolic link that points at itself.
        QVERIFY(QFile::link(path, path));
    } else if (kind == QLatin1String("huge")) {
        content = QByteArray(2 << 20, '\n');
        writeAll(path, content);
    } else {
        // The superuser is not held back by file permissions, so this case cannot be built for it.
        if (::geteuid() == 0)
            QSKIP("the superuser reads every file");
        content = "[mssql]\nDataSource=keep\n";
        writeAll(path, content);
        // Only the owner's write permission remains, so the file can be written but not read.
        QFile::setPermissions(path, QFileDevice::WriteOwner);
    }
    // Reading happens in the constructor, so it throws for every kind. The message must name the
    // path and the reason.
    try {
        IniFile ini(path);
        QFAIL("no error");
    } catch (const EIniFileException& e) {
        QVERIFY2(e.message().contains(path) && e.message().contains(reason),
                 qPrintable(e.message()));
    }
    // A save must refuse too and name the path, rather than write a new file.
    try {
        SaveSybaseSettings(path, ConnectionSettings{"srv", "db", "sa", "pw"});
        QFAIL("no error");
    } catch (const EIniFileException& e) {
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
    // Only the huge and unreadable cases wrote content. Read permission is restored first, so the
    // file can be compared with what was written.
    if (!content.isEmpty()) {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(readAll(path).size(), content.size()); // untouched
        QCOMPARE(readAll(path), content);
    }
    // Where no content was written, no regular file may have appeared at the path.
    QVERIFY(!QFileInfo(path).isFile() || !content.isEmpty());
    if (kind == QLatin1String("loop"))
        QVERIFY(QFileInfo(path).isSymLink()); // not replaced by a new file
}

// ---- connection strings ---------------------------------------------------------------------

// ---- where config.ini lives ----------------------------------------------------------------

namespace {

// Sets an environment variable for one scope.
class EnvGuard {
public:
    // Remembers the old value for the destructor. The destructor unsets the variable when the old
    // value is null, and otherwise puts the old value back.
    EnvGuard(const char* name, const QString& value) : m_name(name), m_old(qgetenv(name)) {
        qputenv(name, value.toUtf8());
    }
    ~EnvGuard() {
        if (m_old.isNull())
            qunsetenv(m_name);
        else
            qputenv(m_name, m_old);
    }

private:
    // Stores only the pointer, so the name must outlive the guard; the callers pass string
    // literals.
    const char* m_name;
    QByteArray m_old;
};

// Creates any missing parent folders first.
void writeIni(const QString& path, const QByteArray& content) {
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

// A value written is one line that reads back exactly as it was given, or it is refused and
// nothing changes: a line break or NUL would end the value or add keys, and a character the
// file's encoding lacks would be saved as another.
void TestSettings::iniValueReadsBackOrIsRefused_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("refusal"); // "" when written
    // An ASCII-only file, read and written as UTF-8, so any character can be stored in it.
    const QByteArray utf8 = "[sybase]\nDataSource=old\n";
    // "服务器" in CP936: a file from a Windows machine, written back in CP936.
    const QByteArray gbk = "[sybase]\nDataSource=\xb7\xfe\xce\xf1\xc6\xf7\n";
    // The refusal fragment expected for CR, LF or NUL.
    const QString lineBreak = QStringLiteral("不能含换行符（CR、LF）或空字符（NUL）");
    QTest::newRow("LF adds no key") << utf8 << "srv\nUserID=x" << lineBreak;
    QTest::newRow("CR") << utf8 << "srv\rx" << lineBreak;
    QTest::newRow("CR LF at the end") << utf8 << "srv\r\n" << lineBreak;
    // The explicit length 5 keeps the NUL inside the QString.
    QTest::newRow("NUL") << utf8 << QString::fromUtf16(u"srv\0x", 5) << lineBreak;
    // A value that would start a new section line is refused for the same line-break reason.
    QTest::newRow("no new section") << utf8 << "x\n[evil]\nA=1" << lineBreak;
    QTest::newRow("blanks around kept") << utf8 << "  a b  "
                                        << "";
    // Quotes, single or double, around or inside a value are stored as given and read back with
    // them.
    QTest::newRow("quotes around kept") << utf8 << "\"x\""
                                        << "";
    QTest::newRow("single quotes around kept") << utf8 << "'x'"
                                               << "";
    QTest::newRow("one quote") << utf8 << "\""
                               << "";
    QTest::newRow("quote inside") << utf8 << "a\"b"
                                  << "";
    // A UTF-8 file can hold Korean and an emoji.
    QTest::newRow("UTF-8 file, any character") << utf8 << "한국 😀"
                                               << "";
    QTest::newRow("CP936 file, Chinese") << gbk << "图书馆"
                                         << "";
    // CP936 has no encoding for the Korean text, so it is refused; the message quotes the first
    // character it cannot store.
    QTest::newRow("CP936 file, a character it lacks")
        << gbk << "서버" << QStringLiteral("含有设置文件的编码（GBK）存不下的字符“서”");
}

void TestSettings::iniValueReadsBackOrIsRefused() {
    QFETCH(QByteArray, before);
    QFETCH(QString, value);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    writeAll(path, before);
    IniFile ini(path);
    // unstorableValue gives the refusal text without writing; it is empty when the value can be
    // stored. It must agree with the row.
    QCOMPARE(ini.unstorableValue(value).isEmpty(), refusal.isEmpty());
    if (refusal.isEmpty()) {
        ini.writeString("sybase", "DataSource", value);
        ini.updateFile();
        const IniFile back(path);
        QCOMPARE(back.readString("sybase", "DataSource"), value);
        // UserID is still absent, showing the value added no key.
        QCOMPARE(back.readString("sybase", "UserID"), QString());
        return;
    }
    try {
        ini.writeString("sybase", "DataSource", value);
        QFAIL("written");
    } catch (const EIniFileException& e) {
        // The message starts with the quoted key name followed by the refusal text.
        QVERIFY2(e.message().startsWith(QStringLiteral("“DataSource”的值") + refusal),
                 qPrintable(e.message()));
    }
    ini.updateFile(); // nothing was changed
    // The file must be unchanged byte for byte.
    QCOMPARE(readAll(path), before);
}

// The one rule of the settings window and `config set`: blanks around a name are dropped as the
// reader drops them, line breaks and NUL are refused in every field, and a data source no query
// could use is refused.
void TestSettings::settingValues_data() {
    // typed is what the user enters and saved is the value after SavedSettingValue. refusal is
    // checked against UnsavableSetting of the saved value.
    QTest::addColumn<SettingField>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("refusal"); // part of the message, "" when it may be saved
    // ds is shorthand for the data-source field used by most rows.
    const auto ds = SettingField::DataSource;
    QTest::newRow("host and port") << ds << "srv:5000"
                                   << "srv:5000"
                                   << "";
    QTest::newRow("host,port") << ds << "srv,65535"
                               << "srv,65535"
                               << "";
    QTest::newRow("host alone") << ds << "TAMBRIX"
                                << "TAMBRIX"
                                << "";
    QTest::newRow("IPv6 with port") << ds << "[::1]:5000"
                                    << "[::1]:5000"
                                    << "";
    QTest::newRow("blanks dropped") << ds << "  srv:5000 "
                                    << "srv:5000"
                                    << "";
    // An empty data source may be saved: it means not set.
    QTest::newRow("not set") << ds << ""
                             << ""
                             << "";
    // A data source starting with "SQLite:" names a file instead of a server. The lower-case row
    // below shows the prefix is matched without regard to case.
    QTest::newRow("sqlite file") << ds << "SQLite:demo.sqlite"
                                 << "SQLite:demo.sqlite"
                                 << "";
    // The value is saved as typed and only then refused for its port.
    QTest::newRow("port not a number") << ds << "nosuchhost:abc"
                                       << "nosuchhost:abc"
                                       << "端口“abc”无效";
    QTest::newRow("port 0") << ds << "srv:0"
                            << "srv:0"
                            << "端口“0”无效";
    // 65535 passes in the "host,port" row above; 65536 is one past it and is refused.
    QTest::newRow("port 65536") << ds << "srv,65536"
                                << "srv,65536"
                                << "端口“65536”无效";
    QTest::newRow("empty host") << ds << ":5000"
                                << ":5000"
                                << "没有服务器名";
    QTest::newRow("empty IPv6 host") << ds << "[]:5000"
                                     << "[]:5000"
                                     << "没有服务器名";
    // Trailing blanks are dropped to "sqlite:", which is then refused for naming no file.
    QTest::newRow("sqlite without a path") << ds << "sqlite:  "
                                           << "sqlite:"
                                           << "SQLite 数据库文件";
    // A line break in the data source gets the line-break refusal rather than an address error.
    QTest::newRow("data source with LF") << ds << "srv\nUserID=x"
                                         << "srv\nUserID=x"
                                         << "数据源不能含换行符";
    QTest::newRow("database with CR") << SettingField::Database << "lib\rx"
                                      << "lib\rx"
                                      << "数据库不能含换行符";
    // Blanks around a database name are dropped, and Chinese text is allowed.
    QTest::newRow("database in Chinese") << SettingField::Database << " 图书馆 "
                                         << "图书馆"
                                         << "";
    QTest::newRow("login name with NUL") << SettingField::UserId << QString::fromUtf16(u"sa\0x", 4)
                                         << QString::fromUtf16(u"sa\0x", 4) << "用户名不能含换行符";
    // Login names must be ASCII.
    QTest::newRow("login name in Chinese") << SettingField::UserId << "管理员"
                                           << "管理员"
                                           << "登录名中不能有非 ASCII 字符";
    // Passwords are kept whole, blanks included.
    QTest::newRow("password kept whole") << SettingField::Password << " pw "
                                         << " pw "
                                         << "";
    QTest::newRow("password with LF") << SettingField::Password << "pw\nx"
                                      << "pw\nx"
                                      << "密码不能含换行符";
    QTest::newRow("password with NUL") << SettingField::Password << QString::fromUtf16(u"pw\0", 3)
                                       << QString::fromUtf16(u"pw\0", 3) << "密码不能含换行符";
    // The two characters "};" together are refused in a password.
    QTest::newRow("password with };") << SettingField::Password << "a};b"
                                      << "a};b"
                                      << "“};”";
}

void TestSettings::settingValues() {
    QFETCH(SettingField, field);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QFETCH(QString, refusal);
    // SavedSettingValue gives the value as it would be saved. UnsavableSetting then judges that
    // value, and returns empty when it may be saved.
    const QString value = SavedSettingValue(field, typed);
    QCOMPARE(value, saved);
    const QString problem = UnsavableSetting(field, value);
    if (refusal.isEmpty())
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    else
        QVERIFY2(problem.contains(refusal), qPrintable(problem));
}

void TestSettings::configLookup_data() {
    // Which files exist, the file read and the file a save writes (by the DataSource they hold:
    // "beside", "user", "system"; "" where nothing is read).
    QTest::addColumn<bool>("commandLine");
    // commandLine, beside, user and system say which of the four files exist. read and written
    // name the file read and the file a save writes.
    QTest::addColumn<bool>("beside");
    QTest::addColumn<bool>("user");
    QTest::addColumn<bool>("system");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("written");
    // With --config given, that file is both read and written, whatever else exists.
    QTest::newRow("--config first") << true << true << true << true << "command-line"
                                    << "command-line";
    QTest::newRow("beside the program") << false << true << true << true << "beside"
                                        << "beside";
    QTest::newRow("user file only") << false << false << true << false << "user"
                                    << "user";
    // The system file is read, but a save goes to the user's file.
    QTest::newRow("system file only") << false << false << false << true << "system"
                                      << "user";
    QTest::newRow("both: the user's wins") << false << false << true << true << "user"
                                           << "user";
    // With no file at all, nothing is read, and a save makes the user's file.
    QTest::newRow("none") << false << false << false << false << ""
                          << "user";
}

void TestSettings::configLookup() {
    QFETCH(bool, commandLine);
    QFETCH(bool, beside);
    QFETCH(bool, user);
    QFETCH(bool, system);
    QFETCH(QString, read);
    QFETCH(QString, written);

    QTemporaryDir root;
    const QString programDir = root.filePath("bin");
    QVERIFY(QDir().mkpath(programDir));
    // Both XDG variables point the lookup into the temporary tree. XDG_CONFIG_DIRS lists two
    // folders and the system file sits in the second, so the lookup must search past the first.
    const EnvGuard home("XDG_CONFIG_HOME", root.filePath("home/.config"));
    const EnvGuard dirs("XDG_CONFIG_DIRS", root.filePath("etc/xdg") + ":" + root.filePath("etc2"));
    QHash<QString, QString> files{{"command-line", root.filePath("given.ini")},
                                  {"beside", programDir + "/config.ini"},
                                  {"user", root.filePath("home/.config/tambrix-stats/config.ini")},
                                  {"system", root.filePath("etc2/tambrix-stats/config.ini")}};
    const QByteArray other = "[mssql]\nDataSource=ms\n";
    const QList<std::pair<QString, bool>> present{
        {"command-line", commandLine}, {"beside", beside}, {"user", user}, {"system", system}};
    for (const auto& [name, exists] : present) {
        // Each file names itself in DataSource and Database, so the value read tells which file
        // was used. The [mssql] section lets the test check that other sections survive a save.
        if (exists)
            writeIni(files[name], other + "[sybase]\nDataSource=" + name.toUtf8() +
                                      "\nDatabase=" + name.toUtf8() + "\n");
    }
    // The guard clears the command-line path on every exit, a failed check included, so later
    // tests do not see it.
    const auto forget = qScopeGuard([] { SetConfigFilePath(QString()); });
    if (commandLine)
        SetConfigFilePath(files["command-line"]);

    const ConfigLocation location = LocateConfigFile(programDir);
    QCOMPARE(location.path, files[written]);
    // readPath is where settings are read. When no file exists it equals path, the file a save
    // writes.
    QCOMPARE(location.readPath, read.isEmpty() ? files[written] : files[read]);
    ConnectionSettings s;
    ReadConnectionSettings(location.readPath, SybaseKind(), &s);
    // The DataSource read names the file used, and is empty when no file exists.
    QCOMPARE(s.dataSource, read);

    // A save writes its file, starting from what was read; the system-wide file stays as it was.
    const QByteArray systemBefore =
        system ? IniFile(files["system"]).readString("sybase", "DataSource").toUtf8()
               : QByteArray();
    // Saves "saved" as the data source, keeps the database and user ID just read, and gives an
    // empty password.
    WriteSybaseSection(location.path, "saved", s.database, s.userId, QString());
    const ConfigLocation after = LocateConfigFile(programDir);
    QCOMPARE(after.readPath, files[written]);
    ReadConnectionSettings(after.readPath, SybaseKind(), &s);
    QCOMPARE(s.dataSource, QStringLiteral("saved"));
    // s.database came from the file read, so after the save it still names that file, or is empty
    // when none existed.
    QCOMPARE(s.database, read); // the values read are kept
    if (!read.isEmpty())        // and so are the other sections of the file read
        QCOMPARE(IniFile(after.path).readString("mssql", "DataSource"), QStringLiteral("ms"));
    if (system)
        QCOMPARE(IniFile(files["system"]).readString("sybase", "DataSource").toUtf8(),
                 systemBefore);
    if (written == QLatin1String("user") && !user) { // made by the save: the user's alone
        const QFileDevice::Permissions p = QFileInfo(after.path).permissions();
        QVERIFY(p.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // 0x0077 covers the group and other bits of QFileDevice::Permissions.
        QCOMPARE(int(p & 0x0077), 0); // nothing for the group or others
    }
}

void TestSettings::connectionStrings_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    // The kind is matched without regard to case, so "SYBASE" gives the same string.
    QTest::newRow("sybase") << "sybase"
                            << "Provider=Sybase.ASEOLEDBProvider;Data Source=ds;User ID=uid;"
                               "Connect Timeout=60;Password=pw";
    QTest::newRow("SYBASE") << "SYBASE"
                            << "Provider=Sybase.ASEOLEDBProvider;Data Source=ds;User ID=uid;"
                               "Connect Timeout=60;Password=pw";
    // The SQL Server string has blanks around its keys and values and ends in a semicolon; the
    // Sybase string has neither.
    QTest::newRow("mssql") << "mssql"
                           << "Provider= SQLOLEDB.1;Persist Security Info = True; User ID = uid; "
                              "Initial Catalog = db; Data Source = ds; Password = pw;";
    QTest::newRow("access") << "access"
                            << "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=db;"
                               "Jet OLEDB:Database Password=pw;";
    // An unknown kind gives an empty string.
    QTest::newRow("other") << "oracle"
                           << "";
}

void TestSettings::connectionStrings() {
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QCOMPARE(BuildConnectionString(kind, ConnectionSettings{"ds", "db", "uid", "pw"}), expected);
}

void TestSettings::quotedValuesSurviveParsing_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << "secret";
    // A semicolon followed by "Data Source=" inside the password must not change the data source
    // once the string is parsed.
    QTest::newRow("semicolon") << "a;Data Source=evil";
    QTest::newRow("double quote") << "a\"b";
    QTest::newRow("single quote") << "a'b";
    QTest::newRow("both quotes") << "a'b\";c";
    QTest::newRow("blanks") << "  padded  ";
    QTest::newRow("empty") << "";
}

void TestSettings::quotedValuesSurviveParsing() {
    QFETCH(QString, password);
    // The same passwords go through both the Sybase and the SQL Server builders.
    for (const QString& kind : QStringList{"sybase", "mssql"}) {
        const QString cs =
            BuildConnectionString(kind, ConnectionSettings{"srv", "db", "u", password});
        const auto parsed = ParseConnectionString(cs);
        // Lookups use lower-case keys, yet they find the values written as "Password" and "Data
        // Source".
        QCOMPARE(parsed.value("password"), password);
        QCOMPARE(parsed.value("data source"), QStringLiteral("srv"));
    }
}

void TestSettings::getConnectionStringReadsFileEachTime() {
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    // Points GetConnectionString at a file that does not exist yet, which gives empty values.
    SetConfigFilePath(path);
    QCOMPARE(GetConnectionString("sybase"),
             QStringLiteral("Provider=Sybase.ASEOLEDBProvider;Data Source=;User ID=;"
                            "Connect Timeout=60;Password="));
    SaveSybaseSettings(path, ConnectionSettings{"one", "", "u", "p"});
    // Each call reads the file again, so a save between calls shows in the next string.
    QVERIFY(GetConnectionString("sybase").contains("Data Source=one;"));
    SaveSybaseSettings(path, ConnectionSettings{"two", "", "u", ""});
    // An empty password ends the string with "Password=", and the kind "Sybase" is matched like
    // "sybase".
    QVERIFY(GetConnectionString("Sybase").endsWith("Data Source=two;User ID=u;Connect Timeout=60;"
                                                   "Password="));
    // Clearing the path gives later tests the normal lookup again.
    SetConfigFilePath(QString());
}

void TestSettings::getConnectionStringBadPassword() {
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    // "ABCDEF" is six hex digits, three bytes, less than one block, so deciphering it throws
    // EAESError.
    writeAll(path, "[sybase]\nDataSource=srv\nUserID=sa\nPassword=ABCDEF\n");
    SetConfigFilePath(path);
    // The recorder captures reported messages. GetConnectionString reports the cipher error
    // instead of throwing, and builds the string with an empty password.
    RecordingReporter rec;
    QCOMPARE(GetConnectionString("sybase"),
             QStringLiteral("Provider=Sybase.ASEOLEDBProvider;Data Source=srv;User ID=sa;"
                            "Connect Timeout=60;Password="));
    // The report gives the exception's type name, then a CR, then its message.
    QCOMPARE(rec.messages, QStringList{QStringLiteral("异常类名：EAESError\r异常信息：Invalid "
                                                      "buffer size for decryption")});
    SetConfigFilePath(QString());
}

void TestSettings::textBefore_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // TextBefore returns the text before the first "#", blanks kept, and returns empty when there
    // is no "#" or nothing comes before it.
    QTest::newRow("code") << "1#N"
                          << "1";
    QTest::newRow("leading blank") << " 96#挂失 & 失效"
                                   << " 96";
    QTest::newRow("name with #") << "3#a#b"
                                 << "3";
    QTest::newRow("no separator") << "全部"
                                  << "";
    QTest::newRow("starts with separator") << "#x"
                                           << "";
}

void TestSettings::textBefore() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TextBefore(text, "#"), expected);
}

void TestSettings::statementLines() {
    // Each line, empty ones included, is followed by CR LF.
    QCOMPARE(JoinStatementLines({" select 1", "", " from t"}),
             QStringLiteral(" select 1\r\n\r\n from t\r\n"));
    // Single quotes are doubled for use inside an SQL string literal.
    QCOMPARE(SqlLiteralText("O'Brien"), QStringLiteral("O''Brien"));
}

// Runs TestSettings with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
