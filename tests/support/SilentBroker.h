#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

// Plain TCP in place of a broker, served by the test's event loop: one that
// takes connections and never says a word, or one that accepts the client's
// CONNECT with a CONNACK and from then on reads nothing more, so what the
// client sends piles up in the kernel until its sends block. The sockets
// are the server's children and end with it.
class SilentBroker
{
public:
    enum class Mode { NeverAnswers, StopsReading };

    explicit SilentBroker(Mode mode) : m_mode(mode)
    {
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                take(socket);
        });
    }
    SilentBroker(const SilentBroker &) = delete;
    SilentBroker &operator=(const SilentBroker &) = delete;

    bool listen(const QHostAddress &address, quint16 port = 0) { return m_server.listen(address, port); }
    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }
    int connacksSent() const { return m_connacks; }

private:
    void take(QTcpSocket *socket)
    {
        ++m_connections;
        // Qt stops taking bytes off the socket once this much waits unread.
        socket->setReadBufferSize(m_mode == Mode::NeverAnswers ? 1 : 64 * 1024);
        if (m_mode == Mode::NeverAnswers)
            return;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answerConnect(socket); });
    }

    // Waits for the whole CONNECT packet, answers it as accepted and stops.
    void answerConnect(QTcpSocket *socket)
    {
        const QByteArray head = socket->peek(5);
        if (head.size() < 2 || (quint8(head[0]) >> 4) != 1)
            return;
        qint64 length = 0;
        int shift = 0;
        int used = 1;
        for (; used < head.size(); ++used) {
            length |= qint64(quint8(head[used]) & 0x7F) << shift;
            shift += 7;
            if (!(quint8(head[used]) & 0x80))
                break;
        }
        if (used == head.size() || socket->bytesAvailable() < used + 1 + length)
            return;
        socket->read(used + 1 + length);
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        socket->setReadBufferSize(1);
        static const char connack[] = {0x20, 0x02, 0x00, 0x00};
        socket->write(connack, sizeof connack);
        ++m_connacks;
    }

    Mode m_mode;
    QTcpServer m_server;
    int m_connections = 0;
    int m_connacks = 0;
};
