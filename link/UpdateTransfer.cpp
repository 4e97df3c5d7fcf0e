#include "link/UpdateTransfer.h"

#include "core/AppError.h"
#include "link/MessageText.h"

#include <QFile>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QtEndian>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QByteArrayView Request = "XFER|Update.txt\r\n";

// The networking layer's words for a read that waited in vain, used as well
// when the whole reply's time ran out between reads.
const QString TimedOutText = u"Network operation timed out"_s;

QString tooLongText()
{
    return u"The host's reply is longer than %1 bytes"_s.arg(UpdateTransfer::MaxReplyBytes);
}

// Sets the flag for the lifetime of one transfer, whichever way it ends.
class BusyScope
{
public:
    explicit BusyScope(bool &flag) : m_flag(flag) { m_flag = true; }
    ~BusyScope() { m_flag = false; }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    bool &m_flag;
};

int remainingMs(const QDeadlineTimer &deadline)
{
    return int(deadline.remainingTime());
}

// A dotted IPv4 address is taken as it stands; anything else is looked up by
// name and its first IPv4 address taken.
QHostAddress ipv4AddressOf(const QString &host)
{
    QHostAddress address;
    if (address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol)
        return address;
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError)
        throw AppError(info.errorString());
    for (const QHostAddress &found : info.addresses()) {
        if (found.protocol() == QAbstractSocket::IPv4Protocol)
            return found;
    }
    throw AppError(u"Host not found"_s);
}

// In one piece: written beside it, then renamed, so a write that fails
// half-way leaves no file behind. Not synced to disk: the next update replaces
// it within seconds, and a sync would cost the overlays milliseconds.
void writeFile(const QString &path, const QByteArray &content)
{
    const QString part = path + u".part"_s;
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString error = file.errorString();
        throw AppError(error);
    }
    const bool written = file.write(content) == content.size() && file.flush();
    const QString error = file.errorString();
    file.close();
    if (!written || !QFile::rename(part, path)) {
        QFile::remove(part);
        throw AppError(written ? u"Unable to rename %1"_s.arg(part) : error);
    }
}

} // namespace

UpdateTransfer::UpdateTransfer(bool &transferBusy, Import import)
    : m_transferBusy(transferBusy), m_import(std::move(import))
{
    // The hosts are on the LAN; a proxy has no say here.
    m_socket.setProxy(QNetworkProxy::NoProxy);
}

void UpdateTransfer::fetch(const QString &messageText, const QString &updateFile)
{
    const BusyScope busy(m_transferBusy);
    const QString host = MessageText::splitFields(messageText).value(4);
    QFile::remove(updateFile); // a failed delete shows at the write
    try {
        writeFile(updateFile, exchange(host));
    } catch (...) {
        m_socket.abort();
        throw;
    }
    m_socket.abort(); // whatever the host sent after the content goes unread
    m_import();
}

QByteArray UpdateTransfer::exchange(const QString &host)
{
    connectTo(host);
    const QDeadlineTimer deadline(ReplyTimeoutMs);
    if (m_socket.write(Request.data(), Request.size()) != Request.size())
        throw AppError(m_socket.errorString());
    while (m_socket.bytesToWrite() > 0) {
        if (deadline.hasExpired())
            throw AppError(TimedOutText);
        if (!m_socket.waitForBytesWritten(remainingMs(deadline)))
            throw AppError(m_socket.errorString());
    }
    return readContent(readLength(deadline), deadline);
}

void UpdateTransfer::connectTo(const QString &host)
{
    const QHostAddress address = ipv4AddressOf(host);
    m_socket.abort();
    m_socket.connectToHost(address, m_port);
    if (!m_socket.waitForConnected(ConnectTimeoutMs))
        throw AppError(m_socket.errorString());
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

qint32 UpdateTransfer::readLength(const QDeadlineTimer &deadline)
{
    while (m_socket.bytesAvailable() < 4) {
        if (!waitForData(deadline))
            throw AppError(m_socket.errorString());
    }
    char bytes[4];
    m_socket.read(bytes, sizeof bytes);
    return qFromBigEndian<qint32>(bytes);
}

// A negative length means everything up to the close.
QByteArray UpdateTransfer::readContent(qint32 length, const QDeadlineTimer &deadline)
{
    if (length > MaxReplyBytes)
        throw AppError(tooLongText());
    QByteArray content;
    if (length >= 0) {
        content.reserve(length);
        for (;;) {
            appendAvailable(content, length);
            if (content.size() == length)
                return content;
            if (!waitForData(deadline))
                throw AppError(m_socket.errorString());
        }
    }
    // One byte over the limit is enough to tell.
    for (bool open = true;; open = waitForData(deadline)) {
        appendAvailable(content, MaxReplyBytes + 1);
        if (content.size() > MaxReplyBytes)
            throw AppError(tooLongText());
        if (!open)
            return content;
    }
}

void UpdateTransfer::appendAvailable(QByteArray &content, qint64 upTo)
{
    const qint64 wanted = std::min(m_socket.bytesAvailable(), upTo - content.size());
    if (wanted > 0)
        content += m_socket.read(wanted);
}

// True when more may be read, false when the host has closed the connection.
// A wait that runs out, or any other socket error, raises.
bool UpdateTransfer::waitForData(const QDeadlineTimer &deadline)
{
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        return false;
    if (deadline.hasExpired())
        throw AppError(TimedOutText);
    if (m_socket.waitForReadyRead(remainingMs(deadline)))
        return true;
    if (m_socket.error() == QAbstractSocket::RemoteHostClosedError)
        return false;
    throw AppError(m_socket.errorString());
}
