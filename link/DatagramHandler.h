#pragma once

#include "core/SortedTextList.h"

#include <QByteArrayView>
#include <QHash>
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
//
// DiscoveredHosts holds at most MaxDiscoveredHosts names of at most
// MaxHostNameLength characters; a longer name is dropped, not cut, since a
// cut name would match no notification's field 2. When the list is full, a
// name from a sender that announced fewer names than the sender that
// announced the most takes the place of that sender's last name; one from a
// fullest sender is dropped. So a LAN that lies cannot crowd out a host that
// answers with its one name. Of the senders, those that announced a second
// name pay first.
class DatagramHandler : public QObject
{
    Q_OBJECT
public:
    // Queues one notification from `sender` and switches the update timer on,
    // leaving a running timer running.
    using Enqueue = std::function<void(const QString &messageText, const QString &sender)>;

    // A venue has a host per parallel event, a handful; a flood has more.
    static constexpr qsizetype MaxDiscoveredHosts = 256;
    // A computer's name is at most 15 characters (NetBIOS) or 63 (a DNS label).
    static constexpr qsizetype MaxHostNameLength = 64;
    // Senders remembered per scan; past them a new one counts as a first.
    static constexpr qsizetype MaxAnnouncers = 4096;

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
    // False when the list is unchanged.
    bool discover(const QString &name, const QString &sender);
    qsizetype nameToDrop() const;
    void forgetName(qsizetype index);

    QString m_hostFilter;
    SortedTextList m_discoveredHosts;
    QHash<QString, QString> m_announcedBy;  // case-folded name -> sender
    QHash<QString, qsizetype> m_namesFrom; // sender -> names in the list
    // Sender -> whether it announced more than one name since the last clear.
    QHash<QString, bool> m_announcers;
    bool m_fullReported = false;
    Enqueue m_enqueue;
};
