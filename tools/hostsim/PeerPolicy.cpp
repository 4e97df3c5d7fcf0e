#include "PeerPolicy.h"

#include <QNetworkInterface>

PeerPolicy::PeerPolicy(const QHostAddress &target, const QList<Subnet> &allowed)
    : m_target(target), m_allowed(allowed), m_local(QNetworkInterface::allAddresses())
{
}

bool PeerPolicy::allows(const QHostAddress &peer) const
{
    // A peer seen on a dual-stack socket arrives as ::ffff:a.b.c.d.
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    const QHostAddress address = isV4 ? QHostAddress(v4) : peer;

    // A sender without an address yet (0.0.0.0) is answered on this machine too.
    if (address.isLoopback() || address == QHostAddress(QHostAddress::AnyIPv4) || address.isEqual(m_target))
        return true;
    for (const QHostAddress &local : m_local) {
        if (address.isEqual(local, QHostAddress::TolerantConversion))
            return true;
    }
    for (const Subnet &subnet : m_allowed) {
        if (address.isInSubnet(subnet))
            return true;
    }
    return false;
}
