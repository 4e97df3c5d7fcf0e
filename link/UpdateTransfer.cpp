#include "link/UpdateTransfer.h"

#include "core/AppError.h"
#include "core/LogCategories.h"
#include "core/SafeFileWrite.h"
#include "link/MessageText.h"

#include <QFile>
#include <QNetworkProxy>
#include <QtEndian>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QByteArrayView Request = "XFER|Update.txt\r\n";

// The networking layer's own words, so the operator reads the same text
// whichever wait ran out.
const QString ConnectTimedOutText = u"Socket operation timed out"_s;
const QString ReplyTimedOutText = u"Network operation timed out"_s;
const QString ClosedText = u"The remote host closed the connection"_s;

} // namespace

UpdateTransfer::UpdateTransfer(Import import, QObject *parent)
    : QObject(parent), m_import(std::move(import))
{
    // The hosts are on the LAN; a proxy has no say here.
    m_socket.setProxy(QNetworkProxy::NoProxy);
    for (QTimer *timer : {&m_connectTimer, &m_replyTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    m_connectTimer.setInterval(ConnectTimeoutMs);
    m_replyTimer.setInterval(ReplyTimeoutMs);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        if (m_stage == Stage::LookingUp || m_stage == Stage::Connecting)
            fail(ConnectTimedOutText);
    });
    connect(&m_replyTimer, &QTimer::timeout, this, [this] {
        consume(); // what has arrived still counts
        if (m_stage == Stage::ReadingLength || m_stage == Stage::ReadingContent)
            fail(ReplyTimedOutText);
    });
    connect(&m_socket, &QTcpSocket::connected, this, &UpdateTransfer::connected);
    connect(&m_socket, &QTcpSocket::readyRead, this, &UpdateTransfer::consume);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &UpdateTransfer::socketFailed);
    connect(&m_socket, &QTcpSocket::disconnected, this, &UpdateTransfer::hostClosed);
}

UpdateTransfer::~UpdateTransfer()
{
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    // No signal of a socket being torn down may reach a half-destroyed object.
    m_socket.disconnect(this);
}

void UpdateTransfer::fetch(const QString &messageText, const QString &updateFile)
{
    if (isRunning()) {
        qCWarning(lcLink) << "a transfer is already running; not fetched:" << messageText;
        return;
    }
    setBusy(true);
    m_error = nullptr;
    m_updateFile = updateFile;
    m_content.clear();
    m_length = 0;
    const QString host = MessageText::splitFields(messageText).value(4);
    m_host = host;
    m_clock.start();
    QFile::remove(updateFile); // a failed delete shows at the write

    m_connectTimer.start();
    // A dotted IPv4 address is taken as it stands; anything else is looked
    // up by name and its first IPv4 address taken.
    QHostAddress address;
    if (address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol) {
        connectTo(address);
        return;
    }
    m_stage = Stage::LookingUp;
    qCDebug(lcLink) << "looking up" << host;
    m_lookupId = QHostInfo::lookupHost(host, this, &UpdateTransfer::hostFound);
}

void UpdateTransfer::deliver(const QByteArray &content, const QString &host, const QString &updateFile)
{
    if (isRunning()) {
        qCWarning(lcLink).noquote() << "a transfer is already running; not imported:" << content.size() << "bytes from" << host;
        return;
    }
    setBusy(true);
    m_error = nullptr;
    m_updateFile = updateFile;
    m_host = host;
    m_clock.start();
    if (content.size() > MaxReplyBytes) {
        fail(tooLongText());
        return;
    }
    m_content = content;
    complete();
}

QString UpdateTransfer::tooLongText()
{
    return u"The host's reply is longer than %1 bytes"_s.arg(MaxReplyBytes);
}

void UpdateTransfer::hostFound(const QHostInfo &info)
{
    if (m_stage != Stage::LookingUp || info.lookupId() != m_lookupId)
        return;
    m_lookupId = -1;
    if (info.error() != QHostInfo::NoError) {
        fail(info.errorString());
        return;
    }
    const QList<QHostAddress> addresses = info.addresses();
    const auto found = std::find_if(addresses.cbegin(), addresses.cend(), [](const QHostAddress &address) {
        return address.protocol() == QAbstractSocket::IPv4Protocol;
    });
    if (found == addresses.cend()) {
        fail(u"Host not found"_s);
        return;
    }
    connectTo(*found);
}

// May end the transfer before it returns, when the system refuses at once.
void UpdateTransfer::connectTo(const QHostAddress &address)
{
    m_stage = Stage::Connecting;
    qCDebug(lcLink) << "connecting to" << address << m_port;
    m_socket.abort();
    m_socket.connectToHost(address, m_port);
}

void UpdateTransfer::connected()
{
    if (m_stage != Stage::Connecting)
        return;
    m_connectTimer.stop();
    m_replyTimer.start();
    m_stage = Stage::ReadingLength;
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (m_socket.write(Request.data(), Request.size()) != Request.size())
        fail(m_socket.errorString());
}

void UpdateTransfer::socketFailed(QAbstractSocket::SocketError error)
{
    if (!isRunning())
        return;
    if (error == QAbstractSocket::RemoteHostClosedError && m_stage != Stage::Connecting) {
        hostClosed();
        return;
    }
    fail(m_socket.errorString());
}

void UpdateTransfer::consume()
{
    if (m_stage == Stage::ReadingLength) {
        if (m_socket.bytesAvailable() < 4)
            return;
        char bytes[4];
        m_socket.read(bytes, sizeof bytes);
        m_length = qFromBigEndian<qint32>(bytes);
        // A negative length means everything up to the close.
        if (m_length > MaxReplyBytes) {
            fail(tooLongText());
            return;
        }
        if (m_length > 0)
            m_content.reserve(m_length);
        m_stage = Stage::ReadingContent;
    }
    if (m_stage != Stage::ReadingContent)
        return;
    if (m_length >= 0) {
        appendAvailable(m_length);
        if (m_content.size() == m_length)
            complete();
        return;
    }
    // One byte over the limit is enough to tell.
    appendAvailable(MaxReplyBytes + 1);
    if (m_content.size() > MaxReplyBytes)
        fail(tooLongText());
}

void UpdateTransfer::appendAvailable(qint64 upTo)
{
    const qint64 wanted = std::min(m_socket.bytesAvailable(), upTo - m_content.size());
    if (wanted > 0)
        m_content += m_socket.read(wanted);
}

void UpdateTransfer::hostClosed()
{
    if (m_stage != Stage::ReadingLength && m_stage != Stage::ReadingContent)
        return;
    consume(); // the last bytes may have come with the close
    if (m_stage == Stage::ReadingContent && m_length < 0)
        complete();
    else if (isRunning())
        fail(ClosedText);
}

void UpdateTransfer::complete()
{
    m_connectTimer.stop();
    m_replyTimer.stop();
    m_stage = Stage::Idle;
    m_socket.abort(); // whatever the host sent after the content goes unread
    try {
        // In one piece, so a write that fails half-way leaves nothing behind;
        // a link planted at the name is replaced, never followed. Not synced:
        // the next update replaces it within seconds, and a sync would cost
        // the overlays milliseconds.
        if (const auto problem = SafeFileWrite::replace(
                m_updateFile, m_content,
                {.access = SafeFileWrite::Access::OwnerOnly, .sync = false, .link = SafeFileWrite::Link::Replace}))
            throw AppError(*problem);
        qCDebug(lcLink).nospace().noquote() << "fetched " << m_content.size() << " bytes from " << m_host << " in "
                                  << m_clock.nsecsElapsed() / 1000 << " us";
        m_import(std::exchange(m_content, {}));
    } catch (...) {
        finish(std::current_exception(), TransferOutcome::NotImported);
        return;
    }
    finish(nullptr, TransferOutcome::Delivered);
}

void UpdateTransfer::giveWay()
{
    if (!isRunning())
        return;
    qCDebug(lcLink).nospace().noquote() << "transfer from " << m_host << " gave way after " << m_clock.elapsed() << " ms";
    finish(nullptr, TransferOutcome::GaveWay);
}

void UpdateTransfer::fail(const QString &text)
{
    qCDebug(lcLink).nospace().noquote() << "transfer from " << m_host << " failed after " << m_clock.elapsed() << " ms: " << text;
    finish(std::make_exception_ptr(AppError(text)), TransferOutcome::HostFailed);
}

void UpdateTransfer::finish(std::exception_ptr error, TransferOutcome outcome)
{
    m_connectTimer.stop();
    m_replyTimer.stop();
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    m_stage = Stage::Idle;
    m_socket.abort();
    m_content = QByteArray();
    m_error = std::move(error);
    m_outcome = outcome;
    setBusy(false);
    emit finished();
}

void UpdateTransfer::setBusy(bool busy)
{
    if (busy == m_transferBusy)
        return;
    m_transferBusy = busy;
    emit busyChanged(busy);
}
