/*
 * Lists the machine's usable IPv4 addresses as texts and reads such texts back, so callers can
 * pass plain strings around and need no Qt network types.
 */
#include "link/LocalAddresses.h"

#include <QDeadlineTimer>
#include <QNetworkInterface>

namespace LocalAddresses {

QStringList GetIPAddressesAndMasks()
{
    QStringList entries;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &adapter : interfaces) {
        const auto flags = adapter.flags();
        if (adapter.type() == QNetworkInterface::Loopback || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        // An adapter that is not up and running can only receive, if anything.
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning))
            continue;
        const auto addresses = adapter.addressEntries();
        for (const QNetworkAddressEntry &entry : addresses) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            // An address whose lifetime is not known is kept; only a known, expired one is left
            // out.
            if (entry.isLifetimeKnown() && entry.preferredLifetime().hasExpired())
                continue; // deprecated: no longer preferred
            entries.append(entry.ip().toString() + QLatin1Char(':') + entry.netmask().toString());
        }
    }
    return entries;
}

int preselected(const QStringList &entries)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].contains(QLatin1String("192.168.")))
            return i;
    }
    return -1;
}

QString addressOf(const QString &entry)
{
    // An entry without a colon comes back whole.
    return entry.section(QLatin1Char(':'), 0, 0);
}

} // namespace LocalAddresses
