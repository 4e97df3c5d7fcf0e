#include "UpdateFileServer.h"

#include "PeerPolicy.h"
#include "StatusOutput.h"
#include "TransferSession.h"

#include <QTcpSocket>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

UpdateFileServer::UpdateFileServer(const PeerPolicy &policy, ContentSource content, QObject *parent)
    : QObject(parent), m_policy(policy), m_content(std::move(content))
{
    connect(&m_server, &QTcpServer::newConnection, this, &UpdateFileServer::acceptConnections);
}

void UpdateFileServer::start(const QHostAddress &address, quint16 port)
{
    m_address = address;
    m_port = port;
    if (m_fault.kind() != FaultMode::Kind::Refuse)
        listen();
}

void UpdateFileServer::setFault(const FaultMode &fault)
{
    m_fault = fault;
    if (m_port == 0)
        return; // not started yet
    if (fault.kind() == FaultMode::Kind::Refuse)
        m_server.close();
    else if (!m_server.isListening())
        listen();
}

void UpdateFileServer::listen()
{
    if (!m_server.listen(m_address, m_port))
        throw std::runtime_error(u"cannot listen on TCP %1:%2: %3"_s.arg(m_address.toString())
                                     .arg(m_port)
                                     .arg(m_server.errorString())
                                     .toStdString());
}

void UpdateFileServer::acceptConnections()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (!m_policy.allows(socket->peerAddress())) {
            StatusOutput::note(u"connection from %1 dropped: not this machine, the target or an allowed subnet"_s
                                   .arg(socket->peerAddress().toString()));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *session = new TransferSession(socket, m_content, [this] { return m_fault; }, this);
        connect(session, &TransferSession::served, this, &UpdateFileServer::served);
        connect(session, &TransferSession::rejected, this, &UpdateFileServer::rejected);
    }
}
