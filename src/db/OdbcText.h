#pragma once
// The server's character set on the way in and out. The client character set is UTF-8: FreeTDS
// converts the sets it knows (utf8, cp936, big5, iso_1, ...) both ways. It does not know eucgb
// and gb18030 and passes their bytes on unchanged: those are decoded here, and statements
// encoded here for them. Text that does not decode is an error naming the character set, never
// garbled text.
//
// A statement is sent in the server's character set, so it can hold only characters that set
// has: canCarry() tells before anything is sent (big5 has no simplified Chinese forms).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <memory>

class ServerText {
public:
    ServerText() = default; // before the server has named its set: UTF-8 from the driver
    explicit ServerText(const QString& charset);

    const QString& charset() const { return m_charset; }

    // A value's bytes as the driver gave them, as UTF-8: the same bytes when they are UTF-8
    // already, else converted into buffer (reused from call to call by its owner).
    // Throws EDatabaseError for bytes that do not decode.
    QByteArrayView utf8(QByteArrayView bytes, QByteArray& buffer);
    // The same as a QString (field names).
    QString decode(QByteArrayView bytes);

    // A statement as the narrow entry sends it. Throws EDatabaseError when the server's set
    // cannot hold it.
    QByteArray encode(const QString& statement) const;
    // The characters of the statement that the server's character set cannot hold ("" when it
    // can hold them all, or when the set is not one this program can check).
    QString uncarried(const QString& statement) const;
    // A statement through the wide entry reaches a GB server as UTF-8: throws unless it is
    // ASCII there.
    void checkWide(const QString& statement) const;

private:
    QString undecodable() const;

    QString m_charset;
    bool m_passedOn = false; // eucgb, gb18030: the driver passes the server's bytes on
    QByteArray m_check;      // the codec that tells what the set can hold ("": none known)
    std::unique_ptr<QStringDecoder> m_decoder;
    QString m_wide; // the UTF-16 step of a conversion
};
