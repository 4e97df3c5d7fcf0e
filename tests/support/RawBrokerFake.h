#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A TCP listener (on loopback unless told otherwise) that plays a broker
// gone wrong, no MQTT library behind it: it takes the connection and never
// answers, or it answers the connect (CONNACK, accepted) and then stops
// reading, so that what the client writes piles up in the sockets' buffers.
class RawBrokerFake : public QObject
{
public:
    enum class Behaviour { NeverAnswer, AnswerThenStopReading };

    // `address`: another local address of the test's namespace, say the end
    // of a link to another namespace.
    explicit RawBrokerFake(Behaviour behaviour, const QHostAddress &address = QHostAddress(QHostAddress::LocalHost))
        : m_behaviour(behaviour)
    {
        m_server.listen(address, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                m_sockets.append(socket);
                // Little room on our side, so the kernel's buffers fill soon.
                socket->setReadBufferSize(16);
                if (m_behaviour == Behaviour::AnswerThenStopReading)
                    connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                        // The first bytes are the CONNECT; read once, answer, read no more.
                        socket->read(16);
                        socket->write(QByteArray::fromHex("20020000"));
                        socket->disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
                    });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QString url() const
    {
        return QStringLiteral("mqtt://%1:%2").arg(m_server.serverAddress().toString()).arg(port());
    }
    qsizetype connections() const { return m_sockets.size(); }

private:
    Behaviour m_behaviour;
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
};

// Forwards one client's connections to a broker byte for byte, until drop()
// cuts them both ways at once: to the broker the client has vanished without
// a goodbye. While it withholds, nothing of the broker's reaches the client
// (its acknowledgements are lost with the connection).
class TcpRelayProxy : public QObject
{
public:
    explicit TcpRelayProxy(quint16 brokerPort) : m_brokerPort(brokerPort)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection()) {
                auto *broker = new QTcpSocket(client);
                broker->connectToHost(QHostAddress::LocalHost, m_brokerPort);
                connect(client, &QTcpSocket::readyRead, broker, [client, broker] { broker->write(client->readAll()); });
                connect(broker, &QTcpSocket::readyRead, client, [this, client, broker] {
                    const QByteArray bytes = broker->readAll();
                    if (!m_withholding)
                        client->write(bytes);
                });
                // A side that ends has its last bytes passed on before the other
                // closes: disconnectFromHost flushes, a deletion would not.
                connect(client, &QTcpSocket::disconnected, broker, [broker] { broker->disconnectFromHost(); });
                connect(broker, &QTcpSocket::disconnected, client, [client] {
                    client->disconnectFromHost();
                    client->deleteLater();
                });
                m_pairs.append(client);
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QString url() const { return QStringLiteral("mqtt://127.0.0.1:%1").arg(port()); }

    void withhold() { m_withholding = true; }

    void drop()
    {
        m_withholding = false;
        for (const QPointer<QTcpSocket> &client : std::as_const(m_pairs)) {
            if (!client)
                continue;
            for (QTcpSocket *broker : client->findChildren<QTcpSocket *>())
                broker->abort();
            client->abort();
        }
        m_pairs.clear();
    }

private:
    quint16 m_brokerPort;
    bool m_withholding = false;
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_pairs;
};
