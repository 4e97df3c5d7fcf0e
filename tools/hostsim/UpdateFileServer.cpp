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
    if (m_fault.kind() == FaultMode::Kind::DropConnect)
        fillBacklog();
    else if (m_fault.kind() != FaultMode::Kind::Refuse)
        listen();
}

void UpdateFileServer::setFault(const FaultMode &fault)
{
    m_fault = fault;
    if (m_port == 0)
        return; // not started yet
    if (fault.kind() == FaultMode::Kind::Refuse || fault.kind() == FaultMode::Kind::DropConnect)
        m_server.close();
    else
        releaseBacklog();
    if (fault.kind() == FaultMode::Kind::DropConnect)
        fillBacklog();
    else if (fault.kind() != FaultMode::Kind::Refuse && !m_server.isListening())
        listen();
}

void UpdateFileServer::fillBacklog()
{
    if (m_backlog)
        return;
    m_backlog = new QTcpServer(this);
    // The system keeps one connection waiting beyond a backlog of 0; every
    // later connect is dropped unanswered while that one is not accepted.
    m_backlog->setListenBacklogSize(0);
    if (!m_backlog->listen(m_address, m_port))
        throw std::runtime_error(u"cannot listen on TCP %1:%2: %3"_s.arg(m_address.toString())
                                     .arg(m_port)
                                     .arg(m_backlog->errorString())
                                     .toStdString());
    m_backlog->pauseAccepting();
    const QHostAddress own = m_address == QHostAddress::AnyIPv4 || m_address == QHostAddress::Any
                                 ? QHostAddress(QHostAddress::LocalHost)
                                 : m_address;
    for (int i = 0; i < 2; ++i) {
        auto *filler = new QTcpSocket(m_backlog);
        filler->connectToHost(own, m_port);
    }
}

void UpdateFileServer::releaseBacklog()
{
    delete m_backlog;
    m_backlog = nullptr;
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
