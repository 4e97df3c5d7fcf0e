#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

// The datagram listener: one UDP socket on the IPv4 wildcard address and, when
// the machine has IPv6, one on the IPv6 wildcard address, both on one port.
// Every datagram is read whole and handed on by datagramReceived(), with the
// address it came from, on the thread that owns the listener, one at a time
// and in the order each socket received them; one longer than the receive
// buffer is dropped.
class UpdateListener : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 58091;

    explicit UpdateListener(QObject *parent = nullptr);

    // Takes effect at the next activation.
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }

    // Binds the sockets; raises AppError with the networking layer's text when
    // one cannot be bound, and then holds none. Nothing when already active.
    void activate();
    void deactivate();
    bool isActive() const;

signals:
    void datagramReceived(const QByteArray &datagram, const QHostAddress &sender);

private:
    void readPending(QUdpSocket &socket);

    quint16 m_port = DefaultPort;
    QUdpSocket m_ipv4;
    QUdpSocket m_ipv6;
};
