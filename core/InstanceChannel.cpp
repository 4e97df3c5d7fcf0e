#include "core/InstanceChannel.h"

#include "core/LogCategories.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QTimer>

namespace {
const QByteArray ShowRequest = "show";
const QByteArray ShownAnswer = "shown";
// A request is one short line; anything longer is not from us.
constexpr qint64 MaxLineBytes = 64;
} // namespace

InstanceChannel::InstanceChannel(const QString &dataDir, QObject *parent)
    : QObject(parent), m_name(serverName(dataDir))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    });
    // A failed accept (no file descriptor left) closes the server and removes
    // its socket without a signal; only a look tells.
    m_listenCheck.setInterval(ListenCheckMs);
    connect(&m_listenCheck, &QTimer::timeout, this, &InstanceChannel::checkListening);
}

InstanceChannel::~InstanceChannel()
{
    // The callers go with the channel and must not tell it so.
    for (QLocalSocket *socket : std::as_const(m_callers))
        socket->disconnect(this);
}

QString InstanceChannel::serverName(const QString &dataDir)
{
    QString folder = QDir(dataDir).canonicalPath();
    if (folder.isEmpty())
        folder = QDir(dataDir).absolutePath();
    const QByteArray hash = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("quorvane-") + QString::fromLatin1(hash);
}

bool InstanceChannel::listen()
{
    m_listenCheck.start();
    if (listenAgain())
        return true;
    // A later start then cannot bring this one forward; it still tells the operator.
    qCWarning(lcUi) << "cannot listen for later starts on" << m_name << ":" << m_server.errorString();
    m_listenFailureLogged = true;
    return false;
}

bool InstanceChannel::listenAgain()
{
    m_server.close();
    QLocalServer::removeServer(m_name);
    return m_server.listen(m_name);
}

void InstanceChannel::checkListening()
{
    if (m_server.isListening())
        return;
    const QString reason = m_server.errorString();
    if (listenAgain()) {
        qCWarning(lcUi) << "the line for later starts had closed (" << reason << "); listening again on" << m_name;
        m_listenFailureLogged = false;
    } else if (!m_listenFailureLogged) {
        // Tried again at every check, told once.
        qCWarning(lcUi) << "the line for later starts is closed and cannot listen again on" << m_name << ":"
                        << m_server.errorString();
        m_listenFailureLogged = true;
    }
}

void InstanceChannel::serve(QLocalSocket *socket)
{
    socket->setParent(this);
    if (m_callers.size() >= MaxCallers) {
        if (!m_floodLogged)
            qCWarning(lcUi) << "more than" << MaxCallers << "callers on the line for later starts; the oldest are dropped";
        m_floodLogged = true;
        drop(m_callers.first());
    }
    m_callers.append(socket);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
    // A caller that never finishes its line is dropped.
    QTimer::singleShot(CallerTimeoutMs, socket, [this, socket] { drop(socket); });
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > MaxLineBytes)
                drop(socket);
            return;
        }
        const QByteArray line = socket->readLine(MaxLineBytes).trimmed();
        if (line == ShowRequest) {
            emit showRequested();
            socket->write(ShownAnswer + '\n');
        } else {
            qCWarning(lcUi) << "a later start sent an unknown request" << line.left(16);
        }
        socket->disconnectFromServer();
    });
}

void InstanceChannel::drop(QLocalSocket *socket)
{
    if (!m_callers.removeOne(socket))
        return;
    if (m_callers.isEmpty())
        m_floodLogged = false;
    socket->disconnect(this);
    socket->disconnect(socket);
    socket->abort();
    socket->deleteLater();
}

void InstanceChannel::askToShow()
{
    if (m_client)
        return;
    m_client = new QLocalSocket(this);
    m_answerTimer = new QTimer(this);
    m_answerTimer->setSingleShot(true);
    connect(m_answerTimer, &QTimer::timeout, this, [this] {
        qCWarning(lcUi) << "the running program did not answer within" << AnswerTimeoutMs << "ms";
        finishAsking(false);
    });
    connect(m_client, &QLocalSocket::connected, this, [this] { m_client->write(ShowRequest + '\n'); });
    connect(m_client, &QLocalSocket::readyRead, this, [this] {
        if (m_client->canReadLine())
            finishAsking(m_client->readLine(MaxLineBytes).trimmed() == ShownAnswer);
    });
    connect(m_client, &QLocalSocket::errorOccurred, this, [this] {
        if (m_client->error() == QLocalSocket::PeerClosedError && m_client->canReadLine())
            return; // the answer is still to be read
        qCWarning(lcUi) << "cannot reach the running program:" << m_client->errorString();
        finishAsking(false);
    });
    m_answerTimer->start(AnswerTimeoutMs);
    m_client->connectToServer(m_name);
}

void InstanceChannel::finishAsking(bool shown)
{
    if (!m_answerTimer || !m_answerTimer->isActive())
        return; // answered once already
    m_answerTimer->stop();
    if (m_client) {
        m_client->disconnect(this);
        m_client->abort();
        m_client->deleteLater();
    }
    // Never from inside askToShow: a refused connection fails at once.
    QMetaObject::invokeMethod(this, [this, shown] { emit answered(shown); }, Qt::QueuedConnection);
}
