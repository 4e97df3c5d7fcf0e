#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

class SortedTextList;

// What the listener's data event does with one datagram: an accepted update
// notification is queued in PendingUpdates and the update timer switched on;
// a host announcement's name is collected in DiscoveredHosts. Everything else
// is dropped without a trace.
class DatagramHandler
{
public:
    // `hostFilter` is read at every datagram, so changes to it apply to the
    // next one. `switchTimerOn` must leave a running timer running.
    DatagramHandler(const QString &hostFilter, SortedTextList &pendingUpdates,
                    SortedTextList &discoveredHosts, std::function<void()> switchTimerOn);

    // Never raises: an error while handling one datagram costs only that one.
    void handle(QByteArrayView datagram) noexcept;

private:
    void handleOrThrow(QByteArrayView datagram);

    const QString &m_hostFilter;
    SortedTextList &m_pendingUpdates;
    SortedTextList &m_discoveredHosts;
    std::function<void()> m_switchTimerOn;
};
