#include "UpdateFileEncoder.h"

#include <QStringEncoder>

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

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
    // glibc's converter; what the code page lacks becomes '?', as Windows writes it.
    iconv_t converter = iconv_open("CP1252//TRANSLIT", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return text.toLatin1();
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() + 16, Qt::Uninitialized);
    char *from = in.data();
    size_t fromLeft = static_cast<size_t>(in.size());
    char *to = out.data();
    size_t toLeft = static_cast<size_t>(out.size());
    while (fromLeft > 0 && iconv(converter, &from, &fromLeft, &to, &toLeft) == static_cast<size_t>(-1)) {
        if (errno != EILSEQ || toLeft == 0)
            break;
        // Not even a transliteration: one '?' for the whole character.
        *to++ = '?';
        --toLeft;
        do {
            ++from;
            --fromLeft;
        } while (fromLeft > 0 && (static_cast<unsigned char>(*from) & 0xC0) == 0x80);
    }
    iconv_close(converter);
    out.truncate(out.size() - static_cast<qsizetype>(toLeft));
    return out;
}
