#pragma once

#include "link/TransferOutcome.h"

#include <QHash>
#include <QString>

#include <functional>

// What the update queue knows of each host address from its transfers: a
// host whose last transfer delivered a good update within the last hour is
// in good standing; one whose transfers fail or time out is backed off for
// 5 s, doubling with each further failure up to a minute, and its entries
// wait meanwhile. Anything else is unknown: no transfer yet, or none lately.
class HostStanding
{
public:
    // Milliseconds on a clock that never goes back.
    using Clock = std::function<qint64()>;

    // Longer than a break between sessions, so a venue's hosts keep their
    // place over lunch; a host that fails loses it at once all the same.
    static constexpr qint64 GoodForMs = 60 * 60 * 1000;
    static constexpr qint64 FirstBackOffMs = 5000;
    static constexpr qint64 LongestBackOffMs = 60000;
    // Forged notifications may name any number of addresses; what is known
    // of the oldest of them is forgotten beyond this many.
    static constexpr qsizetype MaxHosts = 1024;

    enum class Standing { Good, Unknown, BackedOff };

    // `clock` is a monotonic one of the system's when empty.
    explicit HostStanding(Clock clock = {});

    // The key a host address is known by: an IPv4 address in its usual
    // form, a name with letter case ignored.
    static QString keyOf(const QString &hostAddress);

    void note(const QString &host, TransferOutcome outcome);
    Standing standing(const QString &host) const;
    bool isGood(const QString &host) const { return standing(host) == Standing::Good; }
    bool isBackedOff(const QString &host) const { return standing(host) == Standing::BackedOff; }
    // Milliseconds until the host's back-off ends; 0 when it is not backed off.
    qint64 backOffLeftMs(const QString &host) const;
    qsizetype knownHosts() const { return m_hosts.size(); }

private:
    struct Record
    {
        qint64 deliveredAt = -1; // of the last transfer, when it delivered
        qint64 backedOffUntil = -1;
        qint64 lastBackOffMs = 0; // 0 once a transfer delivered
        qint64 touchedAt = 0;
    };
    const Record *find(const QString &host) const;
    void forgetOldest();

    Clock m_clock;
    QHash<QString, Record> m_hosts;
};
