#pragma once

#include "core/SortedTextList.h"

#include <QByteArrayView>
#include <QHostAddress>
#include <QLocale>
#include <QObject>
#include <QString>

#include <functional>

// What the listener's data event does with one datagram: an accepted update
// notification is queued, with the address it came from; a host
// announcement's name is collected in DiscoveredHosts. Everything else is
// dropped with a debug line. It owns the host filter it applies and the
// hosts it collected.
class DatagramHandler : public QObject
{
    Q_OBJECT
public:
    // Queues one notification from `sender` and switches the update timer on,
    // leaving a running timer running.
    using Enqueue = std::function<void(const QString &messageText, const QString &sender)>;

    // `collation` orders the discovered hosts.
    DatagramHandler(const QLocale &collation, Enqueue enqueue, QObject *parent = nullptr);

    // The one host to listen to; empty for all. A change applies to the next datagram.
    const QString &HostFilter() const { return m_hostFilter; }
    void setHostFilter(const QString &host);

    // The names of the hosts that announced themselves since the last clear.
    const SortedTextList &DiscoveredHosts() const { return m_discoveredHosts; }
    void clearDiscoveredHosts();

    // The sender as the queue tells senders apart: an IPv4 address in its
    // IPv4 form also when it reached an IPv6 socket.
    static QString senderOf(const QHostAddress &address);

    // Never raises: an error while handling one datagram costs only that one.
    void handle(QByteArrayView datagram, const QHostAddress &sender) noexcept;

signals:
    void hostFilterChanged(const QString &host);
    // A new name in DiscoveredHosts, or the list emptied.
    void discoveredHostsChanged();

private:
    void handleOrThrow(QByteArrayView datagram, const QHostAddress &sender);

    QString m_hostFilter;
    SortedTextList m_discoveredHosts;
    Enqueue m_enqueue;
};
