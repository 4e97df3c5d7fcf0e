#include "link/DatagramHandler.h"

#include "core/SortedTextList.h"
#include "link/MessageText.h"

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

DatagramHandler::DatagramHandler(const QString &hostFilter, SortedTextList &pendingUpdates,
                                 SortedTextList &discoveredHosts, std::function<void()> switchTimerOn)
    : m_hostFilter(hostFilter),
      m_pendingUpdates(pendingUpdates),
      m_discoveredHosts(discoveredHosts),
      m_switchTimerOn(std::move(switchTimerOn))
{
}

void DatagramHandler::handle(QByteArrayView datagram) noexcept
{
    try {
        handleOrThrow(datagram);
    } catch (...) {
        // Dropped on purpose: the listener goes on with the next datagram.
    }
}

void DatagramHandler::handleOrThrow(QByteArrayView datagram)
{
    const std::optional<MessageText> message = MessageText::fromDatagram(datagram);
    if (!message)
        return;
    switch (message->kind()) {
    case MessageText::Kind::UpdateNotification:
        if (!isCompleteNotification(*message))
            return;
        if (m_hostFilter.isEmpty() || message->field(2) == m_hostFilter || message->field(3) == "0"_L1) {
            m_pendingUpdates.add(message->text());
            m_switchTimerOn();
        }
        return;
    case MessageText::Kind::HostAnnouncement:
        if (!message->field(1).isEmpty())
            m_discoveredHosts.add(message->field(1));
        return;
    case MessageText::Kind::Other:
        return;
    }
}
