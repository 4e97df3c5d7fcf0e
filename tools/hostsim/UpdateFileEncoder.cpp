#include "UpdateFileEncoder.h"

#include <QStringEncoder>

#include <array>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// Code page 1252 differs from Latin-1 only in 0x80-0x9F; 0 marks the five
// bytes it leaves undefined.
constexpr std::array<char16_t, 32> Cp1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

} // namespace

const QStringList &UpdateFileEncoder::names()
{
    static const QStringList list{u"utf8"_s, u"utf8bom"_s, u"utf16le"_s, u"utf16be"_s, u"cp1252"_s};
    return list;
}

UpdateFileEncoder::Encoding UpdateFileEncoder::parse(const QString &name)
{
    const qsizetype index = names().indexOf(name.toLower());
    if (index < 0)
        throw std::invalid_argument(
            u"unknown encoding '%1' (use %2)"_s.arg(name, names().join(u", "_s)).toStdString());
    return static_cast<Encoding>(index);
}

QString UpdateFileEncoder::name(Encoding encoding)
{
    return names().at(static_cast<int>(encoding));
}

QByteArray UpdateFileEncoder::updateFile(const QString &record, Encoding encoding)
{
    return encode(record + u"\r\n"_s, encoding);
}

QByteArray UpdateFileEncoder::encode(const QString &text, Encoding encoding)
{
    const auto withBom = [&text](QStringConverter::Encoding e) {
        QStringEncoder encoder(e, QStringConverter::Flag::WriteBom);
        return QByteArray(encoder(text));
    };
    switch (encoding) {
    case Encoding::Utf8:
        return text.toUtf8();
    case Encoding::Utf8Bom:
        return withBom(QStringConverter::Utf8);
    case Encoding::Utf16Le:
        return withBom(QStringConverter::Utf16LE);
    case Encoding::Utf16Be:
        return withBom(QStringConverter::Utf16BE);
    case Encoding::Cp1252:
        return toCp1252(text);
    }
    return {};
}

QByteArray UpdateFileEncoder::toCp1252(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        if (c.isHighSurrogate())
            continue; // one '?' for the pair, from its low half
        const char16_t u = c.unicode();
        char byte = '?'; // what Windows writes for a character the code page lacks
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            byte = static_cast<char>(u);
        } else {
            for (size_t i = 0; i < Cp1252High.size(); ++i) {
                if (Cp1252High[i] != 0 && Cp1252High[i] == u) {
                    byte = static_cast<char>(0x80 + i);
                    break;
                }
            }
        }
        bytes.append(byte);
    }
    return bytes;
}
