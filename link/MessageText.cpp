#include "link/MessageText.h"

using namespace Qt::Literals::StringLiterals;

namespace {

bool isTrimmed(QChar c)
{
    return c.unicode() <= 32;
}

// Every leading and trailing character with code 32 or less goes, not only
// what QString::trimmed() counts as white space (NUL is not among those).
QString trimControls(const QString &text)
{
    qsizetype first = 0;
    qsizetype end = text.size();
    while (first < end && isTrimmed(text.at(first)))
        ++first;
    while (end > first && isTrimmed(text.at(end - 1)))
        --end;
    return text.sliced(first, end - first);
}

MessageText::Kind kindOf(const QStringList &fields)
{
    if (fields.isEmpty())
        return MessageText::Kind::Other;
    if (fields.first() == "UPDATE"_L1)
        return MessageText::Kind::UpdateNotification;
    if (fields.first() == "TARNWELL"_L1)
        return MessageText::Kind::HostAnnouncement;
    return MessageText::Kind::Other;
}

} // namespace

MessageText::MessageText(QString text, QStringList fields, Kind kind)
    : m_text(std::move(text)), m_fields(std::move(fields)), m_kind(kind)
{
}

std::optional<MessageText> MessageText::fromDatagram(QByteArrayView datagram)
{
    if (datagram.size() > MaxDatagramSize)
        return std::nullopt;
    // Undecodable sequences become U+FFFD, so they count as ordinary text.
    const QString trimmed = trimControls(QString::fromUtf8(datagram));
    if (!trimmed.endsWith(u'^'))
        return std::nullopt;
    const qsizetype cut = trimmed.endsWith("|^"_L1) ? trimmed.indexOf("|^"_L1) : trimmed.indexOf(u'^');
    QString text = trimmed.left(cut);
    QStringList fields = splitFields(text);
    const Kind kind = kindOf(fields);
    return MessageText(std::move(text), std::move(fields), kind);
}

QStringList MessageText::splitFields(const QString &text)
{
    if (text.isEmpty())
        return {};
    return text.split(u'|', Qt::KeepEmptyParts);
}
