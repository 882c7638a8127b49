#pragma once
// The program's exceptions. Each carries the type name that the two-line error message shows
// ("异常类名：") and its message text.

#include <QByteArray>
#include <QString>
#include <exception>

class ETambrixError : public std::exception {
public:
    ETambrixError(const QString& typeName, const QString& message);
    const QString& typeName() const { return m_typeName; }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_typeName;
    QString m_message;
    QByteArray m_what;
};

#define TAMBRIX_DECLARE_ERROR(Name)                                                                \
    class Name : public ETambrixError {                                                            \
    public:                                                                                        \
        explicit Name(const QString& message) : ETambrixError(QStringLiteral(#Name), message) {}   \
    };

TAMBRIX_DECLARE_ERROR(EConvertError)     // text that is not a number
TAMBRIX_DECLARE_ERROR(EAESError)         // cipher text of a wrong size
TAMBRIX_DECLARE_ERROR(EDatabaseError)    // connection and statement errors
TAMBRIX_DECLARE_ERROR(EIniFileException) // config.ini cannot be written
TAMBRIX_DECLARE_ERROR(EWorkbookError)    // a workbook cannot be read or written
TAMBRIX_DECLARE_ERROR(EOutputError)      // an output file or standard output cannot be written

// A statement stopped at the user's request (the stop button, Ctrl-C, a window closing). Not a
// failure: callers that stop on purpose catch it and change nothing.
class EQueryCancelled : public EDatabaseError {
public:
    explicit EQueryCancelled(const QString& message) : EDatabaseError(message) {}
};

// The connection to the database server broke under a statement (reset, closed by the server,
// the network gone). A run that keeps its connection may log in again once and repeat the
// statement.
class EConnectionLost : public EDatabaseError {
public:
    explicit EConnectionLost(const QString& message) : EDatabaseError(message) {}
};

// "异常类名：<type>\r异常信息：<message>": the plain two-line message.
QString TwoLineMessage(const ETambrixError& error);
