#pragma once

#include "web/AccessToken.h"
#include "web/ArchivePages.h"
#include "web/ControlApi.h"
#include "web/FlatFeed.h"
#include "web/PageConnection.h"
#include "web/PageListener.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QWebSocketServer>

#include <functional>

class OnAirModel;
class OverlayState;
class QTcpSocket;
class QWebSocket;
class PageContext;

// The overlay pages for the video mixers' browser sources: the pages built
// into the program, the operator's own under <data folder>/Pages/, the
// state as one JSON document (open to other local pages and tools,
// read-only) and as flat feeds for title tools, the archive's days and
// events (read-only), and over a WebSocket the whole state at once, then every change as it happens; and the control of
// what is on air (the API and its page), which always needs the token. It
// listens on 127.0.0.1 unless the operator chose another address; then every
// request must carry the token.
class OverlayServer : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 58093;

    // `port` 0 takes any free one (tests).
    OverlayServer(PageContext &dm, OverlayState &state, quint16 port = DefaultPort, QObject *parent = nullptr);
    ~OverlayServer() override;

    // The folders, searched in order, that hold the font files the pages
    // may load (Tahoma for the window pages, the broadcast faces); without
    // them the pages fall back to another sans-serif face.
    void setFontFolders(const QStringList &folders) { m_fontFolders = folders; }
    // Where to listen, and the token control always needs and, off
    // loopback, every request. Before start().
    void setAccess(const QHostAddress &address, const QString &token);
    // Before start(); tests shorten them.
    void setLimits(const PageLimits &limits) { m_limits = limits; }
    const PageLimits &limits() const { return m_limits; }

    // Starts listening. When the port cannot be had the crash reporter says
    // so, once, and the program goes on without the pages: false.
    bool start();
    // Closes every page's connection and stops listening.
    void stop();

    bool isListening() const;
    QHostAddress address() const;
    quint16 port() const;
    bool needsToken() const { return !m_address.isLoopback(); }
    int clientCount() const { return int(m_clients.size()); }
    // Every open connection, WebSockets included.
    int connectionCount() const { return m_listener ? m_listener->connections() : 0; }

    // The control page's address on this machine, with the token: for the
    // operator to open or copy. Empty while not listening.
    QString controlAddress() const;

    // The state as it is sent now.
    QByteArray document();

    // Which frames a page may be in, or hold.
    enum class Framing {
        None,     // in none
        Framed,   // in the control page's (the broadcast pages, its thumbnails)
        Framing,  // holds those (the control page; itself in none)
    };
    // The Content-Security-Policy the pages are served with (asked for by
    // `host`, when it is not one of 127.0.0.1's names).
    QByteArray contentSecurityPolicy(const QByteArray &host = {}, Framing framing = Framing::None) const;

signals:
    // After a document went out to every connected page.
    void published();

private:
    using Answer = std::function<PageResponse(const PageRequest &)>;
    // One path the server answers.
    struct Route
    {
        enum Kind {
            Exact,     // that path alone
            Below,     // every path that starts with it (it ends in '/')
            WebSocket, // the handshake, nothing else
            Control,   // POSTs to every path below it, each with the token
        };
        QByteArray path;
        Answer answer; // a GET (Control: a POST) that passed the access checks
        Kind kind = Exact;
        Framing framing = Framing::None;
        bool tokenAlways = false; // on loopback too (the control page)
    };

    struct Client
    {
        QWebSocket *socket = nullptr;
        bool behind = false; // a newer state waits until the last one is taken
    };

    void addRoutes();
    // The exact route, else the longest one below which `path` lies; null when none.
    const Route *routeFor(const QByteArray &path) const;
    PageResponse answer(const PageRequest &request);
    int upgrade(const PageRequest &request, QTcpSocket *socket);
    void acceptWebSockets();
    bool isOpenPage(const QTcpSocket &socket) const;
    void send(QWebSocket *socket);
    void deliver(Client &client);
    void caughtUp(QWebSocket *socket);
    void stateChanged();
    bool hostAllowed(const QByteArray &host) const;
    bool tokenGiven(const PageRequest &request) const;
    // Whether it carries the token, by its address or the cookie, wherever we listen.
    bool carriesToken(const PageRequest &request) const;
    QByteArray addresses(const PageRequest &request) const;
    PageResponse flatFeed(const PageRequest &request, OnAirModel::Graphic graphic, FlatFeed::Format format) const;
    // The operator's own pages: a file of a folder under <data folder>/Pages/,
    // and the list of those folders.
    PageResponse templateFile(const PageRequest &request) const;
    QByteArray templateList() const;

    PageContext &m_dm;
    OverlayState &m_state;
    quint16 m_requestedPort;
    QHostAddress m_address{QHostAddress::LocalHost};
    AccessToken m_token;
    ControlApi m_control;
    ArchivePages m_archive;
    PageLimits m_limits;
    QStringList m_fontFolders;
    QList<Route> m_routes;
    PageListener *m_listener = nullptr;
    QWebSocketServer m_webSockets;
    QList<Client> m_clients;
    QByteArray m_document;
    QString m_message;
    bool m_stale = true;
};
