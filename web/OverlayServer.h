#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class OverlayState;
class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;
class QTcpServer;
class QWebSocket;
class TDM;

// The overlay pages for the video mixers' browser sources: the pages built
// into the program, the state as one JSON document, and over a WebSocket
// the whole state at once, then every change as it happens. It listens on
// 127.0.0.1 alone, so nothing on the LAN can reach it.
class OverlayServer : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 58093;

    // `port` 0 takes any free one (tests).
    OverlayServer(TDM &dm, OverlayState &state, quint16 port = DefaultPort, QObject *parent = nullptr);
    ~OverlayServer() override;

    // Where the Tahoma files the pages may load are; without them the pages
    // fall back to another sans-serif face.
    void setFontFolder(const QString &folder) { m_fontFolder = folder; }

    // Starts listening. When the port cannot be had the crash reporter says
    // so, once, and the program goes on without the pages: false.
    bool start();
    // Closes every page's connection and stops listening.
    void stop();

    bool isListening() const;
    QHostAddress address() const;
    quint16 port() const;
    int clientCount() const { return int(m_clients.size()); }

    // The state as it is sent now.
    QByteArray document();

    // The Content-Security-Policy the pages are served with.
    QByteArray contentSecurityPolicy() const;

signals:
    // After a document went out to every connected page.
    void published();

private:
    void addRoutes();
    void acceptWebSockets();
    void stateChanged();
    bool fromThisMachine(const QHttpServerRequest &request) const;
    bool allowedOrigin(const QString &origin) const;
    QHttpServerResponse resource(const QHttpServerRequest &request, const QString &file, const QByteArray &mimeType) const;
    QHttpServerResponse font(const QHttpServerRequest &request, const QString &file) const;
    QHttpServerResponse state(const QHttpServerRequest &request);
    // The operator's own pages: a file of a folder under <data folder>/Pages/,
    // and the list of those folders.
    QHttpServerResponse templateFile(const QHttpServerRequest &request) const;
    QHttpServerResponse templateList(const QHttpServerRequest &request) const;

    TDM &m_dm;
    OverlayState &m_state;
    quint16 m_requestedPort;
    QString m_fontFolder;
    std::unique_ptr<QHttpServer> m_http;
    QTcpServer *m_tcp = nullptr;
    QList<QWebSocket *> m_clients;
    QByteArray m_document;
    bool m_stale = true;
};
