#pragma once

#include <QString>
#include <QStringList>

// The part of text before the first separator; empty when there is none.
QString TextBefore(const QString& text, const QString& separator);

// The statement text: every line followed by CR LF, the last one too.
QString JoinStatementLines(const QStringList& lines);

// Text to place between the single quotes of a SQL string literal: every quote doubled, so
// that the value compares as typed and cannot end the literal.
QString SqlLiteralText(const QString& value);
