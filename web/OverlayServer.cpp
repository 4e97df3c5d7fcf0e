#include "web/OverlayServer.h"

#include "core/CrashReporter.h"
#include "core/HeapTrim.h"
#include "core/LogCategories.h"
#include "update/OnAirModel.h"
#include "web/OverlayLayout.h"
#include "web/OverlayState.h"
#include "web/PageContext.h"
#include "web/StateDocument.h"
#include "web/TemplateFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr quint64 MaxIncomingBytes = 1024;
// Small enough that a page that stops reading holds few old states in the
// kernel too; a page that reads takes a state in one go.
constexpr int WebSocketSendBuffer = 128 * 1024;
const QByteArray TokenCookie = "quorvane_token";
// A template file larger than this is not served.
constexpr qint64 MaxTemplateFileBytes = 16 * 1024 * 1024;
const QByteArray TemplatePrefix = "/pages/";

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

PageResponse explained(int code, const QByteArray &type, const QByteArray &text)
{
    PageResponse response = content(type, text);
    response.status = code;
    return response;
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
    : QObject(parent), m_dm(dm), m_state(state), m_requestedPort(port), m_control(dm.onAir()), m_archive(dm),
      m_webSockets(u"Quorvane"_s, QWebSocketServer::NonSecureMode)
{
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
            for (const QString &folder : std::as_const(m_fontFolders)) {
                QFile face(folder + file);
                if (face.open(QIODevice::ReadOnly))
                    return content("font/ttf", face.readAll());
            }
            return PageResponse{};
        };
    };
    m_routes = {
        {"/", builtIn(u"index.html"_s, html)},
        {"/index.css", builtIn(u"index.css"_s, "text/css; charset=utf-8")},
        {"/index.js", builtIn(u"index.js"_s, "text/javascript; charset=utf-8")},
        {"/overlay.css", builtIn(u"overlay.css"_s, "text/css; charset=utf-8")},
        {"/overlay.js", builtIn(u"overlay.js"_s, "text/javascript; charset=utf-8")},
        {"/feed.js", builtIn(u"feed.js"_s, "text/javascript; charset=utf-8")},
        {"/layout.json", builtIn(u"layout.json"_s, "application/json")},
        {"/state.schema.json", builtIn(u"state.schema.json"_s, "application/schema+json")},
        {"/state.json", [this](const PageRequest &) {
             PageResponse response = content("application/json", document());
             // The state is on air anyway: any page may read it.
             response.headers.append({"Access-Control-Allow-Origin"_ba, QByteArray("*")});
             return response;
         }},
        {"/addresses.json", [this](const PageRequest &request) { return content("application/json", addresses(request)); }},
        {"/api/graphics", [this](const PageRequest &) { return m_control.graphics(); }},
        {ControlApi::Prefix.latin1(), [this](const PageRequest &request) { return m_control.control(request); },
         Route::Control},
        {"/control", builtIn(u"control.html"_s, html), Route::Exact, Framing::Framing, true},
        {"/control.css", builtIn(u"control.css"_s, "text/css; charset=utf-8")},
        {"/control.js", builtIn(u"control.js"_s, "text/javascript; charset=utf-8")},
        {"/data.schema.json", builtIn(u"data.schema.json"_s, "application/schema+json")},
        {"/broadcast.css", builtIn(u"broadcast.css"_s, "text/css; charset=utf-8")},
        {"/broadcast.js", builtIn(u"broadcast.js"_s, "text/javascript; charset=utf-8")},
        {"/pages.json", [this](const PageRequest &) { return content("application/json", templateList()); }},
        {TemplatePrefix, [this](const PageRequest &request) { return templateFile(request); }, Route::Below},
        {ArchivePages::Prefix, [this](const PageRequest &) { return m_archive.index(); }},
        {ArchivePages::Prefix + '/', [this](const PageRequest &request) { return m_archive.below(request); },
         Route::Below},
        // Browsers ask for it at every page; there is none to give. It passes
        // the same gate as the pages: the page that asks has passed it already.
        {"/favicon.ico", [](const PageRequest &) { return status(204); }},
        {"/fonts/tahoma.ttf", font(u"tahoma.ttf"_s)},
        {"/fonts/tahomabd.ttf", font(u"tahomabd.ttf"_s)},
        {"/fonts/RobotoCondensed-Regular.ttf", font(u"RobotoCondensed-Regular.ttf"_s)},
        {"/fonts/RobotoCondensed-Bold.ttf", font(u"RobotoCondensed-Bold.ttf"_s)},
        {"/fonts/NotoSansArabic-Regular.ttf", font(u"NotoSansArabic-Regular.ttf"_s)},
        {"/fonts/NotoSansArabic-Bold.ttf", font(u"NotoSansArabic-Bold.ttf"_s)},
        {"/ws", {}, Route::WebSocket},
    };
    // The overlay pages are the layout's: each shows its windows.
    for (const OverlayLayout::Page &page : OverlayLayout::pages()) {
        const bool broadcast = page.file == u"broadcast.html";
        m_routes.append({page.path, builtIn(page.file, html), Route::Exact,
                         broadcast ? Framing::Framed : Framing::None});
    }
    // The title tools' feeds: every graphic in every format.
    for (OnAirModel::Graphic graphic : OnAirModel::Graphics) {
        for (const auto &each : {std::pair{"json", FlatFeed::Format::Json}, std::pair{"xml", FlatFeed::Format::Xml},
                                 std::pair{"csv", FlatFeed::Format::Csv}}) {
            // A structured binding cannot be captured before clang 16.
            const FlatFeed::Format format = each.second;
            const QByteArray path = "/data/" + FlatFeed::nameOf(graphic).toLatin1() + '.' + each.first;
            m_routes.append({path, [this, graphic, format](const PageRequest &request) {
                                 return flatFeed(request, graphic, format);
                             }});
        }
    }
}

PageResponse OverlayServer::flatFeed(const PageRequest &request, OnAirModel::Graphic graphic,
                                     FlatFeed::Format format) const
{
    const bool currentPage = request.query.queryItemValue(u"page"_s) == u"current";
    PageResponse response = content(FlatFeed::mimeType(format),
                                    FlatFeed::write(FlatFeed::table(m_dm.onAir(), graphic, currentPage), format));
    // On air anyway, as the state document: any page or tool may read it.
    response.headers.append({"Access-Control-Allow-Origin"_ba, QByteArray("*")});
    return response;
}

const OverlayServer::Route *OverlayServer::routeFor(const QByteArray &path) const
{
    const Route *below = nullptr;
    for (const Route &route : m_routes) {
        const bool prefix = route.kind == Route::Below || route.kind == Route::Control;
        if (!prefix && route.path == path)
            return &route;
        if (prefix && path.startsWith(route.path) && (!below || route.path.size() > below->path.size()))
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
    m_token = AccessToken(token.toUtf8());
    m_control.setToken(m_token);
}

QString OverlayServer::controlAddress() const
{
    if (!isListening())
        return {};
    return u"http://127.0.0.1:%1/control?token=%2"_s.arg(port()).arg(QString::fromUtf8(m_token.value()));
}

bool OverlayServer::start()
{
    if (m_listener)
        return true;
    const int cap = m_limits.maxConnections > 0 ? m_limits.maxConnections : PageLimits::connectionsForFileLimit();
    m_webSockets.setHandshakeTimeout(m_limits.handshakeMs);
    const int perAddress = m_limits.maxPerAddress > 0 ? m_limits.maxPerAddress : std::max(1, cap / 2);
    auto *listener = new PageListener(cap, perAddress, this);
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
    connect(listener, &PageListener::accepted, this, [this, listener](QTcpSocket *socket) {
        auto *connection = new PageConnection(
            socket, m_limits, [this](const PageRequest &request) { return answer(request); },
            [this](const PageRequest &request, QTcpSocket *handed) { return upgrade(request, handed); });
        connect(connection, &PageConnection::served, listener, [listener, socket] { listener->keep(socket); });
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

QByteArray OverlayServer::contentSecurityPolicy(const QByteArray &host, Framing framing) const
{
    // Nothing but this server's own files and inline styles (mixers restyle
    // a browser source by adding one); the WebSocket named outright for
    // browsers whose 'self' does not cover ws:.
    const QByteArray port = QByteArray::number(this->port());
    QByteArray sockets = "ws://127.0.0.1:" + port + " ws://localhost:" + port;
    if (!host.isEmpty() && host != "127.0.0.1:" + port && host != "localhost:" + port && hostAllowed(host))
        sockets += " ws://" + host;
    // Only the control page may hold frames, only of our pages, and it is in
    // none itself: its buttons cannot be laid under another site's clicks.
    return "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; img-src 'self'; "
           "connect-src 'self' " + sockets + "; base-uri 'none'; form-action 'none'; "
           + (framing == Framing::Framing ? "frame-src 'self'; " : "")
           + (framing == Framing::Framed ? "frame-ancestors 'self'" : "frame-ancestors 'none'");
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
    return !needsToken() || carriesToken(request);
}

bool OverlayServer::carriesToken(const PageRequest &request) const
{
    return m_token.matches(request.query.queryItemValue(u"token"_s, QUrl::FullyDecoded).toUtf8())
           || m_token.matches(cookieValue(request.cookie, TokenCookie));
}

QByteArray OverlayServer::addresses(const PageRequest &request) const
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
    // The control page's token only to whoever showed it already: on
    // loopback the index is open to every user of this machine.
    const QString token = QString::fromUtf8(m_token.value());
    return QJsonDocument(QJsonObject{{u"origins"_s, origins},
                                     {u"token"_s, needsToken() ? token : QString()},
                                     {u"controlToken"_s, carriesToken(request) ? token : QString()}})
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
    if (!hostAllowed(request.host))
        return status(403);
    const bool control = route && route->kind == Route::Control;
    if (request.method == "POST" && !control) {
        PageResponse response = status(405);
        response.headers.append({"Allow"_ba, QByteArray("GET")});
        return response;
    }
    if (control && request.method != "POST")
        return ControlApi::onlyPost();
    // Control checks the token itself, and takes no cookie for it.
    if (!control && !tokenGiven(request))
        return status(403);
    if (route && route->tokenAlways && !carriesToken(request)) {
        qCInfo(lcWeb).noquote() << "control page refused without the token, from" << request.peer.toString();
        return explained(403, "text/plain; charset=utf-8",
                       "The control page needs the token: open /control?token=... with the Token of the [Web] "
                       "section of Quorvane.ini.\n");
    }

    PageResponse response = route ? route->answer(request) : PageResponse{};
    // A template's own refusal or redirect stands as it is; control's says why.
    if (response.status >= 400 && !control)
        return response;
    if (response.status == 200 && response.body.isEmpty() && (!route || route->kind != Route::Below))
        return status(404);
    response.headers.append({"Content-Security-Policy"_ba,
                             contentSecurityPolicy(request.host, route ? route->framing : Framing::None)});
    response.headers.append({"X-Content-Type-Options"_ba, QByteArray("nosniff")});
    response.headers.append({"Referrer-Policy"_ba, QByteArray("no-referrer")});
    response.headers.append({"Cache-Control"_ba, QByteArray("no-store")});
    // A page opened with the token takes it along to its style sheet and fonts.
    if (needsToken() && !control && request.query.hasQueryItem(u"token"_s))
        response.headers.append({"Set-Cookie"_ba, QByteArray(TokenCookie + '=' + m_token.value() + "; Path=/; HttpOnly; SameSite=Strict")});
    return response;
}

PageResponse OverlayServer::templateFile(const PageRequest &request) const
{
    // Step by step from the encoded address, so an encoded separator or dot
    // name is seen for what it is.
    const QByteArray &path = request.path;
    QList<QByteArray> steps = path.mid(TemplatePrefix.size()).split('/');
    if (steps.first().isEmpty())
        return status(404);
    if (steps.size() == 1) {
        // Relative addresses in its page resolve inside the folder.
        PageResponse moved = status(301);
        const QByteArray query = request.query.toString(QUrl::FullyEncoded).toUtf8();
        moved.headers.append({"Location"_ba, path + '/' + (query.isEmpty() ? QByteArray() : '?' + query)});
        return moved;
    }
    if (steps.last().isEmpty())
        steps.last() = "index.html";
    QStringList names;
    for (const QByteArray &step : std::as_const(steps)) {
        names.append(safeSegment(step));
        if (names.last().isEmpty()) {
            qCWarning(lcWeb) << "template address refused:" << path;
            return status(403);
        }
    }
    const QByteArray mimeType = templateMimeType(names.last());
    if (mimeType.isEmpty())
        return status(404);
    const TemplateFile opened = TemplateFile::open(QDir(m_dm.DataDir()).filePath(u"Pages"_s), names, MaxTemplateFileBytes);
    switch (opened.outcome()) {
    case TemplateFile::Opened:
        break;
    case TemplateFile::Missing:
        return status(404);
    case TemplateFile::Refused:
        qCWarning(lcWeb) << "template address refused, a symbolic link:" << path;
        return status(403);
    case TemplateFile::TooLarge:
        qCWarning(lcWeb) << "template file too large to serve:" << path;
        return status(403);
    case TemplateFile::Unreadable:
        qCWarning(lcWeb) << "template file cannot be read:" << path << opened.problem();
        return status(404);
    }
    PageResponse response;
    response.type = mimeType;
    response.file = opened.file();
    response.fileSize = opened.size();
    return response;
}

QByteArray OverlayServer::templateList() const
{
    // Folder names only: what is in them is for their own pages to say.
    QJsonArray names;
    const QDir pages(QDir(m_dm.DataDir()).filePath(u"Pages"_s));
    const QStringList folders = pages.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QString &name : folders) {
        if (!name.startsWith(u'.'))
            names.append(name);
    }
    return QJsonDocument(QJsonObject{{u"templates"_s, names}}).toJson(QJsonDocument::Compact);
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
    // The read buffer stays a head's size, so what the WebSocket answers by
    // itself (a pong for every ping) grows by at most that much between
    // looks: once it has read a piece, what is unsent is counted with the
    // states, and a client that takes none of it is closed then.
    connect(socket, &QTcpSocket::readyRead, socket, [socket, most = m_limits.maxBacklog] {
        if (socket->bytesToWrite() <= most)
            return;
        qCInfo(lcWeb) << "overlay pages: closing a WebSocket that takes none of its answers,"
                      << socket->bytesToWrite() << "bytes unsent";
        socket->abort();
    }, Qt::QueuedConnection);
    m_listener->keep(socket);
    m_webSockets.handleConnection(socket);
    // A handshake that fails leaves the socket to us. The guard is the
    // socket's child, so a page that comes and goes takes it along at once: a
    // single-shot timer would outlive the socket, and hundreds of them left
    // behind by pages that came and went pin the heap. The socket keeps its
    // parent when the handshake succeeds, so an open page is told apart by
    // its peer among the pages.
    auto *guard = new QTimer(socket);
    guard->setSingleShot(true);
    connect(guard, &QTimer::timeout, this, [this, socket, listener = QPointer<QObject>(m_listener)] {
        if (!listener || socket->parent() != listener || isOpenPage(*socket))
            return;
        socket->abort();
        socket->deleteLater();
    });
    guard->start(m_limits.handshakeMs + 1000);
    return 0;
}

bool OverlayServer::isOpenPage(const QTcpSocket &socket) const
{
    return std::any_of(m_clients.cbegin(), m_clients.cend(), [&socket](const Client &client) {
        return client.socket->peerPort() == socket.peerPort() && client.socket->peerAddress() == socket.peerAddress();
    });
}

QByteArray OverlayServer::document()
{
    if (m_stale) {
        m_document = StateDocument::write(m_dm, m_state);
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
            // What pages that left held goes back to the system once they are gone.
            HeapTrim::soon();
            if (guarded)
                guarded->deleteLater();
        }, Qt::QueuedConnection);
        connect(socket, &QWebSocket::bytesWritten, this, [this, socket] { caughtUp(socket); });
        document();
        send(socket);
    }
}

void OverlayServer::send(QWebSocket *socket)
{
    socket->sendTextMessage(m_message);
    // Into the kernel now, not once the loop gets round to the socket: the
    // state goes out ahead of the windows' repaint, and what stays unsent is
    // what the page has not taken.
    socket->flush();
}

void OverlayServer::deliver(Client &client)
{
    QWebSocket *socket = client.socket;
    const qint64 unsent = socket->bytesToWrite();
    if (unsent == 0) {
        client.behind = false;
        send(socket);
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
            send(socket);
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
    int sent = 0;
    int waiting = 0;
    for (Client &client : m_clients) {
        deliver(client);
        if (client.behind)
            ++waiting;
        else if (client.socket->state() == QAbstractSocket::ConnectedState)
            ++sent;
    }
    // The last hop of a record: what went out and to how many pages (a page
    // still reading an older state takes it once it has caught up).
    qCDebug(lcWeb).nospace() << "state published: " << m_document.size() << " bytes to " << sent << " pages, "
                             << waiting << " waiting";
    emit published();
}
