#include "web/OverlayServer.h"

#include "core/CrashReporter.h"
#include "core/LogCategories.h"
#include "web/OverlayLayout.h"
#include "web/OverlayState.h"
#include "web/StateDocument.h"

#include <QFile>
#include <QNetworkInterface>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr quint64 MaxIncomingBytes = 1024;
// Small enough that a page that stops reading holds few old states in the
// kernel too; a page that reads takes a state in one go.
constexpr int WebSocketSendBuffer = 128 * 1024;
constexpr int HandshakeMs = 10000;
const QByteArray TokenCookie = "quorvane_token";

QByteArray readResource(const QString &file)
{
    QFile resource(OverlayLayout::ResourceFolder + file);
    return resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
}

PageResponse content(const QByteArray &type, const QByteArray &body)
{
    PageResponse response;
    response.type = type;
    response.body = body;
    return response;
}

PageResponse status(int code)
{
    PageResponse response;
    response.status = code;
    return response;
}

// Takes as long whatever the first difference.
bool sameSecret(const QByteArray &given, const QByteArray &token)
{
    if (given.size() != token.size() || token.isEmpty())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}

QByteArray cookieValue(const QByteArray &header, const QByteArray &name)
{
    for (const QByteArray &pair : header.split(';')) {
        const QByteArray trimmed = pair.trimmed();
        if (trimmed.startsWith(name + '='))
            return trimmed.mid(name.size() + 1);
    }
    return {};
}

} // namespace

OverlayServer::OverlayServer(PageContext &dm, OverlayState &state, quint16 port, QObject *parent)
    : QObject(parent), m_dm(dm), m_state(state), m_requestedPort(port),
      m_webSockets(u"Quorvane"_s, QWebSocketServer::NonSecureMode)
{
    m_webSockets.setHandshakeTimeout(HandshakeMs);
    connect(&m_state, &OverlayState::changed, this, &OverlayServer::stateChanged);
    connect(&m_webSockets, &QWebSocketServer::newConnection, this, &OverlayServer::acceptWebSockets);
    addRoutes();
}

void OverlayServer::addRoutes()
{
    const QByteArray html = "text/html; charset=utf-8";
    const auto builtIn = [](const QString &file, const QByteArray &type) -> Answer {
        return [file, type](const PageRequest &) { return content(type, readResource(file)); };
    };
    const auto font = [this](const QString &file) -> Answer {
        return [this, file](const PageRequest &) {
            QFile face(m_fontFolder + file);
            if (m_fontFolder.isEmpty() || !face.open(QIODevice::ReadOnly))
                return PageResponse{};
            return content("font/ttf", face.readAll());
        };
    };
    m_routes = {
        {"/", builtIn(u"index.html"_s, html)},
        {"/index.css", builtIn(u"index.css"_s, "text/css; charset=utf-8")},
        {"/index.js", builtIn(u"index.js"_s, "text/javascript; charset=utf-8")},
        {"/overlay.css", builtIn(u"overlay.css"_s, "text/css; charset=utf-8")},
        {"/overlay.js", builtIn(u"overlay.js"_s, "text/javascript; charset=utf-8")},
        {"/layout.json", builtIn(u"layout.json"_s, "application/json")},
        {"/state.schema.json", builtIn(u"state.schema.json"_s, "application/schema+json")},
        {"/state.json", [this](const PageRequest &) {
             PageResponse response = content("application/json", document());
             // The state is on air anyway: any page may read it.
             response.headers.append({"Access-Control-Allow-Origin"_ba, QByteArray("*")});
             return response;
         }},
        {"/addresses.json", [this](const PageRequest &) { return content("application/json", addresses()); }},
        {"/fonts/tahoma.ttf", font(u"tahoma.ttf"_s)},
        {"/fonts/tahomabd.ttf", font(u"tahomabd.ttf"_s)},
        {"/ws", {}, Route::WebSocket},
    };
    // The overlay pages are the layout's: each shows its windows.
    for (const OverlayLayout::Page &page : OverlayLayout::pages())
        m_routes.append({page.path, builtIn(page.file, html)});
}

const OverlayServer::Route *OverlayServer::routeFor(const QByteArray &path) const
{
    const Route *below = nullptr;
    for (const Route &route : m_routes) {
        if (route.kind != Route::Below && route.path == path)
            return &route;
        if (route.kind == Route::Below && path.startsWith(route.path)
            && (!below || route.path.size() > below->path.size()))
            below = &route;
    }
    return below;
}

OverlayServer::~OverlayServer()
{
    stop();
}

void OverlayServer::setAccess(const QHostAddress &address, const QString &token)
{
    m_address = address;
    m_token = token.toUtf8();
}

bool OverlayServer::start()
{
    if (m_listener)
        return true;
    const int cap = m_limits.maxConnections > 0 ? m_limits.maxConnections : PageLimits::connectionsForFileLimit();
    auto *listener = new PageListener(cap, this);
    if (!listener->listen(m_address, m_requestedPort)) {
        CrashReporter::global().report(u"OverlayServer"_s,
                                       u"The overlay pages cannot be served on %1 port %2: %3"_s.arg(m_address.toString())
                                           .arg(m_requestedPort)
                                           .arg(listener->errorString()));
        delete listener;
        return false;
    }
    m_listener = listener;
    qCInfo(lcWeb) << "overlay pages on" << m_address.toString() << "port" << listener->serverPort()
                  << "at most" << cap << "connections" << (needsToken() ? "(token required)" : "");
    connect(listener, &PageListener::accepted, this, [this](QTcpSocket *socket) {
        new PageConnection(
            socket, m_limits, [this](const PageRequest &request) { return answer(request); },
            [this](const PageRequest &request, QTcpSocket *handed) { return upgrade(request, handed); });
    });
    return true;
}

void OverlayServer::stop()
{
    const QList<Client> clients = std::exchange(m_clients, {});
    for (const Client &client : clients) {
        client.socket->disconnect(this);
        client.socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        delete client.socket;
    }
    delete std::exchange(m_listener, nullptr); // and every connection still open
}

bool OverlayServer::isListening() const
{
    return m_listener && m_listener->isListening();
}

QHostAddress OverlayServer::address() const
{
    return isListening() ? m_listener->serverAddress() : QHostAddress();
}

quint16 OverlayServer::port() const
{
    return isListening() ? m_listener->serverPort() : 0;
}

QByteArray OverlayServer::contentSecurityPolicy(const QByteArray &host) const
{
    // Nothing but this server's own files and inline styles (mixers restyle
    // a browser source by adding one); the WebSocket named outright for
    // browsers whose 'self' does not cover ws:.
    const QByteArray port = QByteArray::number(this->port());
    QByteArray sockets = "ws://127.0.0.1:" + port + " ws://localhost:" + port;
    if (!host.isEmpty() && host != "127.0.0.1:" + port && host != "localhost:" + port && hostAllowed(host))
        sockets += " ws://" + host;
    return "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; img-src 'self'; "
           "connect-src 'self' " + sockets + "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

bool OverlayServer::hostAllowed(const QByteArray &host) const
{
    // A page of another site that has its name point at this machine still
    // sends that name: only our own names, or off loopback an address, are
    // served.
    const QByteArray suffix = ':' + QByteArray::number(port());
    if (!host.endsWith(suffix))
        return false;
    const QByteArray name = host.chopped(suffix.size());
    if (name == "127.0.0.1" || name == "localhost")
        return true;
    if (!needsToken())
        return false;
    const bool bracketed = name.startsWith('[') && name.endsWith(']');
    const QHostAddress literal(QString::fromLatin1(bracketed ? name.mid(1, name.size() - 2) : name));
    return !literal.isNull() && (bracketed == (literal.protocol() == QAbstractSocket::IPv6Protocol));
}

bool OverlayServer::tokenGiven(const PageRequest &request) const
{
    if (!needsToken())
        return true;
    return sameSecret(request.query.queryItemValue(u"token"_s, QUrl::FullyDecoded).toUtf8(), m_token)
           || sameSecret(cookieValue(request.cookie, TokenCookie), m_token);
}

QByteArray OverlayServer::addresses() const
{
    // Where a mixer can find the pages; off loopback every address of this
    // machine it listens on.
    QJsonArray origins;
    const QString port = QString::number(this->port());
    if (!needsToken()) {
        origins.append(u"http://127.0.0.1:"_s + port);
    } else {
        const QList<QHostAddress> all = m_address == QHostAddress::AnyIPv4 || m_address == QHostAddress::Any
                                            ? QNetworkInterface::allAddresses()
                                            : QList<QHostAddress>{m_address};
        for (const QHostAddress &address : all) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
                origins.append(u"http://"_s + address.toString() + u':' + port);
        }
        origins.append(u"http://127.0.0.1:"_s + port);
    }
    return QJsonDocument(QJsonObject{{u"origins"_s, origins},
                                     {u"token"_s, needsToken() ? QString::fromUtf8(m_token) : QString()}})
        .toJson(QJsonDocument::Compact);
}

PageResponse OverlayServer::answer(const PageRequest &request)
{
    const Route *route = routeFor(request.path);
    // The WebSocket's address takes its handshake alone, whoever asks.
    if (route && route->kind == Route::WebSocket) {
        PageResponse refused = status(426);
        refused.close = true;
        return refused;
    }
    if (!hostAllowed(request.host) || !tokenGiven(request))
        return status(403);

    PageResponse response = route ? route->answer(request) : PageResponse{};
    if (response.body.isEmpty())
        return status(404);
    response.headers.append({"Content-Security-Policy"_ba, QByteArray(contentSecurityPolicy(request.host))});
    response.headers.append({"X-Content-Type-Options"_ba, QByteArray("nosniff")});
    response.headers.append({"Referrer-Policy"_ba, QByteArray("no-referrer")});
    response.headers.append({"Cache-Control"_ba, QByteArray("no-store")});
    // A page opened with the token takes it along to its style sheet and fonts.
    if (needsToken() && request.query.hasQueryItem(u"token"_s))
        response.headers.append({"Set-Cookie"_ba, QByteArray(TokenCookie + '=' + m_token + "; Path=/; HttpOnly; SameSite=Strict")});
    return response;
}

int OverlayServer::upgrade(const PageRequest &request, QTcpSocket *socket)
{
    const Route *route = routeFor(request.path);
    if (!route || route->kind != Route::WebSocket)
        return 404;
    // Any page may listen (a template opened from disk sends "null"), but
    // only by one of our names, and with the token where it is needed.
    if (!hostAllowed(request.host) || !tokenGiven(request))
        return 403;
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, WebSocketSendBuffer);
    socket->setReadBufferSize(0);
    m_webSockets.handleConnection(socket);
    // A handshake that fails leaves the socket to us.
    QTimer::singleShot(HandshakeMs + 1000, this, [socket = QPointer<QTcpSocket>(socket), listener = QPointer<QObject>(m_listener)] {
        if (socket && listener && socket->parent() == listener) {
            socket->abort();
            socket->deleteLater();
        }
    });
    return 0;
}

QByteArray OverlayServer::document()
{
    if (m_stale) {
        m_document = StateDocument::serialise(StateDocument::build(m_dm, m_state));
        m_message = QString::fromUtf8(m_document);
        m_stale = false;
    }
    return m_document;
}

void OverlayServer::acceptWebSockets()
{
    while (m_webSockets.hasPendingConnections()) {
        QWebSocket *socket = m_webSockets.nextPendingConnection();
        if (!socket)
            continue;
        socket->setParent(this);
        // Pages only listen; nothing they might send is worth keeping.
        socket->setMaxAllowedIncomingFrameSize(MaxIncomingBytes);
        socket->setMaxAllowedIncomingMessageSize(MaxIncomingBytes);
        m_clients.append({socket, false});
        qCDebug(lcWeb).noquote() << "page joined from" << socket->peerAddress().toString() << socket->requestUrl().path()
                                 << "," << m_clients.size() << "connected";
        // Queued: a page closed while the state goes out leaves the list as it is.
        connect(socket, &QWebSocket::disconnected, this, [this, guarded = QPointer<QWebSocket>(socket)] {
            m_clients.removeIf([&guarded](const Client &client) { return client.socket == guarded.data(); });
            qCDebug(lcWeb) << "page left," << m_clients.size() << "connected";
            if (guarded)
                guarded->deleteLater();
        }, Qt::QueuedConnection);
        connect(socket, &QWebSocket::bytesWritten, this, [this, socket] { caughtUp(socket); });
        document();
        socket->sendTextMessage(m_message);
    }
}

void OverlayServer::deliver(Client &client)
{
    QWebSocket *socket = client.socket;
    const qint64 unsent = socket->bytesToWrite();
    if (unsent == 0) {
        client.behind = false;
        socket->sendTextMessage(m_message);
        return;
    }
    // Only the newest state waits, and only while what is unsent stays small.
    if (unsent + m_document.size() > m_limits.maxBacklog) {
        qCInfo(lcWeb) << "overlay pages: closing a page that takes no state," << unsent << "bytes unsent";
        socket->abort();
        return;
    }
    client.behind = true;
}

void OverlayServer::caughtUp(QWebSocket *socket)
{
    if (socket->bytesToWrite() > 0)
        return;
    for (Client &client : m_clients) {
        if (client.socket == socket && client.behind) {
            client.behind = false;
            socket->sendTextMessage(m_message);
        }
    }
}

void OverlayServer::stateChanged()
{
    const QByteArray before = m_document;
    m_stale = true;
    if (m_clients.isEmpty())
        return;
    const QByteArray now = document();
    if (now == before)
        return;
    for (Client &client : m_clients)
        deliver(client);
    emit published();
}
