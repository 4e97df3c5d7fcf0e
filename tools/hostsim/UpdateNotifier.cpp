#include "UpdateNotifier.h"

#include "HostMessages.h"

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

UpdateNotifier::UpdateNotifier(const QString &hostName, const QHostAddress &target, quint16 notifyPort,
                               QObject *parent)
    : QObject(parent), m_hostName(hostName), m_target(target), m_notifyPort(notifyPort)
{
}

void UpdateNotifier::bind(const QHostAddress &address)
{
    if (!m_socket.bind(address, 0))
        throw std::runtime_error(
            u"cannot bind the notification socket to %1: %2"_s.arg(address.toString(), m_socket.errorString())
                .toStdString());
}

void UpdateNotifier::notify(quint64 sequence)
{
    const QByteArray datagram = HostMessages::updateNotification(sequence, m_hostName, m_bypassField, m_address);
    if (m_socket.writeDatagram(datagram, m_target, m_notifyPort) != datagram.size())
        throw std::runtime_error(u"cannot notify %1:%2: %3"_s.arg(m_target.toString())
                                     .arg(m_notifyPort)
                                     .arg(m_socket.errorString())
                                     .toStdString());
}
