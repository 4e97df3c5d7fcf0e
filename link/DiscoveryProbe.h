#pragma once

#include <QHostAddress>
#include <QUdpSocket>

#include <functional>

// Sends the discovery probe, the datagram "HELLO" that scoring hosts answer
// with their host announcement on the listener's port. The socket is opened
// on first use on any local IPv4 address and a port the system picks, stays
// open for the rest of the run and is never read: answers go to the listener.
// It holds broadcast permission only while a probe is being written.
class DiscoveryProbe
{
public:
    static constexpr quint16 DefaultPort = 58092;
    static constexpr int ProbesPerScan = 3;
    static constexpr int PauseMs = 50;

    // Where probes go and how the pause after each is timed; tests narrow
    // these, the program keeps the defaults.
    struct Seams
    {
        QHostAddress destination{QHostAddress::Broadcast};
        quint16 port = DefaultPort;
        // Calls `resume` once the given milliseconds have passed, without
        // blocking: by default from the event loop's timer; a test's may
        // call it at once.
        std::function<void(int ms, std::function<void()> resume)> pause;
    };

    DiscoveryProbe();
    explicit DiscoveryProbe(Seams seams);

    // One scan's probes: three, each followed by the pause. The first goes
    // out at once, the others from the event loop; a call while probes are
    // still due adds three more after them. A probe the networking layer
    // refuses (no route, say) is not retried; the scan simply hears no
    // answer to it.
    void sendProbes();
    // Probes still to be sent, the one in its pause not counted.
    int probesDue() const { return m_due; }
    // True from the first probe of a call until the last one's pause is over.
    bool isSending() const { return m_pausing; }
    // One probe; false when it did not go out whole.
    bool send();

    bool isOpen() const { return m_socket.state() == QAbstractSocket::BoundState; }
    // The socket's descriptor once it is open, else -1.
    qintptr socketDescriptor() const { return m_socket.socketDescriptor(); }
    quint16 localPort() const { return m_socket.localPort(); }

    // The socket's broadcast permission (SO_BROADCAST); false before it is open.
    bool broadcastPermitted() const;

    static QByteArray payload() { return QByteArrayLiteral("HELLO"); }

private:
    // Raises AppError when no socket can be had.
    void open();
    void sendNext();

    Seams m_seams;
    QUdpSocket m_socket;
    int m_due = 0;
    bool m_pausing = false;
};
