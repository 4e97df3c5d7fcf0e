#include "web/PageConnection.h"

#include "core/LogCategories.h"

#include <QIODevice>
#include <QTcpSocket>

#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <algorithm>
#include <limits>

#include <sys/resource.h>
#include <sys/socket.h>

namespace http = boost::beast::http;

namespace {

// After a refusal the rest of what the client sends is read and dropped
// for a moment, so that closing does not reset the answer away; never more.
constexpr int LingerMs = 1000;
constexpr qint64 LingerBytes = 1024 * 1024;
// A file goes out a piece at a time, the next once the socket took the
// last: a client that stops reading holds one piece here, never its file,
// and each turn of the event loop reads at most a piece for each download.
constexpr qint64 FilePieceBytes = 64 * 1024;

QByteArray bytes(boost::beast::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 426: return "Upgrade Required";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: break;
    }
    return "Error";
}

} // namespace

int PageLimits::connectionsForFileLimit()
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY)
        return MostConnections;
    const qint64 spare = qint64(files.rlim_cur) - ReservedFiles;
    return int(qBound<qint64>(8, spare, qint64(MostConnections)));
}

PageConnection::PageConnection(QTcpSocket *socket, const PageLimits &limits, Handler handler, Upgrade upgrade)
    : QObject(socket), m_socket(socket), m_limits(limits), m_handler(std::move(handler)), m_upgrade(std::move(upgrade))
{
    // Qt reads no more from the kernel than one head and a byte: whatever
    // else a client sends waits there, bounded by the socket's own buffer.
    m_socket->setReadBufferSize(m_limits.maxHead + 1);
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        qCDebug(lcWeb) << "overlay pages: closing a connection that was too slow or idle";
        finish();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &PageConnection::readHead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &PageConnection::written);
    connect(m_socket, &QTcpSocket::disconnected, this, &PageConnection::finish);
    m_deadline.start(m_limits.idleMs);
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &PageConnection::readHead, Qt::QueuedConnection);
}

void PageConnection::readHead()
{
    if (m_closing) {
        const qint64 available = m_socket->bytesAvailable();
        m_discarded += m_socket->skip(available);
        if (m_discarded > LingerBytes)
            finish();
        return;
    }
    // One answer at a time: the next request waits until this one is taken.
    if (m_socket->bytesToWrite() > 0 || m_file)
        return;
    const QByteArray seen = m_socket->peek(m_limits.maxHead + 1);
    if (seen.isEmpty())
        return;
    if (!m_inHead) {
        m_inHead = true;
        m_deadline.start(m_limits.headMs);
    }
    const qsizetype end = seen.indexOf("\r\n\r\n");
    if (end < 0) {
        if (seen.size() > m_limits.maxHead)
            refuse(431);
        return;
    }
    const qsizetype headLength = end + 4;
    if (headLength > m_limits.maxHead) {
        refuse(431);
        return;
    }

    // A body of buffers keeps nothing of its own: no body is ever read into it.
    http::request_parser<http::buffer_body> parser;
    parser.header_limit(std::uint32_t(m_limits.maxHead));
    // Any length passes the parser: no body is read, whatever it claims.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    boost::beast::error_code error;
    parser.put(boost::asio::buffer(seen.constData(), std::size_t(headLength)), error);
    if (error || !parser.is_header_done()) {
        refuse(error == http::error::header_limit ? 431 : 400);
        return;
    }
    const auto &head = parser.get();
    PageRequest request;
    request.method = bytes(head.method_string());
    const QByteArray target = bytes(head.target());
    const qsizetype question = target.indexOf('?');
    request.path = question < 0 ? target : target.left(question);
    if (question >= 0)
        request.query = QUrlQuery(QString::fromUtf8(target.mid(question + 1)));
    request.host = bytes(head[http::field::host]);
    request.origin = bytes(head[http::field::origin]);
    request.cookie = bytes(head[http::field::cookie]);
    request.contentType = bytes(head[http::field::content_type]);
    request.tokenHeader = bytes(head["X-Quorvane-Token"]);
    request.userAgent = bytes(head[http::field::user_agent]);
    request.peer = m_socket->peerAddress();
    request.upgrade = boost::beast::websocket::is_upgrade(head);

    // Only control takes a body, a small one; anything else is refused unread.
    if (request.method != "GET" && request.method != "POST") {
        refuse(405);
        return;
    }
    const quint64 bodyLength = parser.content_length().value_or(0);
    if (parser.chunked()) {
        refuse(request.method == "POST" ? 411 : 413);
        return;
    }
    if (bodyLength > 0 && (request.method != "POST" || bodyLength > quint64(m_limits.maxBody)
                           || headLength + qsizetype(bodyLength) > m_limits.maxHead + 1)) {
        refuse(413);
        return;
    }
    const qsizetype requestLength = headLength + qsizetype(bodyLength);
    // Qt buffers a head and a byte: a body that fits beside its head is all there in time.
    if (seen.size() < requestLength)
        return;
    request.body = seen.mid(headLength, qsizetype(bodyLength));
    if (request.upgrade) {
        // The handshake stays in the socket for the WebSocket server.
        m_deadline.stop();
        m_socket->disconnect(this);
        if (const int refused = m_upgrade(request, m_socket)) {
            connect(m_socket, &QTcpSocket::readyRead, this, &PageConnection::readHead);
            connect(m_socket, &QTcpSocket::bytesWritten, this, &PageConnection::written);
            connect(m_socket, &QTcpSocket::disconnected, this, &PageConnection::finish);
            refuse(refused);
            return;
        }
        m_socket = nullptr;
        deleteLater();
        return;
    }

    m_socket->skip(requestLength);
    m_inHead = false;
    PageResponse response = m_handler(request);
    response.close = response.close || !head.keep_alive();
    answer(response);
    if (response.status < 400)
        emit served();
}

void PageConnection::answer(const PageResponse &response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    if (!response.type.isEmpty())
        out += "Content-Type: " + response.type + "\r\n";
    Q_ASSERT(!response.file || response.body.isEmpty());
    // A 204 has no body, and says no length.
    if (response.status != 204)
        out += "Content-Length: " + QByteArray::number(response.file ? response.fileSize : response.body.size()) + "\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += response.close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    out += response.body;
    if (response.close) {
        m_closing = true;
        m_discarded = 0;
    }
    m_socket->write(out);
    m_file = response.file;
    m_fileLeft = response.fileSize;
    sendMore();
    // Until it is taken the client has idleMs, then the next head.
    m_deadline.start(m_limits.idleMs);
}

void PageConnection::sendMore()
{
    while (m_socket && m_file && m_socket->bytesToWrite() < FilePieceBytes) {
        const QByteArray piece = m_file->read(std::min(m_fileLeft, FilePieceBytes));
        if (piece.isEmpty()) {
            // Cut short on disk while it was sent: the length told is a lie now.
            qCWarning(lcWeb) << "overlay pages: a file ended before its length, closing its connection:"
                             << m_file->errorString();
            m_file.reset();
            finish();
            return;
        }
        m_socket->write(piece);
        m_fileLeft -= piece.size();
        if (m_fileLeft == 0)
            m_file.reset();
    }
}

void PageConnection::refuse(int status)
{
    PageResponse response;
    response.status = status;
    response.close = true;
    answer(response);
}

void PageConnection::written()
{
    sendMore();
    if (!m_socket || m_socket->bytesToWrite() > 0 || m_file) {
        m_deadline.start(m_limits.idleMs);
        return;
    }
    if (m_closing) {
        lingerThenClose();
        return;
    }
    m_deadline.start(m_limits.idleMs);
    if (m_socket->bytesAvailable() > 0)
        readHead();
}

void PageConnection::lingerThenClose()
{
    // Our side is done; the client's unread bytes are dropped as they come
    // so that the close does not turn into a reset before it read the answer.
    ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    m_deadline.start(LingerMs);
    readHead();
}

void PageConnection::finish()
{
    if (!m_socket)
        return;
    m_deadline.stop();
    QTcpSocket *socket = std::exchange(m_socket, nullptr);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater(); // and this connection with it
}
