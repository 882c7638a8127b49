/*
 * Turns an ODBC handle's diagnostic records into DiagRecords, sorts them into one DiagCause, and
 * builds the user's message from both. ReadDiagnostics decodes and cleans each text and marks the
 * driver's own messages by number or line. CauseOf then picks one cause, a broken connection first
 * and server errors last. DiagnosticsMessage and DriverTexts format the same records and mask a
 * password of three or more characters in what they return. The records carry all state, so
 * callers read them once per failure and pass the same list to each function.
 */
#include "db/OdbcDiagnostics.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

#include <sqlext.h>

namespace {

// The driver's own message numbers (FreeTDS's libtds), by what they mean.
enum : int {
    kIconvFirst = 2400, // character set conversions: 2400 to 2404
    kIconvLast = 2404,
    kSync = 20001,
    kConnectFailed = 20002,
    kTimeout = 20003,
    kRead = 20004,
    kWrite = 20006,
    kSocket = 20008,
    kConnect = 20009,
    kEof = 20017,
    kPending = 20019,
    kBadToken = 20020,
    kOutOfBand = 20022,
    kClose = 20056,
    kTdsVersion = 20146,
    kUnsolicited = 20185,
    kUnknownMessage = 20212,
    kCapabilityType = 20213,
};

// True for FreeTDS's own numbers: 100, the conversion range, 2500, and 20001 through 20292.
// ReadDiagnostics counts such a record as the driver's even when its line is not 65535.
bool freeTdsNumber(int n) {
    return n == 100 || (n >= kIconvFirst && n <= kIconvLast) || n == 2500 ||
           (n >= kSync && n <= 20292);
}

// Driver and server texts: UTF-8 as the driver gives them, or the bytes of a Chinese server
// that the driver passed on unconverted.
QString messageText(const char* bytes) {
    // The decoder reports invalid UTF-8 through hasError, so text that is not UTF-8 is read as
    // GB18030. Where that codec is absent from the Qt build, Latin-1 keeps every byte as one
    // character.
    const QByteArray raw(bytes);
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8(raw);
    if (!utf8.hasError())
        return text;
    QStringDecoder gb("GB18030");
    return gb.isValid() ? gb(raw) : QString::fromLatin1(raw);
}

// The text without the driver's "[FreeTDS][SQL Server]" and with format placeholders that the
// driver left unfilled replaced by "?".
QString cleanText(QString text) {
    // Static, so each pattern compiles once. prefix strips one or more bracketed tags at the
    // start. quoted takes a quoted placeholder with any conversion letter, and bare takes only s,
    // d, i, u, x, X and c. For example "[FreeTDS][SQL Server]Cannot open '%s'" becomes "Cannot
    // open ?".
    static const QRegularExpression prefix(QStringLiteral("^(\\[[^\\]]*\\])+"));
    static const QRegularExpression quoted(
        QStringLiteral("'%[-+ #0]*[0-9*]*(\\.[0-9*]+)?[a-zA-Z]'"));
    static const QRegularExpression bare(QStringLiteral("%[-+ #0]*[0-9*]*(\\.[0-9*]+)?[sdiuxXc]"));
    text.remove(prefix);
    text.replace(quoted, QStringLiteral("?"));
    text.replace(bare, QStringLiteral("?"));
    return text.trimmed();
}

// The severity of a server message, or 0 when the driver does not tell it. FreeTDS hands the
// severity out under SQL Server's driver-specific "message state" field (it files the message's
// severity there, not its state), and refuses a negative buffer length such as SQL_IS_INTEGER.
int severity(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record) {
    // A failed call, or a value outside 1 to 255, gives 0. serverText reads 0 as "not told" and
    // leaves the severity out of the message.
    constexpr SQLSMALLINT kDiagMessageState = -1150; // SQL_DIAG_SS_MSGSTATE
    SQLINTEGER value = 0;
    const SQLRETURN rc =
        SQLGetDiagField(type, handle, record, kDiagMessageState, &value, sizeof value, nullptr);
    return rc == SQL_SUCCESS && value > 0 && value < 256 ? int(value) : 0;
}

// The line of a server message; FreeTDS gives its own messages the line -1 (65535 here).
constexpr SQLUSMALLINT kLibraryLine = 0xFFFF;
// Returns -1 when the call fails. ReadDiagnostics compares the result with 65535 to spot a driver
// message.
int lineOf(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record) {
    constexpr SQLSMALLINT kDiagLine = -1151; // SQL_DIAG_SS_LINE
    SQLUSMALLINT value = 0;
    const SQLRETURN rc =
        SQLGetDiagField(type, handle, record, kDiagLine, &value, sizeof value, nullptr);
    return rc == SQL_SUCCESS ? int(value) : -1;
}

// False for an empty text and for the two generic driver texts, compared exactly. DriverTexts
// leaves such records out, and DiagnosticsMessage then falls back to the SQLSTATE.
bool says(const DiagRecord& r) {
    return !r.text.isEmpty() && r.text.compare(QLatin1String("Unknown error")) != 0 &&
           r.text.compare(QLatin1String("General driver error")) != 0;
}

// SQLSTATE class 01 is a warning. Only server records count here; a driver record of class 01 is
// handled in CauseOf's own switch.
bool information(const DiagRecord& r) {
    return r.state.startsWith(QLatin1String("01")) && !r.library;
}

// Example: native 1234, severity 16, state 42000 gives the text followed by full-width parentheses
// holding the message number, severity level and SQLSTATE. With severity 0 the severity part is
// dropped.
QString serverText(const DiagRecord& r) {
    const QString numbers =
        r.severity > 0 ? QStringLiteral("服务器消息 %1，严重级别 %2，SQLSTATE %3")
                             .arg(r.native)
                             .arg(r.severity)
                             .arg(r.state)
                       : QStringLiteral("服务器消息 %1，SQLSTATE %2").arg(r.native).arg(r.state);
    return r.text + QStringLiteral("（") + numbers + QStringLiteral("）");
}

// A password shorter than three characters is not replaced.
QString scrub(QString text, const QString& password) {
    if (password.size() >= 3)
        text.replace(password, QStringLiteral("***"));
    return text;
}

} // namespace

// Reads records 1 to 19 and stops at the first call that returns neither success code, which past
// the last record is SQL_NO_DATA. A longer message is cut to 1023 bytes and still kept. A record
// counts as the driver's when its number is zero or negative, its line is 65535, or freeTdsNumber
// accepts it; such a record gets no severity.
QList<DiagRecord> ReadDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    QList<DiagRecord> out;
    for (SQLSMALLINT i = 1; i < 20; ++i) {
        SQLCHAR state[6] = {0};
        SQLCHAR msg[1024] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        const SQLRETURN rc = SQLGetDiagRec(type, handle, i, state, &native, msg, sizeof msg, &len);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            break;
        DiagRecord r;
        r.state = QString::fromLatin1(reinterpret_cast<const char*>(state));
        r.native = int(native);
        r.text = cleanText(messageText(reinterpret_cast<const char*>(msg)));
        const int line = lineOf(type, handle, i);
        r.library = native <= 0 || line == kLibraryLine || freeTdsNumber(native);
        r.severity = r.library ? 0 : severity(type, handle, i);
        out.append(r);
    }
    return out;
}

// Records only set flags. The result is the first set flag in the order Lost, Closed, Unreadable,
// Timeout, Charset, Server, so a broken connection outranks a server error in the same list. A
// server record counts only when it is not a warning. A driver record with an unlisted number is
// judged by its SQLSTATE: HYT00 is a timeout, class 08 a lost connection, and anything but class
// 01 an unexplained error. Only warnings, or an empty list, give None.
DiagCause CauseOf(const QList<DiagRecord>& records) {
    bool server = false, timeout = false, charset = false, lost = false, closed = false,
         unreadable = false, error = false;
    for (const DiagRecord& r : records) {
        if (!r.library) {
            server = server || !information(r);
            continue;
        }
        switch (r.native) {
        case kRead:
        case kWrite:
        case kOutOfBand:
        case kClose:
        case kSocket:
            lost = true;
            break;
        case kEof:
            closed = true;
            break;
        case kSync:
        case kBadToken:
        case kTdsVersion:
        case kUnsolicited:
        case kUnknownMessage:
        case kCapabilityType:
        case kPending:
            unreadable = true;
            break;
        case kTimeout:
            timeout = true;
            break;
        default:
            if (r.native >= kIconvFirst && r.native <= kIconvLast)
                charset = true;
            else if (r.state == QLatin1String("HYT00"))
                timeout = true;
            else if (r.state.startsWith(QLatin1String("08")))
                lost = true;
            else if (!r.state.startsWith(QLatin1String("01")))
                error = true;
        }
    }
    if (lost)
        return DiagCause::Lost;
    if (closed)
        return DiagCause::Closed;
    if (unreadable)
        return DiagCause::Unreadable;
    if (timeout)
        return DiagCause::Timeout;
    if (charset)
        return DiagCause::Charset;
    if (server)
        return DiagCause::Server;
    return error ? DiagCause::Unexplained : DiagCause::None;
}

// Driver records show their text and SQLSTATE, and server records show their text with numbers. An
// identical string appears once, in first-seen order, and the parts are joined with a full-width
// semicolon.
QString DriverTexts(const QList<DiagRecord>& records, const QString& password) {
    QStringList parts;
    for (const DiagRecord& r : records) {
        if (!says(r))
            continue;
        const QString text =
            r.library ? r.text + QStringLiteral("，SQLSTATE ") + r.state : serverText(r);
        if (!parts.contains(text))
            parts.append(text);
    }
    return scrub(parts.join(QStringLiteral("；")), password);
}

// A server error lists only the server's non-warning records, without driver texts. Every other
// cause gives a fixed sentence naming the label. The parentheses then hold the driver texts, or
// else the first non-empty SQLSTATE, or else a plain note that the driver gave no reason. None and
// Unexplained share one sentence.
QString DiagnosticsMessage(DiagCause cause, const QList<DiagRecord>& records, const QString& label,
                           const QString& password) {
    QString lead;
    switch (cause) {
    case DiagCause::Server: {
        QStringList errors;
        for (const DiagRecord& r : records)
            if (!r.library && !information(r))
                errors.append(serverText(r));
        return scrub(QStringLiteral("数据库服务器 %1 报告错误：").arg(label) +
                         errors.join(QStringLiteral("；")),
                     password);
    }
    case DiagCause::Lost:
        lead = QStringLiteral("与数据库服务器 %1 的连接中断了，查询没有完成");
        break;
    case DiagCause::Closed:
        lead = QStringLiteral("数据库服务器 %1 关闭了连接，查询没有完成");
        break;
    case DiagCause::Unreadable:
        lead = QStringLiteral("数据库服务器 %1 发来的数据无法读取，查询没有完成");
        break;
    case DiagCause::Timeout:
        lead = QStringLiteral("数据库服务器 %1 没有及时应答，查询没有完成");
        break;
    case DiagCause::Charset:
        lead = QStringLiteral("与数据库服务器 %1 交换的文字有无法转换的字符（字符集不符）");
        break;
    case DiagCause::None:
    case DiagCause::Unexplained:
        lead = QStringLiteral("数据库服务器 %1 的回答没有完成，数据库驱动没有说明原因");
        break;
    }
    const QString texts = DriverTexts(records, password);
    QString state;
    for (const DiagRecord& r : records)
        if (state.isEmpty() && !r.state.isEmpty())
            state = r.state;
    const QString detail = !texts.isEmpty() ? texts
                           : !state.isEmpty()
                               ? QStringLiteral("驱动没有给出原因，SQLSTATE ") + state
                               : QStringLiteral("驱动没有给出原因");
    return lead.arg(label) + QStringLiteral("（") + detail + QStringLiteral("）");
}
