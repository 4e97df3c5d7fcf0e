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
}

InstanceChannel::~InstanceChannel() = default;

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
    QLocalServer::removeServer(m_name);
    if (m_server.listen(m_name))
        return true;
    // A later start then cannot bring this one forward; it still tells the operator.
    qCWarning(lcUi) << "cannot listen for later starts on" << m_name << ":" << m_server.errorString();
    return false;
}

void InstanceChannel::serve(QLocalSocket *socket)
{
    socket->setParent(this);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A caller that never finishes its line is dropped.
    QTimer::singleShot(AnswerTimeoutMs, socket, [socket] { socket->abort(); socket->deleteLater(); });
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > MaxLineBytes)
                socket->abort();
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
