#include "link/DatagramHandler.h"

#include "core/LogCategories.h"
#include "link/MessageText.h"

#include <algorithm>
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
    m_announcedBy.clear();
    m_namesFrom.clear();
    m_announcers.clear();
    m_fullReported = false;
    emit discoveredHostsChanged();
}

bool DatagramHandler::discover(const QString &name, const QString &sender)
{
    if (name.size() > MaxHostNameLength) {
        qCDebug(lcLink).noquote() << "Host announcement from" << sender << "dropped: a name of" << name.size()
                                  << "characters";
        return false;
    }
    if (m_discoveredHosts.contains(name))
        return false;
    // A host answers every probe with its one name; a second name from the
    // same address marks a sender that pays first for a full list.
    const auto known = m_announcers.find(sender);
    if (known != m_announcers.end())
        *known = true;
    else if (m_announcers.size() < MaxAnnouncers)
        m_announcers.insert(sender, false);
    if (m_discoveredHosts.count() >= MaxDiscoveredHosts) {
        if (!m_fullReported) {
            m_fullReported = true;
            qCWarning(lcLink).noquote() << u"More than %1 hosts answered; names from the senders that announced "
                                           "the most are dropped first"_s.arg(MaxDiscoveredHosts);
        }
        const qsizetype victim = nameToDrop();
        const QString payer = m_announcedBy.value(m_discoveredHosts.at(victim).toCaseFolded());
        if (payer == sender || m_namesFrom.value(sender) >= m_namesFrom.value(payer)) {
            qCDebug(lcLink).noquote() << "Host announcement from" << sender << "dropped, the list is full:" << name;
            return false;
        }
        forgetName(victim);
    }
    m_discoveredHosts.add(name);
    m_announcedBy.insert(name.toCaseFolded(), sender);
    ++m_namesFrom[sender];
    return true;
}

// The last name of the sender holding the most names, of those that
// announced more than one if any still hold a name.
qsizetype DatagramHandler::nameToDrop() const
{
    qsizetype most = 0;
    bool amongRepeating = false;
    for (auto it = m_namesFrom.cbegin(); it != m_namesFrom.cend(); ++it) {
        const bool repeating = m_announcers.value(it.key());
        if ((repeating && !amongRepeating) || (repeating == amongRepeating && it.value() > most)) {
            most = it.value();
            amongRepeating = repeating;
        }
    }
    for (qsizetype i = m_discoveredHosts.count() - 1; i >= 0; --i) {
        const QString sender = m_announcedBy.value(m_discoveredHosts.at(i).toCaseFolded());
        if (m_namesFrom.value(sender) == most && m_announcers.value(sender) == amongRepeating)
            return i;
    }
    Q_ASSERT(false);
    return m_discoveredHosts.count() - 1;
}

void DatagramHandler::forgetName(qsizetype index)
{
    const QString sender = m_announcedBy.take(m_discoveredHosts.takeAt(index).toCaseFolded());
    if (--m_namesFrom[sender] <= 0)
        m_namesFrom.remove(sender);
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
        qCDebug(lcLink).noquote() << "Host announcement from" << senderOf(sender) << ":" << message->field(1).left(80);
        if (!message->field(1).isEmpty() && discover(message->field(1), senderOf(sender)))
            emit discoveredHostsChanged();
        return;
    case MessageText::Kind::Other:
        qCDebug(lcLink).noquote() << "Dropped a message from" << senderOf(sender) << "that is neither a notification"
                                  << "nor a host announcement:" << message->text().left(80);
        return;
    }
}
