#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// An update file's bytes as text, and that text's lines. A byte-order mark of
// UTF-8, UTF-16 LE or UTF-16 BE selects that encoding; without one the file
// is in the ANSI code page given at construction.
class UpdateFileText
{
public:
    explicit UpdateFileText(int ansiCodePage) : m_ansiCodePage(ansiCodePage) {}

    int ansiCodePage() const { return m_ansiCodePage; }
    // The mark itself is dropped; undecodable bytes become U+FFFD.
    QString decode(QByteArrayView bytes) const;
    // Line 0 of the decoded bytes; raises AppError when there is no line.
    QString firstLineOf(QByteArrayView bytes) const { return firstLine(decode(bytes)); }

    // Lines end at CR, LF or CR LF; an empty text has no lines, and a final
    // line break does not start another one.
    static QStringList lines(QStringView text);
    // Raises AppError "List index out of bounds (0)" for an empty text.
    static QString firstLine(QStringView text);

private:
    int m_ansiCodePage;
};
