#include "link/HostStanding.h"

#include "core/LogCategories.h"

#include <QElapsedTimer>
#include <QHostAddress>

#include <algorithm>

HostStanding::HostStanding(Clock clock) : m_clock(std::move(clock))
{
    if (!m_clock) {
        m_clock = [] {
            static QElapsedTimer started = [] {
                QElapsedTimer timer;
                timer.start();
                return timer;
            }();
            return started.elapsed();
        };
    }
}

QString HostStanding::keyOf(const QString &hostAddress)
{
    QHostAddress address;
    if (address.setAddress(hostAddress) && address.protocol() == QAbstractSocket::IPv4Protocol)
        return address.toString();
    return hostAddress.toCaseFolded();
}

void HostStanding::note(const QString &host, TransferOutcome outcome)
{
    const qint64 now = m_clock();
    switch (outcome) {
    case TransferOutcome::Delivered: {
        Record &record = m_hosts[host];
        record = Record{now, -1, 0, now};
        break;
    }
    case TransferOutcome::HostFailed: {
        Record &record = m_hosts[host];
        record.deliveredAt = -1;
        record.lastBackOffMs = record.lastBackOffMs == 0 ? FirstBackOffMs
                                                         : std::min(record.lastBackOffMs * 2, LongestBackOffMs);
        record.backedOffUntil = now + record.lastBackOffMs;
        record.touchedAt = now;
        qCDebug(lcLink).noquote() << "host" << host << "backed off for" << record.lastBackOffMs << "ms";
        break;
    }
    case TransferOutcome::NotImported:
    case TransferOutcome::GaveWay:
        // Nothing learnt of the host itself.
        return;
    }
    if (m_hosts.size() > MaxHosts)
        forgetOldest();
}

const HostStanding::Record *HostStanding::find(const QString &host) const
{
    const auto found = m_hosts.constFind(host);
    return found == m_hosts.cend() ? nullptr : &*found;
}

HostStanding::Standing HostStanding::standing(const QString &host) const
{
    const Record *record = find(host);
    if (!record)
        return Standing::Unknown;
    const qint64 now = m_clock();
    if (record->backedOffUntil > now)
        return Standing::BackedOff;
    if (record->deliveredAt >= 0 && now - record->deliveredAt < GoodForMs)
        return Standing::Good;
    return Standing::Unknown;
}

qint64 HostStanding::backOffLeftMs(const QString &host) const
{
    const Record *record = find(host);
    return record ? std::max<qint64>(0, record->backedOffUntil - m_clock()) : 0;
}

// Rare: only past MaxHosts addresses, and then one pass frees the oldest
// quarter at once. Hosts in good standing are kept: they are the venue's.
void HostStanding::forgetOldest()
{
    QList<qint64> times;
    times.reserve(m_hosts.size());
    for (auto it = m_hosts.cbegin(); it != m_hosts.cend(); ++it)
        if (standing(it.key()) != Standing::Good)
            times.append(it->touchedAt);
    const qsizetype dropped = std::min(times.size(), m_hosts.size() - MaxHosts * 3 / 4);
    if (dropped <= 0)
        return;
    std::nth_element(times.begin(), times.begin() + (dropped - 1), times.end());
    const qint64 cut = times.at(dropped - 1);
    for (auto it = m_hosts.begin(); it != m_hosts.end();) {
        if (it->touchedAt <= cut && standing(it.key()) != Standing::Good)
            it = m_hosts.erase(it);
        else
            ++it;
    }
}
