#include "web/PageListener.h"

#include "core/LogCategories.h"

#include <QTcpSocket>

PageListener::PageListener(int maxConnections, int maxPerAddress, QObject *parent)
    : QTcpServer(parent), m_slots(maxConnections, maxPerAddress)
{
    // 200 browser sources that come back at once after a restart wait in
    // the kernel, not for its second try.
    setListenBacklogSize(Backlog);
    // Qt accepts until its pending connections reach this, then waits for
    // them to be taken: handOn() takes them on the next turn.
    setMaxPendingConnections(AcceptsPerTurn);
}

PageListener::~PageListener()
{
    // The connections not yet taken go while their places can still be given back.
    close();
}

void PageListener::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        qCWarning(lcWeb) << "overlay pages: an accepted connection could not be used:" << socket->errorString();
        delete socket;
        return;
    }
    const ConnectionSlots::Admission admission = m_slots.admit(socket, socket->peerAddress());
    if (!admission.admitted) {
        // Nothing of it read; told why in what the kernel takes at once.
        static constexpr char Busy[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        socket->write(Busy, sizeof Busy - 1);
        socket->flush();
        socket->abort();
        delete socket;
        if (!std::exchange(m_warned, true))
            qCWarning(lcWeb) << "overlay pages: connection cap of" << m_slots.most() << "reached by pages; refusing more";
        return;
    }
    if (auto *displaced = static_cast<QTcpSocket *>(admission.displaced)) {
        qCDebug(lcWeb) << "overlay pages: at the cap, closing the oldest connection without a request from"
                       << displaced->peerAddress().toString();
        displaced->abort();
        displaced->deleteLater();
    }
    m_warned = false;
    connect(socket, &QObject::destroyed, this, [this, socket] { m_slots.release(socket); });
    addPendingConnection(socket);
    if (!std::exchange(m_handing, true))
        QMetaObject::invokeMethod(this, &PageListener::handOn, Qt::QueuedConnection);
}

void PageListener::handOn()
{
    m_handing = false;
    while (QTcpSocket *socket = nextPendingConnection()) {
        // Put out for a newer one before its turn came.
        if (socket->state() != QAbstractSocket::ConnectedState) {
            socket->deleteLater();
            continue;
        }
        emit accepted(socket);
    }
}
