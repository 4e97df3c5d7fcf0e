#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>

// Whom the simulator talks to: this machine, its notification target and any
// subnet it is told to allow. A probe or connection from anywhere else is
// dropped, so a simulator left running on a real LAN never answers it.
class PeerPolicy
{
public:
    using Subnet = QPair<QHostAddress, int>;

    PeerPolicy() = default;
    PeerPolicy(const QHostAddress &target, const QList<Subnet> &allowed);

    bool allows(const QHostAddress &peer) const;

private:
    QHostAddress m_target;
    QList<Subnet> m_allowed;
    QList<QHostAddress> m_local;
};
