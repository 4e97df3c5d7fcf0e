#include "web/ConnectionSlots.h"

#include <algorithm>

ConnectionSlots::ConnectionSlots(int most, int mostPerAddress) : m_most(most), m_mostPerAddress(mostPerAddress)
{
    Q_ASSERT(most > 0 && mostPerAddress > 0);
}

ConnectionSlots::Admission ConnectionSlots::admit(QObject *connection, const QHostAddress &peer)
{
    // One address however it came in: over IPv6 as a mapped IPv4 one too.
    bool v4 = false;
    const quint32 ipv4 = peer.toIPv4Address(&v4);
    const QHostAddress address = peer.isLoopback() ? QHostAddress() : v4 ? QHostAddress(ipv4) : peer;

    qsizetype room = -2; // -2: a free place, no one put out
    if (!address.isNull()
        && std::count_if(m_slots.cbegin(), m_slots.cend(), [&address](const Slot &slot) { return slot.peer == address; })
               >= m_mostPerAddress)
        room = oldestLoose(address);
    else if (m_slots.size() >= m_most)
        room = oldestLoose({});
    if (room == -1)
        return {};

    Admission admission{true, nullptr};
    if (room >= 0)
        admission.displaced = m_slots.takeAt(room).connection;
    m_slots.append({connection, address, false});
    return admission;
}

qsizetype ConnectionSlots::oldestLoose(const QHostAddress &peer) const
{
    const auto found = std::find_if(m_slots.cbegin(), m_slots.cend(), [&peer](const Slot &slot) {
        return !slot.kept && (peer.isNull() || slot.peer == peer);
    });
    return found == m_slots.cend() ? -1 : found - m_slots.cbegin();
}

void ConnectionSlots::keep(const QObject *connection)
{
    for (Slot &slot : m_slots) {
        if (slot.connection == connection)
            slot.kept = true;
    }
}

void ConnectionSlots::release(const QObject *connection)
{
    m_slots.removeIf([connection](const Slot &slot) { return slot.connection == connection; });
}
