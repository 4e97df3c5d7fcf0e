#include "link/DatagramHandler.h"

#include "core/LogCategories.h"
#include "link/MessageText.h"

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// Fields read downstream: 2 and 3 by the accept rule, 4 by the transfer.
// A shorter notification, or one without a host address, is dropped here so
// that it never reaches the transfer.
bool isCompleteNotification(const MessageText &message)
{
    return message.fields().size() >= 5 && !message.field(4).isEmpty();
}

} // namespace

DatagramHandler::DatagramHandler(const QLocale &collation, Enqueue enqueue, QObject *parent)
    : QObject(parent), m_discoveredHosts(collation), m_enqueue(std::move(enqueue))
{
}

void DatagramHandler::setHostFilter(const QString &host)
{
    if (host == m_hostFilter)
        return;
    m_hostFilter = host;
    emit hostFilterChanged(m_hostFilter);
}

void DatagramHandler::clearDiscoveredHosts()
{
    if (m_discoveredHosts.isEmpty())
        return;
    m_discoveredHosts.clear();
    emit discoveredHostsChanged();
}

QString DatagramHandler::senderOf(const QHostAddress &address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4).toString() : address.toString();
}

void DatagramHandler::handle(QByteArrayView datagram, const QHostAddress &sender) noexcept
{
    try {
        handleOrThrow(datagram, sender);
    } catch (const std::exception &error) {
        // Dropped: the listener goes on with the next datagram.
        qCDebug(lcLink).noquote() << "Dropped a datagram from" << senderOf(sender) << "after an error:" << error.what();
    } catch (...) {
        qCDebug(lcLink).noquote() << "Dropped a datagram from" << senderOf(sender) << "after an unknown error";
    }
}

void DatagramHandler::handleOrThrow(QByteArrayView datagram, const QHostAddress &sender)
{
    const std::optional<MessageText> message = MessageText::fromDatagram(datagram);
    if (!message) {
        qCDebug(lcLink).noquote() << "Dropped a datagram of" << datagram.size() << "bytes from" << senderOf(sender)
                        << ": no end marker";
        return;
    }
    switch (message->kind()) {
    case MessageText::Kind::UpdateNotification:
        if (!isCompleteNotification(*message)) {
            qCDebug(lcLink).noquote() << "Dropped an incomplete notification from" << senderOf(sender) << ":"
                                      << message->text();
            return;
        }
        if (m_hostFilter.isEmpty() || message->field(2) == m_hostFilter || message->field(3) == "0"_L1) {
            qCDebug(lcLink).noquote() << "Notification from" << senderOf(sender) << "accepted:" << message->text();
            m_enqueue(message->text(), senderOf(sender));
        } else {
            qCDebug(lcLink).noquote() << u"Notification from %1 filtered out: host \"%2\" is not the followed host \"%3\""_s
                                             .arg(senderOf(sender), message->field(2), m_hostFilter);
        }
        return;
    case MessageText::Kind::HostAnnouncement:
        if (!message->field(1).isEmpty() && m_discoveredHosts.add(message->field(1)))
            emit discoveredHostsChanged();
        qCDebug(lcLink).noquote() << "Host announcement from" << senderOf(sender) << ":" << message->field(1);
        return;
    case MessageText::Kind::Other:
        qCDebug(lcLink).noquote() << "Dropped a message from" << senderOf(sender) << "that is neither a notification"
                                  << "nor a host announcement:" << message->text().left(80);
        return;
    }
}
