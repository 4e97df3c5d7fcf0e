#include "update/UpdateFileText.h"

#include "core/AppError.h"
#include "update/AnsiDecoder.h"

#include <QStringDecoder>

namespace {

struct Mark
{
    QByteArrayView bytes;
    QStringConverter::Encoding encoding;
};

const Mark marks[] = {
    {QByteArrayView("\xEF\xBB\xBF", 3), QStringConverter::Utf8},
    {QByteArrayView("\xFF\xFE", 2), QStringConverter::Utf16LE},
    {QByteArrayView("\xFE\xFF", 2), QStringConverter::Utf16BE},
};

qsizetype lineEnd(QStringView text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n')
            return i;
    }
    return text.size();
}

} // namespace

QString UpdateFileText::decode(QByteArrayView bytes) const
{
    for (const Mark &mark : marks) {
        if (bytes.startsWith(mark.bytes)) {
            // Only the one mark goes: a second one is a character of the text.
            // Stateless: a sequence cut off at the end becomes U+FFFD, not nothing.
            QStringDecoder decoder(mark.encoding, QStringConverter::Flag::ConvertInitialBom
                                                      | QStringConverter::Flag::Stateless);
            return decoder.decode(bytes.sliced(mark.bytes.size()));
        }
    }
    return AnsiDecoder(m_ansiCodePage).decode(bytes);
}

QStringList UpdateFileText::lines(QStringView text)
{
    QStringList result;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = lineEnd(text, start);
        result.append(text.sliced(start, end - start).toString());
        start = end + 1;
        if (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n')
            ++start;
    }
    return result;
}

QString UpdateFileText::firstLine(QStringView text)
{
    if (text.isEmpty())
        throw AppError(QStringLiteral("List index out of bounds (0)"));
    return text.first(lineEnd(text, 0)).toString();
}
