#pragma once

#include <QByteArrayView>
#include <QHostAddress>
#include <QString>

#include <functional>

class SortedTextList;

// What the listener's data event does with one datagram: an accepted update
// notification is queued, with the address it came from; a host
// announcement's name is collected in DiscoveredHosts. Everything else is
// dropped without a trace.
class DatagramHandler
{
public:
    // Queues one notification from `sender` and switches the update timer on,
    // leaving a running timer running.
    using Enqueue = std::function<void(const QString &messageText, const QString &sender)>;

    // `hostFilter` is read at every datagram, so changes to it apply to the next one.
    DatagramHandler(const QString &hostFilter, SortedTextList &discoveredHosts, Enqueue enqueue);

    // The sender as the queue tells senders apart: an IPv4 address in its
    // IPv4 form also when it reached an IPv6 socket.
    static QString senderOf(const QHostAddress &address);

    // Never raises: an error while handling one datagram costs only that one.
    void handle(QByteArrayView datagram, const QHostAddress &sender) noexcept;

private:
    void handleOrThrow(QByteArrayView datagram, const QHostAddress &sender);

    const QString &m_hostFilter;
    SortedTextList &m_discoveredHosts;
    Enqueue m_enqueue;
};
