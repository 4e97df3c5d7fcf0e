#include "link/UpdateListener.h"

#include "core/AppError.h"
#include "link/MessageText.h"

#include <QNetworkProxy>

namespace {

// Datagrams handled per wake-up of a socket; the rest wait for the next one,
// so a flood cannot keep timers and windows from their turn.
constexpr int DatagramsPerWakeUp = 32;

bool lacksIPv6(const QUdpSocket &socket)
{
    return socket.error() == QAbstractSocket::UnsupportedSocketOperationError
        || socket.error() == QAbstractSocket::SocketAddressNotAvailableError;
}

} // namespace

UpdateListener::UpdateListener(QObject *parent)
    : QObject(parent)
{
    for (QUdpSocket *socket : {&m_ipv4, &m_ipv6}) {
        socket->setProxy(QNetworkProxy::NoProxy);
        connect(socket, &QUdpSocket::readyRead, this, [this, socket] { readPending(*socket); });
    }
}

void UpdateListener::activate()
{
    if (isActive())
        return;
    // No address sharing: a port another program holds must fail the bind.
    if (!m_ipv4.bind(QHostAddress::AnyIPv4, m_port, QAbstractSocket::DontShareAddress))
        throw AppError(m_ipv4.errorString());
    // Bound to the IPv6 wildcard, Qt makes the socket IPv6-only, so it can
    // share the port with the IPv4 one.
    if (!m_ipv6.bind(QHostAddress::AnyIPv6, m_port, QAbstractSocket::DontShareAddress) && !lacksIPv6(m_ipv6)) {
        const QString error = m_ipv6.errorString();
        deactivate();
        throw AppError(error);
    }
}

void UpdateListener::deactivate()
{
    m_ipv4.close();
    m_ipv6.close();
}

bool UpdateListener::isActive() const
{
    return m_ipv4.state() == QAbstractSocket::BoundState;
}

void UpdateListener::readPending(QUdpSocket &socket)
{
    // One byte more than the longest datagram taken, to tell a longer one.
    QByteArray buffer(MessageText::MaxDatagramSize + 1, Qt::Uninitialized);
    QHostAddress sender;
    for (int n = 0; n < DatagramsPerWakeUp && socket.hasPendingDatagrams(); ++n) {
        const qint64 size = socket.readDatagram(buffer.data(), buffer.size(), &sender);
        if (size < 0)
            return;
        if (size <= MessageText::MaxDatagramSize)
            emit datagramReceived(buffer.left(size), sender);
    }
}
