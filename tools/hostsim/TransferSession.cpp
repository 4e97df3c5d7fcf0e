#include "TransferSession.h"

#include <QTimer>
#include <QtEndian>

using namespace Qt::Literals::StringLiterals;

namespace {
// A request line longer than this is no request of ours.
constexpr qsizetype MaxRequestBytes = 1024;
constexpr QByteArrayView ExtraBytes = "EXTRA|BYTES|AFTER|THE|ANNOUNCED|LENGTH|^\r\n";
} // namespace

TransferSession::TransferSession(QTcpSocket *socket, ReplySource content, FaultSource fault, QObject *parent)
    : QObject(parent), m_socket(socket), m_content(std::move(content)), m_fault(std::move(fault))
{
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this, &TransferSession::readRequest);
    connect(socket, &QTcpSocket::disconnected, this, &TransferSession::finish);
    connect(socket, &QTcpSocket::errorOccurred, this, &TransferSession::finish);
    // The request may already be waiting.
    QTimer::singleShot(0, this, &TransferSession::readRequest);
}

void TransferSession::readRequest()
{
    if (!m_socket)
        return;
    // Read whatever comes, also after the request, so that closing never
    // meets unread bytes (which would reset the line instead of closing it).
    const QByteArray incoming = m_socket->readAll();
    if (m_requested || m_finished)
        return;
    m_request += incoming;
    const qsizetype end = m_request.indexOf('\n');
    if (end < 0) {
        if (m_request.size() > MaxRequestBytes) {
            emit rejected(QString::fromUtf8(m_request.left(80)));
            m_requested = true;
            closeAfterSending();
        }
        return;
    }
    QByteArray line = m_request.left(end);
    if (line.endsWith('\r'))
        line.chop(1);
    m_requested = true;
    if (QByteArrayView(line) != Request) {
        emit rejected(QString::fromUtf8(line));
        closeAfterSending();
        return;
    }
    m_answering = true;
    m_mode = m_fault();
    if (m_mode.kind() == FaultMode::Kind::Delay)
        QTimer::singleShot(m_mode.number(), this, &TransferSession::reply);
    else
        reply();
}

void TransferSession::reply()
{
    if (!m_socket || m_finished)
        return;
    const QByteArray content = m_content();
    const auto length = static_cast<qint32>(content.size());
    switch (m_mode.kind()) {
    case FaultMode::Kind::None:
    case FaultMode::Kind::Refuse: // set after this connection was accepted
    case FaultMode::Kind::Delay:
    case FaultMode::Kind::BadRecord:
        send(lengthBytes(length));
        send(content, content.size());
        closeAfterSending();
        break;
    case FaultMode::Kind::DropConnect: // set after this connection was accepted
    case FaultMode::Kind::Silent:
        break; // until the client gives up
    case FaultMode::Kind::Drip:
        drip(lengthBytes(length) + content, 0);
        break;
    case FaultMode::Kind::CloseBeforeLength:
        send(QByteArrayView(lengthBytes(length)).first(m_mode.number()));
        closeAfterSending();
        break;
    case FaultMode::Kind::CloseMidContent:
        send(lengthBytes(length));
        send(QByteArrayView(content).first(content.size() / 2), content.size() / 2);
        closeAfterSending();
        break;
    case FaultMode::Kind::ZeroLength:
        send(lengthBytes(0));
        closeAfterSending();
        break;
    case FaultMode::Kind::NegativeLength:
        send(lengthBytes(-1));
        send(content, content.size());
        closeAfterSending();
        break;
    case FaultMode::Kind::ExtraBytes:
        send(lengthBytes(length));
        send(content, content.size());
        send(ExtraBytes, ExtraBytes.size());
        closeAfterSending();
        break;
    case FaultMode::Kind::HugeLength:
        send(lengthBytes(FaultMode::HugeLengthValue));
        send(content, content.size());
        break; // the client closes when it has waited long enough
    }
}

void TransferSession::drip(QByteArray reply, qsizetype from)
{
    if (!m_socket || m_finished)
        return;
    if (from >= reply.size()) {
        closeAfterSending();
        return;
    }
    send(QByteArrayView(reply).sliced(from, 1), from >= 4 ? 1 : 0);
    QTimer::singleShot(m_mode.number(), Qt::PreciseTimer, this,
                       [this, reply = std::move(reply), from] { drip(reply, from + 1); });
}

void TransferSession::send(QByteArrayView bytes, qint64 contentBytes)
{
    m_socket->write(bytes.data(), bytes.size());
    m_contentSent += contentBytes;
}

void TransferSession::closeAfterSending()
{
    // Closes once everything written has left.
    m_socket->disconnectFromHost();
}

void TransferSession::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_socket)
        m_socket->disconnect(this);
    if (m_answering)
        emit served(m_contentSent);
    deleteLater();
}

QByteArray TransferSession::lengthBytes(qint32 length)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(length, bytes.data());
    return bytes;
}
