/*
 * Builds the error base, keeping a UTF-8 copy of the message for what(), and joins the two-line
 * message with a carriage return.
 */
#include "core/Errors.h"

ETambrixError::ETambrixError(const QString& typeName, const QString& message)
    : m_typeName(typeName), m_message(message), m_what(message.toUtf8()) {}

QString TwoLineMessage(const ETambrixError& error) {
    return QStringLiteral("异常类名：") + error.typeName() + QChar(13) +
           QStringLiteral("异常信息：") + error.message();
}
