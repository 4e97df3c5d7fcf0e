#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTimer>
#include <QUrlQuery>

#include <functional>
#include <memory>

class QIODevice;
class QTcpSocket;

// What the overlay server takes from a connection before it holds any of it.
struct PageLimits
{
    qsizetype maxHead = 16 * 1024;   // request line and headers
    int headMs = 5000;               // from a head's first byte to its end
    int idleMs = 30000;              // nothing asked, or an answer not taken
    int maxConnections = 0;          // 0: worked out from the file limit
    int maxPerAddress = 0;           // off loopback; 0: half of maxConnections
    qint64 maxBacklog = 1024 * 1024; // a WebSocket's unsent bytes
    int handshakeMs = 10000;         // from an upgrade request to an open WebSocket
    qsizetype maxBody = 1024;        // a POST's, read with its head; a GET has none

    // The descriptors left to the rest of the program (the link's
    // transfers, the store, the display) whatever the web clients do.
    static constexpr int ReservedFiles = 256;
    static constexpr int MostConnections = 600;
    // MostConnections, or fewer where the file limit would leave the rest
    // of the program less than ReservedFiles.
    static int connectionsForFileLimit();
};

// One request head as the server needs it.
struct PageRequest
{
    QByteArray method;
    QByteArray path;
    QUrlQuery query;
    QByteArray host;
    QByteArray origin;
    QByteArray cookie;
    QByteArray contentType;
    QByteArray tokenHeader; // X-Quorvane-Token
    QByteArray userAgent;
    QByteArray body;        // a POST's, at most PageLimits::maxBody
    QHostAddress peer;
    bool upgrade = false; // a WebSocket handshake
};

struct PageResponse
{
    int status = 200;
    QByteArray type;
    QByteArray body;
    // In place of `body`: `fileSize` bytes of an open file, sent a piece at
    // a time as the client takes them.
    std::shared_ptr<QIODevice> file;
    qint64 fileSize = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool close = false;
};

// One HTTP connection: each request head is looked at in the socket's own
// buffer, at most PageLimits::maxHead of it, and parsed only once whole. GET
// and POST only; a GET with a body, and a POST whose body is chunked or past
// PageLimits::maxBody, are answered and closed without the body being read.
// A WebSocket handshake leaves with its bytes unread, for the WebSocket
// server to read.
class PageConnection : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<PageResponse(const PageRequest &)>;
    // 0 when the socket was handed on; else the status it is refused with
    // before it is closed.
    using Upgrade = std::function<int(const PageRequest &, QTcpSocket *)>;

    PageConnection(QTcpSocket *socket, const PageLimits &limits, Handler handler, Upgrade upgrade);

signals:
    // A request was answered and not refused: a real client.
    void served();

private:
    void readHead();
    void written();
    void sendMore();
    void answer(const PageResponse &response);
    void refuse(int status);
    void lingerThenClose();
    void finish();

    QTcpSocket *m_socket;
    PageLimits m_limits;
    Handler m_handler;
    Upgrade m_upgrade;
    QTimer m_deadline;
    bool m_inHead = false;
    bool m_closing = false;
    qint64 m_discarded = 0;
    std::shared_ptr<QIODevice> m_file; // what is left of an answer's file
    qint64 m_fileLeft = 0;
};
