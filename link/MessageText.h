#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

// One received LAN datagram as text: the message text before its end marker,
// split into "|"-separated fields, and the kind its field 0 names.
class MessageText
{
public:
    enum class Kind { Other, UpdateNotification, HostAnnouncement };

    // Longer datagrams are dropped; the receive buffer holds no more.
    static constexpr qsizetype MaxDatagramSize = 8192;

    // Nothing when the datagram is dropped before its kind is known: longer
    // than MaxDatagramSize, or without the end marker "^" after trimming.
    static std::optional<MessageText> fromDatagram(QByteArrayView datagram);

    // Splits at every "|"; empty fields count, an empty text has none.
    static QStringList splitFields(const QString &text);

    const QString &text() const { return m_text; }
    const QStringList &fields() const { return m_fields; }
    // Field `index`, or an empty text when the message has fewer fields.
    QString field(qsizetype index) const { return m_fields.value(index); }
    Kind kind() const { return m_kind; }

private:
    MessageText(QString text, QStringList fields, Kind kind);

    QString m_text;
    QStringList m_fields;
    Kind m_kind;
};
