#include "support/FakeTransferHost.h"

#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

class HostWorker : public QObject
{
    Q_OBJECT
public:
    HostWorker(const HostScript &script, HostRecord &record) : m_script(script), m_record(record) {}

    quint16 listen(const QHostAddress &address, quint16 port)
    {
        auto *server = new QTcpServer(this);
        connect(server, &QTcpServer::newConnection, this, [this, server] { accept(*server); });
        return server->listen(address, port) ? server->serverPort() : 0;
    }

private:
    void accept(QTcpServer &server)
    {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            ++m_record.connections;
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                ++m_record.closed;
                socket->deleteLater();
            });
            if (m_script.closeOnAccept) {
                socket->disconnectFromHost();
                continue;
            }
            auto line = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, line] {
                const QByteArray bytes = socket->readAll();
                m_record.appendRequest(bytes);
                const bool complete = line->contains("\r\n");
                *line += bytes;
                if (!complete && line->contains("\r\n"))
                    QTimer::singleShot(m_script.delayMs, socket, [this, socket] { reply(*socket); });
            });
        }
    }

    void reply(QTcpSocket &socket, qsizetype from = 0)
    {
        if (m_script.byteIntervalMs > 0 && from < m_script.reply.size()) {
            socket.write(m_script.reply.mid(from, 1));
            QTimer::singleShot(m_script.byteIntervalMs, &socket, [this, &socket, from] { reply(socket, from + 1); });
            return;
        }
        socket.write(m_script.reply.mid(from));
        if (m_script.closeAfterReply)
            socket.disconnectFromHost();
    }

    const HostScript m_script;
    HostRecord &m_record;
};

void HostRecord::appendRequest(const QByteArray &bytes)
{
    const QMutexLocker lock(&m_mutex);
    m_request += bytes;
}

QByteArray HostRecord::request() const
{
    const QMutexLocker lock(&m_mutex);
    return m_request;
}

FakeTransferHost::FakeTransferHost(const HostScript &script)
    : m_worker(new HostWorker(script, m_record))
{
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

FakeTransferHost::~FakeTransferHost()
{
    m_thread.quit();
    m_thread.wait();
}

quint16 FakeTransferHost::listen(const QHostAddress &address, quint16 port)
{
    quint16 bound = 0;
    QMetaObject::invokeMethod(
        m_worker, [&] { bound = m_worker->listen(address, port); }, Qt::BlockingQueuedConnection);
    return bound;
}

#include "FakeTransferHost.moc"
