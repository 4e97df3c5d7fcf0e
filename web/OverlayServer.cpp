#include "web/OverlayServer.h"

#include "core/CrashReporter.h"
#include "core/DiveDM.h"
#include "core/LogCategories.h"
#include "web/OverlayLayout.h"
#include "web/OverlayState.h"
#include "web/StateDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// A template file larger than this is not held in memory to be sent.
constexpr qint64 MaxTemplateFileBytes = 16 * 1024 * 1024;

QByteArray readResource(const QString &file)
{
    QFile resource(OverlayLayout::ResourceFolder + file);
    return resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
}

// The file types a template may hold; anything else is not served.
QByteArray templateMimeType(const QString &fileName)
{
    static const QHash<QString, QByteArray> types{
        {u"html"_s, "text/html; charset=utf-8"}, {u"htm"_s, "text/html; charset=utf-8"},
        {u"css"_s, "text/css; charset=utf-8"},   {u"js"_s, "text/javascript; charset=utf-8"},
        {u"mjs"_s, "text/javascript; charset=utf-8"}, {u"json"_s, "application/json"},
        {u"txt"_s, "text/plain; charset=utf-8"}, {u"png"_s, "image/png"},
        {u"jpg"_s, "image/jpeg"},                {u"jpeg"_s, "image/jpeg"},
        {u"gif"_s, "image/gif"},                 {u"webp"_s, "image/webp"},
        {u"avif"_s, "image/avif"},               {u"svg"_s, "image/svg+xml"},
        {u"ico"_s, "image/x-icon"},              {u"woff"_s, "font/woff"},
        {u"woff2"_s, "font/woff2"},              {u"ttf"_s, "font/ttf"},
        {u"otf"_s, "font/otf"}};
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? QByteArray() : types.value(fileName.mid(dot + 1).toLower());
}

// One decoded step of a template address; empty when it could lead anywhere
// but down into the folder (dot names, separators, NUL).
QString safeSegment(const QByteArray &encoded)
{
    const QString segment = QString::fromUtf8(QByteArray::fromPercentEncoding(encoded));
    if (segment.isEmpty() || segment.startsWith(u'.') || segment.contains(u'/') || segment.contains(u'\\')
        || segment.contains(QChar(0)) || segment.contains(u':'))
        return {};
    return segment;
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
    // The broadcast layouts: one page that draws itself by its address.
    for (const QString &path : {u"/broadcast/dive"_s, u"/broadcast/rank"_s, u"/broadcast/start"_s,
                                u"/broadcast/judges"_s, u"/broadcast/leaderboard"_s})
        page(path, u"broadcast.html"_s, html);
    page(u"/broadcast.css"_s, u"broadcast.css"_s, "text/css; charset=utf-8");
    page(u"/broadcast.js"_s, u"broadcast.js"_s, "text/javascript; charset=utf-8");
    m_http->route(u"/pages/<arg>"_s, Method::Get,
                  [this](const QUrl &, const QHttpServerRequest &request) { return templateFile(request); });
    m_http->route(u"/pages.json"_s, Method::Get, [this](const QHttpServerRequest &request) { return templateList(request); });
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

QHttpServerResponse OverlayServer::templateFile(const QHttpServerRequest &request) const
{
    if (!fromThisMachine(request))
        return QHttpServerResponse(Status::Forbidden);
    // Step by step from the encoded address, so an encoded separator or dot
    // name is seen for what it is.
    const QByteArray path = request.url().path(QUrl::FullyEncoded).toUtf8();
    const QByteArray prefix = "/pages/";
    QList<QByteArray> steps = path.mid(prefix.size()).split('/');
    if (!path.startsWith(prefix) || steps.isEmpty())
        return QHttpServerResponse(Status::NotFound);
    if (steps.size() == 1) {
        // Relative addresses in its page resolve inside the folder.
        QHttpServerResponse moved(Status::MovedPermanently);
        moved.setHeader("Location", path + '/');
        return moved;
    }
    if (steps.last().isEmpty())
        steps.last() = "index.html";
    const QString pages = QDir(m_dm.DataDir).filePath(u"Pages"_s);
    QString file = pages;
    for (const QByteArray &step : std::as_const(steps)) {
        const QString segment = safeSegment(step);
        if (segment.isEmpty()) {
            qCWarning(lcWeb) << "template address refused:" << path;
            return QHttpServerResponse(Status::Forbidden);
        }
        file += u'/' + segment;
        const QFileInfo info(file);
        if (info.isSymLink()) {
            qCWarning(lcWeb) << "template address refused, a symbolic link:" << file;
            return QHttpServerResponse(Status::Forbidden);
        }
        if (!info.exists())
            return QHttpServerResponse(Status::NotFound);
    }
    const QFileInfo info(file);
    const QString folder = QFileInfo(pages + u'/' + safeSegment(steps.first())).canonicalFilePath();
    if (!info.isFile() || folder.isEmpty() || !info.canonicalFilePath().startsWith(folder + u'/'))
        return QHttpServerResponse(Status::NotFound);
    const QByteArray mimeType = templateMimeType(info.fileName());
    if (mimeType.isEmpty())
        return QHttpServerResponse(Status::NotFound);
    if (info.size() > MaxTemplateFileBytes) {
        qCWarning(lcWeb) << "template file too large to serve:" << file << info.size();
        return QHttpServerResponse(Status::Forbidden);
    }
    QFile content(info.canonicalFilePath());
    if (!content.open(QIODevice::ReadOnly)) {
        qCWarning(lcWeb) << "template file cannot be read:" << file << content.errorString();
        return QHttpServerResponse(Status::NotFound);
    }
    return QHttpServerResponse(mimeType, content.read(MaxTemplateFileBytes));
}

QHttpServerResponse OverlayServer::templateList(const QHttpServerRequest &request) const
{
    if (!fromThisMachine(request))
        return QHttpServerResponse(Status::Forbidden);
    // Folder names only: what is in them is for their own pages to say.
    QJsonArray names;
    const QDir pages(QDir(m_dm.DataDir).filePath(u"Pages"_s));
    const QStringList folders = pages.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QString &name : folders) {
        if (!name.startsWith(u'.'))
            names.append(name);
    }
    return QHttpServerResponse("application/json",
                               QJsonDocument(QJsonObject{{u"templates"_s, names}}).toJson(QJsonDocument::Compact));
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
