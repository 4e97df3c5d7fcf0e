#pragma once

#include "FaultMode.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

class PeerPolicy;

// Serves the current update file on the transfer port, one request a
// connection, misbehaving as the fault mode says.
class UpdateFileServer : public QObject
{
    Q_OBJECT
public:
    using ContentSource = std::function<QByteArray()>;

    UpdateFileServer(const PeerPolicy &policy, ContentSource content, QObject *parent = nullptr);

    // Throws std::runtime_error when the port cannot be bound.
    void start(const QHostAddress &address, quint16 port);
    // "refuse" closes the listening socket; "drop-connect" puts one in its
    // place whose accept queue is full; any other mode opens it again.
    void setFault(const FaultMode &fault);
    const FaultMode &fault() const { return m_fault; }

signals:
    void served(qint64 contentBytes);
    void rejected(const QString &requestLine);

private slots:
    void acceptConnections();

private:
    void listen();
    void fillBacklog();
    void releaseBacklog();

    QTcpServer m_server;
    // Never accepts; its queue is held full by connections of our own.
    QTcpServer *m_backlog = nullptr;
    const PeerPolicy &m_policy;
    ContentSource m_content;
    FaultMode m_fault;
    QHostAddress m_address;
    quint16 m_port = 0;
};
