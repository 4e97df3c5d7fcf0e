/*
 * Decides when a topic's newest payload goes to the client: on an offer, a connect or an
 * acknowledgement, each ending in hand(). While a topic has a message in flight, offers only
 * overwrite its stored payload. hand() files the library's id in m_ids, and delivered() uses that
 * to find the topic again and free it for the next message.
 */
#include "relay/RelayOutbox.h"

#include "core/LogCategories.h"
#include "relay/RelayClient.h"

#include <algorithm>

RelayOutbox::RelayOutbox(RelayClient &client, QObject *parent) : QObject(parent), m_client(client)
{
    connect(&m_client, &RelayClient::connected, this, &RelayOutbox::connected);
    connect(&m_client, &RelayClient::delivered, this, &RelayOutbox::delivered);
}

void RelayOutbox::offer(const QString &topic, const QByteArray &payload)
{
    auto found = m_entries.find(topic);
    if (found == m_entries.end()) {
        m_order.append(topic);
        found = m_entries.insert(topic, Entry());
    } else if (found->newest == payload) {
        return;
    }
    found->newest = payload;
    found->unsent = true;
    if (m_client.isConnected() && found->inFlight < 0)
        hand(topic, *found);
}

qsizetype RelayOutbox::waiting() const
{
    return std::count_if(m_entries.cbegin(), m_entries.cend(), [](const Entry &entry) { return entry.unsent; });
}

void RelayOutbox::hand(const QString &topic, Entry &entry)
{
    const int id = m_client.publish(topic, entry.newest);
    if (id < 0)
        return; // stays unsent: the next connect tries again
    entry.inFlight = id;
    entry.flightBytes = entry.newest.size();
    entry.unsent = false;
    m_ids.insert(id, topic);
    ++m_handed;
}

void RelayOutbox::connected()
{
    // A message in flight when the connection went is sent again by the
    // library itself; a newer one follows its acknowledgement.
    for (const QString &topic : std::as_const(m_order)) {
        Entry &entry = m_entries[topic];
        if (entry.inFlight >= 0)
            continue;
        // Set even for a payload the broker has already acknowledged, so a reconnect repeats it;
        // if hand() fails, the topic still counts as waiting.
        entry.unsent = true;
        hand(topic, entry);
    }
}

void RelayOutbox::delivered(const QList<int> &ids)
{
    for (const int id : ids) {
        const auto found = m_ids.constFind(id);
        if (found == m_ids.cend())
            continue;
        // Copied, not referenced, because the erase below destroys the stored string.
        const QString topic = *found;
        m_ids.erase(found);
        Entry &entry = m_entries[topic];
        entry.inFlight = -1;
        // The last hop: the broker has it.
        qCDebug(lcRelay).noquote().nospace() << "published " << topic << ", " << entry.flightBytes << " bytes";
        // With A in flight, offers of B and then C leave only C stored, so A's acknowledgement
        // sends C.
        if (entry.unsent && m_client.isConnected())
            hand(topic, entry);
    }
}
