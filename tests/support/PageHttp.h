#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPair>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>

// One HTTP request to the overlay pages' server over a plain socket, so
// every header is seen as sent (a Host among `headers` stands for ours). The server runs on this thread: the event
// loop turns while the answer comes.
namespace PageHttp {

struct Reply
{
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

inline Reply send(quint16 port, const QByteArray &method, const QByteArray &path, const Headers &headers = {},
                  const QByteArray &body = {}, const QByteArray &host = {})
{
    QTcpSocket socket;
    QByteArray raw;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { raw += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000))
        return {};
    const bool ownHost = std::any_of(headers.cbegin(), headers.cend(), [](const auto &header) { return header.first == "Host"; });
    const QByteArray hostHeader = host.isEmpty() ? "127.0.0.1:" + QByteArray::number(port) : host;
    QByteArray head = method + ' ' + path + " HTTP/1.1\r\n"
                      + (ownHost ? QByteArray() : "Host: " + hostHeader + "\r\n") + "Connection: close\r\n";
    for (const auto &[name, value] : headers)
        head += name + ": " + value + "\r\n";
    if (!body.isEmpty())
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    socket.write(head + "\r\n" + body);
    // Whole once the headers and Content-Length bytes are in.
    qsizetype length = -1;
    const auto whole = [&raw, &length] {
        if (length < 0) {
            const qsizetype end = raw.indexOf("\r\n\r\n");
            if (end < 0)
                return false;
            const QByteArray lower = raw.left(end).toLower() + "\r";
            const qsizetype at = lower.indexOf("content-length:");
            length = end + 4 + (at < 0 ? 0 : lower.mid(at + 15, lower.indexOf('\r', at) - at - 15).trimmed().toLongLong());
        }
        return raw.size() >= length;
    };
    if (!QTest::qWaitFor(whole, 5000))
        return {};
    Reply reply;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = raw.left(end).split('\n');
    reply.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        reply.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    reply.body = raw.mid(end + 4);
    return reply;
}

inline Reply get(quint16 port, const QByteArray &path, const QByteArray &host = {})
{
    return send(port, "GET", path, {}, {}, host);
}

} // namespace PageHttp
