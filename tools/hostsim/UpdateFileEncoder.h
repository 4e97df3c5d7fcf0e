#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Turns the update file's text into the bytes a host writes: Windows hosts
// write UTF-8 or UTF-16 with a byte-order mark, or plain ANSI (code page 1252).
class UpdateFileEncoder
{
public:
    enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be, Cp1252 };

    static const QStringList &names(); // utf8 utf8bom utf16le utf16be cp1252
    static Encoding parse(const QString &name); // throws std::invalid_argument
    static QString name(Encoding encoding);

    // The record line and its CR LF, as the update file holds it.
    static QByteArray updateFile(const QString &record, Encoding encoding);
    static QByteArray encode(const QString &text, Encoding encoding);

private:
    static QByteArray toCp1252(const QString &text);
};
