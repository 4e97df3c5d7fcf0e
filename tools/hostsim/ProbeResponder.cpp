#include "ProbeResponder.h"

#include "HostMessages.h"
#include "StatusOutput.h"

#include <QNetworkDatagram>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

ProbeResponder::ProbeResponder(const QString &hostName, quint16 notifyPort, const PeerPolicy &policy,
                               QObject *parent)
    : QObject(parent), m_hostName(hostName), m_notifyPort(notifyPort), m_policy(policy)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &ProbeResponder::readProbes);
}

void ProbeResponder::bind(const QHostAddress &address, quint16 probePort)
{
    // Shared, so that several simulators on one machine all hear a broadcast probe.
    if (!m_socket.bind(address, probePort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        throw std::runtime_error(u"cannot bind UDP %1:%2: %3"_s.arg(address.toString())
                                     .arg(probePort)
                                     .arg(m_socket.errorString())
                                     .toStdString());
}

void ProbeResponder::readProbes()
{
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        if (!HostMessages::isProbe(datagram.data()))
            continue;
        const QHostAddress prober = datagram.senderAddress();
        if (!m_policy.allows(prober)) {
            StatusOutput::note(u"probe from %1 ignored: not this machine, the target or an allowed subnet"_s
                                   .arg(prober.toString()));
            continue;
        }
        const QByteArray answer = HostMessages::announcement(m_hostName);
        if (m_socket.writeDatagram(answer, prober, m_notifyPort) != answer.size()) {
            StatusOutput::note(u"cannot answer the probe of %1: %2"_s.arg(prober.toString(), m_socket.errorString()));
            continue;
        }
        emit answered(prober);
    }
}
