#include "web/OverlayServer.h"

#include "core/CrashReporter.h"
#include "web/OverlayLayout.h"
#include "web/OverlayState.h"
#include "web/StateDocument.h"

#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QTcpServer>
#include <QUrl>
#include <QWebSocket>

using namespace Qt::Literals::StringLiterals;

namespace {

using Status = QHttpServerResponse::StatusCode;

constexpr quint64 MaxIncomingBytes = 1024;

QByteArray readResource(const QString &file)
{
    QFile resource(OverlayLayout::ResourceFolder + file);
    return resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
}

} // namespace

OverlayServer::OverlayServer(TDM &dm, OverlayState &state, quint16 port, QObject *parent)
    : QObject(parent), m_dm(dm), m_state(state), m_requestedPort(port)
{
    connect(&m_state, &OverlayState::changed, this, &OverlayServer::stateChanged);
}

OverlayServer::~OverlayServer()
{
    stop();
}

bool OverlayServer::start()
{
    if (m_http)
        return true;
    auto http = std::make_unique<QHttpServer>();
    auto *tcp = new QTcpServer(http.get());
    if (!tcp->listen(QHostAddress::LocalHost, m_requestedPort)) {
        CrashReporter::global().report(u"OverlayServer"_s,
                                       u"The overlay pages cannot be served on 127.0.0.1 port %1: %2"_s.arg(m_requestedPort)
                                           .arg(tcp->errorString()));
        return false;
    }
    m_http = std::move(http);
    m_tcp = tcp;
    m_http->bind(m_tcp);
    addRoutes();
    connect(m_http.get(), &QAbstractHttpServer::newWebSocketConnection, this, &OverlayServer::acceptWebSockets);
    return true;
}

void OverlayServer::stop()
{
    const QList<QWebSocket *> clients = std::exchange(m_clients, {});
    for (QWebSocket *client : clients) {
        client->disconnect(this);
        client->close(QWebSocketProtocol::CloseCodeGoingAway);
        delete client;
    }
    m_tcp = nullptr;
    m_http.reset();
}

bool OverlayServer::isListening() const
{
    return m_tcp && m_tcp->isListening();
}

QHostAddress OverlayServer::address() const
{
    return isListening() ? m_tcp->serverAddress() : QHostAddress();
}

quint16 OverlayServer::port() const
{
    return isListening() ? m_tcp->serverPort() : 0;
}

QByteArray OverlayServer::contentSecurityPolicy() const
{
    // Nothing but this server's own files; the WebSocket named outright for
    // browsers whose 'self' does not cover ws:.
    const QByteArray port = QByteArray::number(this->port());
    return "default-src 'none'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self'; "
           "connect-src 'self' ws://127.0.0.1:" + port + " ws://localhost:" + port + "; "
           "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

void OverlayServer::addRoutes()
{
    using Method = QHttpServerRequest::Method;
    const auto page = [this](const QString &path, const QString &file, const QByteArray &mimeType) {
        m_http->route(path, Method::Get, [this, file, mimeType](const QHttpServerRequest &request) {
            return resource(request, file, mimeType);
        });
    };
    const QByteArray html = "text/html; charset=utf-8";
    page(u"/"_s, u"index.html"_s, html);
    for (const QString &path : {u"/dive"_s, u"/start"_s, u"/rank"_s, u"/judges"_s})
        page(path, u"overlay.html"_s, html);
    page(u"/overlay.css"_s, u"overlay.css"_s, "text/css; charset=utf-8");
    page(u"/overlay.js"_s, u"overlay.js"_s, "text/javascript; charset=utf-8");
    page(u"/index.css"_s, u"index.css"_s, "text/css; charset=utf-8");
    page(u"/index.js"_s, u"index.js"_s, "text/javascript; charset=utf-8");
    page(u"/layout.json"_s, u"layout.json"_s, "application/json");
    for (const QString &file : {u"tahoma.ttf"_s, u"tahomabd.ttf"_s}) {
        m_http->route(u"/fonts/"_s + file, Method::Get,
                      [this, file](const QHttpServerRequest &request) { return font(request, file); });
    }
    m_http->route(u"/state.json"_s, Method::Get, [this](const QHttpServerRequest &request) { return state(request); });
    // The WebSocket's address: a route that answers nothing lets the
    // upgrade through to acceptWebSockets.
    m_http->route(u"/ws"_s, Method::Get, [](QHttpServerResponder &&) {});

    m_http->afterRequest([this](QHttpServerResponse &&response) {
        response.setHeader("Content-Security-Policy", contentSecurityPolicy());
        response.setHeader("X-Content-Type-Options", "nosniff");
        response.setHeader("Referrer-Policy", "no-referrer");
        response.setHeader("Cache-Control", "no-store");
        return std::move(response);
    });
}

bool OverlayServer::fromThisMachine(const QHttpServerRequest &request) const
{
    // A page of another site that has its name point at 127.0.0.1 still
    // sends that name: only our own names are served.
    const QByteArray host = request.value("Host");
    const QByteArray port = QByteArray::number(this->port());
    return host == "127.0.0.1:" + port || host == "localhost:" + port;
}

bool OverlayServer::allowedOrigin(const QString &origin) const
{
    // Tools send none; a page must be one of ours.
    const QString port = QString::number(this->port());
    return origin.isEmpty() || origin == u"http://127.0.0.1:"_s + port || origin == u"http://localhost:"_s + port;
}

QHttpServerResponse OverlayServer::resource(const QHttpServerRequest &request, const QString &file,
                                            const QByteArray &mimeType) const
{
    if (!fromThisMachine(request))
        return QHttpServerResponse(Status::Forbidden);
    const QByteArray body = readResource(file);
    if (body.isEmpty())
        return QHttpServerResponse(Status::NotFound);
    return QHttpServerResponse(mimeType, body);
}

QHttpServerResponse OverlayServer::font(const QHttpServerRequest &request, const QString &file) const
{
    if (!fromThisMachine(request))
        return QHttpServerResponse(Status::Forbidden);
    QFile face(m_fontFolder.isEmpty() ? QString() : m_fontFolder + file);
    if (m_fontFolder.isEmpty() || !face.open(QIODevice::ReadOnly))
        return QHttpServerResponse(Status::NotFound);
    return QHttpServerResponse("font/ttf", face.readAll());
}

QHttpServerResponse OverlayServer::state(const QHttpServerRequest &request)
{
    if (!fromThisMachine(request))
        return QHttpServerResponse(Status::Forbidden);
    return QHttpServerResponse("application/json", document());
}

QByteArray OverlayServer::document()
{
    if (m_stale) {
        m_document = StateDocument::serialise(StateDocument::build(m_dm, m_state));
        m_stale = false;
    }
    return m_document;
}

void OverlayServer::acceptWebSockets()
{
    while (m_http && m_http->hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = m_http->nextPendingWebSocketConnection();
        if (!socket)
            continue;
        if (socket->requestUrl().path() != u"/ws"_s || !allowedOrigin(socket->origin())) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            continue;
        }
        QWebSocket *client = socket.release();
        client->setParent(this);
        // Pages only listen; nothing they might send is worth keeping.
        client->setMaxAllowedIncomingFrameSize(MaxIncomingBytes);
        client->setMaxAllowedIncomingMessageSize(MaxIncomingBytes);
        m_clients.append(client);
        connect(client, &QWebSocket::disconnected, this, [this, client] {
            m_clients.removeOne(client);
            client->deleteLater();
        });
        client->sendTextMessage(QString::fromUtf8(document()));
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
    const QString message = QString::fromUtf8(now);
    for (QWebSocket *client : std::as_const(m_clients))
        client->sendTextMessage(message);
    emit published();
}
