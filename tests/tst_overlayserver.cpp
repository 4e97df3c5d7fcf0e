// The overlay pages' server in this process: what it serves and with which
// headers (the operator's templates too), the WebSocket's whole state and
// its changes, a second page, the port already taken, that it answers on
// 127.0.0.1 alone; what it refuses to
// hold, its cap and time limits, pages that stop reading, and the token
// off loopback; and clients that mean harm: a cap kept full of heads that
// never end, a flood of pings never read, templates swapped for a FIFO or a
// link while they are asked for, downloads never read.
#include "support/OverlayPagesFixture.h"
#include "support/HostileClients.h"
#include "support/PageHttp.h"
#include "support/TestSeams.h"

#include "console/Main.h"
#include "core/Fonts.h"
#include "core/QuorvaneProgram.h"
#include "overlays/ListGrid.h"
#include "core/SettingsFile.h"
#include "web/OverlayServer.h"
#include "web/WebSettings.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <QJsonArray>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using PageHttp::get;
using PageHttp::Reply;

// A page's WebSocket, keeping every message it gets.
class Page : public QObject
{
public:
    explicit Page(quint16 port, const QString &origin = {}, const QString &path = u"/ws"_s) : m_socket(origin)
    {
        connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) { messages << text; });
        m_socket.open(QUrl(u"ws://127.0.0.1:%1%2"_s.arg(port).arg(path)));
    }
    bool waitForMessages(int count, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return messages.size() >= count; }, timeoutMs);
    }
    QJsonObject last() const { return QJsonDocument::fromJson(messages.last().toUtf8()).object(); }
    QWebSocket &socket() { return m_socket; }
    QStringList messages;

private:
    QWebSocket m_socket;
};

// Sends `bytes` as they are; what came back and whether the server closed.
struct Exchange
{
    int status = 0;
    QByteArray raw;
    bool closed = false;
};

Exchange exchange(quint16 port, const QByteArray &bytes, int timeoutMs = 3000)
{
    QTcpSocket socket;
    Exchange result;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { result.raw += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [&] { result.closed = true; });
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000))
        return result;
    socket.write(bytes);
    (void)QTest::qWaitFor([&] { return result.closed; }, timeoutMs);
    result.status = result.raw.startsWith("HTTP/1.1 ") ? result.raw.mid(9, 3).toInt() : 0;
    return result;
}

// A WebSocket client on a bare socket of the system's that reads only when
// told, with a small receive buffer: what it takes is split into frames.
class RawPage
{
public:
    RawPage(quint16 port, const QByteArray &path = "/ws", const QByteArray &host = {})
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return;
        const QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: "
                                   + (host.isEmpty() ? "127.0.0.1:" + QByteArray::number(port) : host)
                                   + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                     "Sec-WebSocket-Version: 13\r\nOrigin: null\r\n\r\n";
        (void)::send(m_fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        (void)QTest::qWaitFor([&] {
            receive();
            return buffer.contains("\r\n\r\n") || closed;
        }, 5000);
        status = buffer.startsWith("HTTP/1.1 ") ? buffer.mid(9, 3).toInt() : 0;
        buffer = buffer.mid(buffer.indexOf("\r\n\r\n") + 4);
    }
    ~RawPage() { ::close(m_fd); }
    RawPage(const RawPage &) = delete;
    RawPage &operator=(const RawPage &) = delete;

    // Reads what is there and splits it into text frames.
    void take()
    {
        receive();
        for (;;) {
            if (buffer.size() < 2)
                return;
            const auto b = [this](qsizetype i) { return quint64(quint8(buffer[i])); };
            quint64 length = b(1) & 0x7F;
            qsizetype at = 2;
            if (length == 126) {
                if (buffer.size() < 4)
                    return;
                length = (b(2) << 8) | b(3);
                at = 4;
            } else if (length == 127) {
                if (buffer.size() < 10)
                    return;
                length = 0;
                for (int i = 2; i < 10; ++i)
                    length = (length << 8) | b(i);
                at = 10;
            }
            if (quint64(buffer.size() - at) < length)
                return;
            if ((b(0) & 0x0F) == 1)
                frames.append(buffer.mid(at, qsizetype(length)));
            buffer.remove(0, at + qsizetype(length));
        }
    }
    // Sends what the kernel takes of `bytes` now: how much, or -1 once the
    // server closed.
    qint64 sendSome(const QByteArray &bytes)
    {
        const ssize_t sent = ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0)
            return sent;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
    QByteArray buffer;
    QList<QByteArray> frames;
    int status = 0;
    bool closed = false;

private:
    void receive()
    {
        char chunk[65536];
        for (;;) {
            const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (got > 0) {
                buffer.append(chunk, got);
                continue;
            }
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                closed = true;
            return;
        }
    }
    int m_fd = -1;
};

qint64 residentKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void raiseFileLimit()
{
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
}

bool accepts(const QHostAddress &address, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    (void)QTest::qWaitFor([&] { return socket.state() != QAbstractSocket::ConnectingState
                                 && socket.state() != QAbstractSocket::HostLookupState; }, 3000);
    return socket.state() == QAbstractSocket::ConnectedState;
}

} // namespace

class tst_OverlayServer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void servesPagesWithTheirHeaders_data();
    void servesPagesWithTheirHeaders();
    void refusesOtherHostNames();
    void theFaviconIsNoContentBehindTheSameGate();
    void servesTheOperatorsTemplates_data();
    void servesTheOperatorsTemplates();
    void listsTheTemplateFolders();
    void aPageGetsTheWholeStateThenEachChange();
    void aSecondPageGetsTheCurrentStateAtOnce();
    void webSocketIsOpenToAnyPageByOurNamesOnly();
    void theStateIsAnOpenDocumentedFeed();
    void inlineStylesButOnlyOurScripts();
    void refusesWhatItWillNotHold_data();
    void refusesWhatItWillNotHold();
    void answersInTurnOnOneConnection();
    void aSlowHeadIsClosed();
    void anIdleConnectionIsClosedButNotAnOpenPage();
    void anOpenPageOutlivesTheHandshakeGuard();
    void theHandshakeGuardGoesWithItsConnection_data();
    void theHandshakeGuardGoesWithItsConnection();
    void atTheCapTheOldestWithoutARequestMakesRoom();
    void aCapKeptFullOfUnendingHeadsLetsEveryPageIn();
    void aPingFloodNeverReadIsClosedAtItsBound();
    void templatesSwappedForFifosAndLinksServeNothingElse_data();
    void templatesSwappedForFifosAndLinksServeNothingElse();
    void unreadDownloadsHoldOnlyAPieceEach();
    void aPageThatNeverReadsGetsOnlyTheNewestState();
    void aPageFarBehindIsClosed();
    void offLoopbackEveryRequestNeedsTheToken();
    void webSettings();
    void listensOn127001Only();
    void takenPortIsReportedOnceAndTheProgramGoesOn();
    void programFeedsThePages();

private:
    std::unique_ptr<OverlayPagesFixture> m_f;
    std::unique_ptr<OverlayServer> m_server;
};

void tst_OverlayServer::init()
{
    m_f = std::make_unique<OverlayPagesFixture>();
    QVERIFY(m_f->dm().startedUp());
    m_server = std::make_unique<OverlayServer>(m_f->dm(), m_f->state(), 0);
    m_server->setFontFolders(Fonts::PageFontFolders);
    QVERIFY(m_server->start());
}

void tst_OverlayServer::cleanup()
{
    m_server.reset();
    QVERIFY2(m_f->data().reports().isEmpty(), qPrintable(m_f->data().reports().value(0).text));
    m_f.reset();
}

void tst_OverlayServer::servesPagesWithTheirHeaders_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("contains");
    QTest::newRow("index") << "/"_ba << 200 << "text/html; charset=utf-8"_ba << "/state.json"_ba;
    for (const QByteArray &path : {"/dive"_ba, "/start"_ba, "/rank"_ba, "/judges"_ba})
        QTest::newRow(path.constData()) << path << 200 << "text/html; charset=utf-8"_ba << "/overlay.js"_ba;
    QTest::newRow("a page with its background") << "/dive?background=solid"_ba << 200 << "text/html; charset=utf-8"_ba << "/overlay.css"_ba;
    QTest::newRow("script") << "/overlay.js"_ba << 200 << "text/javascript; charset=utf-8"_ba << "textContent"_ba;
    QTest::newRow("style") << "/overlay.css"_ba << 200 << "text/css; charset=utf-8"_ba << "@font-face"_ba;
    QTest::newRow("layout") << "/layout.json"_ba << 200 << "application/json"_ba << "\"dive-synchro\""_ba;
    QTest::newRow("state") << "/state.json"_ba << 200 << "application/json"_ba << "\"scoreBText\""_ba;
    QTest::newRow("index script") << "/index.js"_ba << 200 << "text/javascript; charset=utf-8"_ba << "/addresses.json"_ba;
    QTest::newRow("index style") << "/index.css"_ba << 200 << "text/css; charset=utf-8"_ba << QByteArray();
    QTest::newRow("addresses") << "/addresses.json"_ba << 200 << "application/json"_ba << "\"origins\""_ba;
    QTest::newRow("Tahoma") << "/fonts/tahoma.ttf"_ba << 200 << "font/ttf"_ba << QByteArray();
    QTest::newRow("Tahoma bold") << "/fonts/tahomabd.ttf"_ba << 200 << "font/ttf"_ba << QByteArray();
    QTest::newRow("broadcast face") << "/fonts/RobotoCondensed-Regular.ttf"_ba << 200 << "font/ttf"_ba << QByteArray();
    QTest::newRow("broadcast face bold") << "/fonts/RobotoCondensed-Bold.ttf"_ba << 200 << "font/ttf"_ba << QByteArray();
    QTest::newRow("Farsi face") << "/fonts/NotoSansArabic-Regular.ttf"_ba << 200 << "font/ttf"_ba << QByteArray();
    QTest::newRow("Farsi face bold") << "/fonts/NotoSansArabic-Bold.ttf"_ba << 200 << "font/ttf"_ba << QByteArray();
    QTest::newRow("no other font") << "/fonts/arial.ttf"_ba << 404 << QByteArray() << QByteArray();
    for (const QByteArray &path : {"/broadcast/dive"_ba, "/broadcast/rank"_ba, "/broadcast/start"_ba,
                                   "/broadcast/judges"_ba, "/broadcast/leaderboard?n=8"_ba})
        QTest::newRow(path.constData()) << path << 200 << "text/html; charset=utf-8"_ba << "/broadcast.js"_ba;
    QTest::newRow("broadcast script") << "/broadcast.js"_ba << 200 << "text/javascript; charset=utf-8"_ba << "textContent"_ba;
    QTest::newRow("broadcast style") << "/broadcast.css"_ba << 200 << "text/css; charset=utf-8"_ba << "--safe-x"_ba;
    QTest::newRow("no other broadcast page") << "/broadcast/other"_ba << 404 << QByteArray() << QByteArray();
    QTest::newRow("nothing else") << "/etc/passwd"_ba << 404 << QByteArray() << QByteArray();
    QTest::newRow("no folder walking") << "/fonts/../layout.json"_ba << 404 << QByteArray() << QByteArray();
}

void tst_OverlayServer::servesPagesWithTheirHeaders()
{
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, contains);
    if (path.startsWith("/fonts/") && status == 200
        && std::none_of(Fonts::PageFontFolders.begin(), Fonts::PageFontFolders.end(), [&](const QString &folder) {
               return QFile::exists(folder + QString::fromLatin1(path.mid(7)));
           }))
        QSKIP("the font's package is not installed (scripts/packages.txt)");
    const Reply reply = get(m_server->port(), path);
    QCOMPARE(reply.status, status);
    if (status != 200)
        return;
    QCOMPARE(reply.headers.value("content-type"), type);
    QVERIFY(reply.body.contains(contains));
    // Only the broadcast pages may be in a frame: the control page's thumbnails.
    QCOMPARE(reply.headers.value("content-security-policy"),
             m_server->contentSecurityPolicy({}, path.startsWith("/broadcast/") ? OverlayServer::Framing::Framed
                                                                                  : OverlayServer::Framing::None));
    QVERIFY(reply.headers.value("content-security-policy").startsWith("default-src 'none'; script-src 'self';"));
    QCOMPARE(reply.headers.value("x-content-type-options"), "nosniff"_ba);
}

void tst_OverlayServer::refusesOtherHostNames()
{
    // A site whose name is made to point at 127.0.0.1 still sends its own name.
    const QByteArray port = QByteArray::number(m_server->port());
    QCOMPARE(get(m_server->port(), "/state.json", "attacker.example:" + port).status, 403);
    QCOMPARE(get(m_server->port(), "/dive", "attacker.example:" + port).status, 403);
    QCOMPARE(get(m_server->port(), "/state.json", "localhost:" + port).status, 200);
}

void tst_OverlayServer::theFaviconIsNoContentBehindTheSameGate()
{
    // Asked for at every page load: answered, not with a 404 in the
    // browser's console, and with no length that would hold the next answer.
    const quint16 port = m_server->port();
    const Reply icon = get(port, "/favicon.ico");
    QCOMPARE(icon.status, 204);
    QVERIFY(icon.body.isEmpty());
    QVERIFY(!icon.headers.contains("content-length"));
    QVERIFY(!icon.headers.contains("content-type"));
    QCOMPARE(icon.headers.value("x-content-type-options"), "nosniff"_ba);
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    const Exchange inTurn = exchange(port, "GET /favicon.ico HTTP/1.1\r\n" + host + "\r\n"
                                           "GET /state.json HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
    QVERIFY(inTurn.closed);
    QVERIFY(inTurn.raw.startsWith("HTTP/1.1 204 No Content\r\n"));
    QCOMPARE(inTurn.raw.count("HTTP/1.1 200 OK"), 1);
    QVERIFY(inTurn.raw.contains("scoreBText"));
    // Another site's name is refused here as everywhere.
    QCOMPARE(get(port, "/favicon.ico", "attacker.example:" + QByteArray::number(port)).status, 403);
}

namespace {

// <data folder>/Pages with two templates, a hidden folder, a folder that is
// a link elsewhere, and beside Pages a file no template may reach.
void makeTemplates(const QString &dataDir)
{
    const QDir data(dataDir);
    QVERIFY(data.mkpath(u"Pages/show/css"_s) && data.mkpath(u"Pages/other"_s) && data.mkpath(u"Pages/.git"_s));
    const auto write = [&data](const QString &path, const QByteArray &content) {
        QFile file(data.filePath(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write(u"secret.txt"_s, "SECRET beside Pages");
    write(u"Pages/show/index.html"_s, "<!DOCTYPE html><h1>show</h1>");
    write(u"Pages/show/css/look.css"_s, "body { color: red; }");
    write(u"Pages/show/logo.png"_s, "\x89PNG\r\n\x1a\n");
    write(u"Pages/show/setup.exe"_s, "MZ");
    write(u"Pages/show/.env.txt"_s, "hidden");
    write(u"Pages/other/secret.txt"_s, "SECRET of another template");
    QVERIFY(QFile::link(data.filePath(u"secret.txt"_s), data.filePath(u"Pages/show/link.txt"_s)));
    QVERIFY(QFile::link(data.filePath(u"Pages/other/secret.txt"_s), data.filePath(u"Pages/show/sibling.txt"_s)));
    QVERIFY(QFile::link(data.filePath(u"Pages/show/index.html"_s), data.filePath(u"Pages/show/same.html"_s)));
    QVERIFY(QFile::link(data.absolutePath(), data.filePath(u"Pages/linked"_s)));
}

} // namespace

void tst_OverlayServer::servesTheOperatorsTemplates_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("contains");
    const QByteArray html = "text/html; charset=utf-8";
    QTest::newRow("the folder's page") << "/pages/show/"_ba << 200 << html << "<h1>show"_ba;
    QTest::newRow("a page by name") << "/pages/show/index.html?token=x"_ba << 200 << html << "<h1>show"_ba;
    QTest::newRow("a style in a subfolder") << "/pages/show/css/look.css"_ba << 200 << "text/css; charset=utf-8"_ba << "color"_ba;
    QTest::newRow("an image") << "/pages/show/logo.png"_ba << 200 << "image/png"_ba << "PNG"_ba;
    QTest::newRow("an encoded name") << "/pages/sh%6Fw/logo.png"_ba << 200 << "image/png"_ba << "PNG"_ba;
    QTest::newRow("the folder without its slash") << "/pages/show"_ba << 301 << QByteArray() << QByteArray();
    QTest::newRow("dots up to the data folder") << "/pages/show/../../secret.txt"_ba << 403 << QByteArray() << QByteArray();
    QTest::newRow("dots into another template") << "/pages/show/../other/secret.txt"_ba << 403 << QByteArray() << QByteArray();
    QTest::newRow("encoded dots") << "/pages/show/%2e%2e/%2E%2E/secret.txt"_ba << 403 << QByteArray() << QByteArray();
    QTest::newRow("an encoded separator") << "/pages/show/..%2F..%2Fsecret.txt"_ba << 403 << QByteArray() << QByteArray();
    QTest::newRow("an encoded backslash") << "/pages/show/..%5C..%5Csecret.txt"_ba << 403 << QByteArray() << QByteArray();
    QTest::newRow("a link out of Pages") << "/pages/show/link.txt"_ba << 403 << QByteArray() << QByteArray();
    QTest::newRow("a link to another template") << "/pages/show/sibling.txt"_ba << 403 << QByteArray() << QByteArray();
    QTest::newRow("a link inside its own folder") << "/pages/show/same.html"_ba << 403 << QByteArray() << QByteArray();
    QTest::newRow("a folder that is a link") << "/pages/linked/secret.txt"_ba << 403 << QByteArray() << QByteArray();
    QTest::newRow("a hidden file") << "/pages/show/.env.txt"_ba << 403 << QByteArray() << QByteArray();
    QTest::newRow("a file type not served") << "/pages/show/setup.exe"_ba << 404 << QByteArray() << QByteArray();
    QTest::newRow("a folder is no file") << "/pages/show/css"_ba << 404 << QByteArray() << QByteArray();
    QTest::newRow("no such template") << "/pages/none/index.html"_ba << 404 << QByteArray() << QByteArray();
}

void tst_OverlayServer::servesTheOperatorsTemplates()
{
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, contains);
    makeTemplates(m_f->dm().DataDir());
    const Reply reply = get(m_server->port(), path);
    QCOMPARE(reply.status, status);
    QVERIFY2(!reply.body.contains("SECRET"), reply.body.constData());
    if (status >= 400) {
        QVERIFY(reply.body.isEmpty());
        return;
    }
    // The same headers as the built-in pages.
    QCOMPARE(reply.headers.value("x-content-type-options"), "nosniff"_ba);
    // Only the broadcast pages may be in a frame: the control page's thumbnails.
    QCOMPARE(reply.headers.value("content-security-policy"),
             m_server->contentSecurityPolicy({}, path.startsWith("/broadcast/") ? OverlayServer::Framing::Framed
                                                                                  : OverlayServer::Framing::None));
    QCOMPARE(reply.headers.value("cache-control"), "no-store"_ba);
    if (status == 301)
        QCOMPARE(reply.headers.value("location"), path + '/');
    if (status != 200)
        return;
    QCOMPARE(reply.headers.value("content-type"), type);
    QVERIFY(reply.body.contains(contains));
    // Another site's name is refused here as everywhere.
    QCOMPARE(get(m_server->port(), path, "attacker.example:" + QByteArray::number(m_server->port())).status, 403);
}

void tst_OverlayServer::listsTheTemplateFolders()
{
    // None yet: an empty list, not an error.
    Reply reply = get(m_server->port(), "/pages.json");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, R"({"templates":[]})"_ba);
    makeTemplates(m_f->dm().DataDir());
    reply = get(m_server->port(), "/pages.json");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.headers.value("content-type"), "application/json"_ba);
    // Folder names only: not the hidden one, not the link, nothing inside them.
    QCOMPARE(reply.body, R"({"templates":["other","show"]})"_ba);
}

void tst_OverlayServer::aPageGetsTheWholeStateThenEachChange()
{
    Page page(m_server->port());
    QVERIFY(page.waitForMessages(1));
    QCOMPARE(page.last().value(u"record").toBool(), false);

    m_f->dm().setShowRankList(true);
    QSignalSpy published(m_server.get(), &OverlayServer::published);
    m_f->import(OverlayPagesFixture::listRecord(2, 20, 1).set(u"DiverA"_s, u"Zoë <Ashworth>"_s));
    QVERIFY(page.waitForMessages(2));
    // One import, one message, whatever it changed.
    QTest::qWait(50);
    QCOMPARE(page.messages.size(), 2);
    QCOMPARE(published.count(), 1);
    const QJsonObject state = page.last();
    QCOMPARE(state.value(u"scoreBText").toObject().value(u"DiverA").toString(), u"Zoë <Ashworth>"_s);
    QCOMPARE(state.value(u"lists").toObject().value(u"rank").toObject().value(u"rows").toArray().size(), 16);
    QVERIFY(!page.messages.last().contains(u'<'));

    m_f->dm().dispatch().NextPageOfList();
    QVERIFY(page.waitForMessages(3));
    QCOMPARE(page.last().value(u"page").toObject().value(u"first").toInt(), 17);

    m_f->dm().languages().activate(4);
    QVERIFY(page.waitForMessages(4));
    QCOMPARE(page.last().value(u"texts").toObject().value(u"start").toObject().value(u"lblStartList").toString(),
             u"Startliste"_s);
}

void tst_OverlayServer::aSecondPageGetsTheCurrentStateAtOnce()
{
    Page first(m_server->port());
    QVERIFY(first.waitForMessages(1));
    m_f->import(OverlayPagesFixture::listRecord(1, 5, 2).set(u"DiverA"_s, u"Mira Castellane"_s));
    QVERIFY(first.waitForMessages(2));

    Page second(m_server->port(), u"http://localhost:%1"_s.arg(m_server->port()));
    QVERIFY(second.waitForMessages(1));
    QCOMPARE(second.messages.first(), first.messages.last());
    QCOMPARE(second.last().value(u"dive").toObject().value(u"window").toString(), u"individual"_s);
    // The document a polling tool reads is the same.
    QCOMPARE(get(m_server->port(), "/state.json").body, second.messages.first().toUtf8());
    QCOMPARE(m_server->clientCount(), 2);
}

void tst_OverlayServer::webSocketIsOpenToAnyPageByOurNamesOnly()
{
    // A template opened from disk ("null"), another local tool's page, a tool
    // that sends no origin: each gets the state.
    for (const QString &origin : {u"null"_s, u"http://127.0.0.1:8080"_s, u"https://templates.example"_s, QString()}) {
        Page page(m_server->port(), origin);
        QVERIFY2(page.waitForMessages(1), qPrintable(origin));
        QCOMPARE(page.last().value(u"version"_s).toInt(), StateDocument::Version);
    }
    // The name a rebinding site would send, and any other address, are not.
    RawPage rebinding(m_server->port(), "/ws", "attacker.example:" + QByteArray::number(m_server->port()));
    QCOMPARE(rebinding.status, 403);
    QVERIFY(QTest::qWaitFor([&] {
        rebinding.take();
        return rebinding.closed;
    }, 5000));
    Page elsewhere(m_server->port(), {}, u"/other"_s);
    QVERIFY(QTest::qWaitFor([&] { return elsewhere.socket().state() == QAbstractSocket::UnconnectedState; }, 5000));
    QVERIFY(elsewhere.messages.isEmpty());
    QTRY_COMPARE(m_server->clientCount(), 0);
}

void tst_OverlayServer::theStateIsAnOpenDocumentedFeed()
{
    const Reply state = get(m_server->port(), "/state.json");
    QCOMPARE(state.status, 200);
    QCOMPARE(state.headers.value("access-control-allow-origin"), "*"_ba);
    const Reply schema = get(m_server->port(), "/state.schema.json");
    QCOMPARE(schema.status, 200);
    QCOMPARE(schema.headers.value("content-type"), "application/schema+json"_ba);
    const QJsonObject described = QJsonDocument::fromJson(schema.body).object();
    QCOMPARE(described.value(u"properties"_s).toObject().value(u"version"_s).toObject().value(u"const"_s).toInt(),
             StateDocument::Version);
    // Every member of the document is described, and nothing else.
    const QJsonObject document = QJsonDocument::fromJson(state.body).object();
    QStringList described_keys = described.value(u"properties"_s).toObject().keys();
    QStringList document_keys = document.keys();
    described_keys.sort();
    document_keys.sort();
    QCOMPARE(document_keys, described_keys);
}

void tst_OverlayServer::inlineStylesButOnlyOurScripts()
{
    const QByteArray policy = get(m_server->port(), "/dive").headers.value("content-security-policy");
    QVERIFY2(policy.contains("style-src 'self' 'unsafe-inline';"), policy.constData());
    QVERIFY2(policy.contains("script-src 'self';"), policy.constData());
    QVERIFY(!policy.contains("unsafe-eval"));
    QCOMPARE(policy.count("unsafe-inline"), 1);
}

void tst_OverlayServer::refusesWhatItWillNotHold_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    const QByteArray host = "Host: 127.0.0.1:%PORT%\r\n";
    QTest::newRow("a body, from another site") << "POST /state.json HTTP/1.1\r\nHost: evil.example\r\nContent-Length: 2500000000\r\n\r\n"_ba
                                                    + QByteArray(256 * 1024, 'x') << 413;
    QTest::newRow("a control body past 1 KiB") << "POST /api/graphics/dive/take HTTP/1.1\r\n"_ba + host
                                                      + "Content-Type: application/json\r\nContent-Length: 1025\r\n\r\n"
                                                      + QByteArray(1025, ' ') << 413;
    QTest::newRow("a chunked control body") << "POST /api/graphics/dive/take HTTP/1.1\r\n"_ba + host
                                                   + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n" << 411;
    QTest::newRow("OPTIONS, a browser asking leave for another site") << "OPTIONS /api/graphics/dive/take HTTP/1.1\r\n"_ba + host
                                                                            + "Origin: http://evil.example\r\n\r\n" << 405;
    QTest::newRow("a body on a GET") << "GET /state.json HTTP/1.1\r\n"_ba + host + "Content-Length: 10\r\n\r\n0123456789" << 413;
    QTest::newRow("a chunked body") << "GET /state.json HTTP/1.1\r\n"_ba + host + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n" << 413;
    QTest::newRow("PUT") << "PUT /dive HTTP/1.1\r\n"_ba + host + "\r\n" << 405;
    QTest::newRow("a head past 16 KiB") << "GET /dive HTTP/1.1\r\n"_ba + host + "X-Big: " + QByteArray(17 * 1024, 'a') + "\r\n\r\n" << 431;
    QTest::newRow("a header without end") << "GET /dive HTTP/1.1\r\n"_ba + host + "X-Big: " + QByteArray(1024 * 1024, 'a') << 431;
    QTest::newRow("a request line without end") << "GET /" + QByteArray(64 * 1024, 'a') << 431;
    QTest::newRow("the WebSocket's address without Upgrade") << "GET /ws HTTP/1.1\r\n"_ba + host + "\r\n" + QByteArray(4096, 'z') << 426;
    QTest::newRow("not HTTP") << "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n"_ba << 400;
    QTest::newRow("an upgrade elsewhere") << "GET /state.json HTTP/1.1\r\n"_ba + host
                                                + "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n" << 404;
}

void tst_OverlayServer::refusesWhatItWillNotHold()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    request.replace("%PORT%", QByteArray::number(m_server->port()));
    const Exchange answer = exchange(m_server->port(), request);
    QVERIFY2(answer.closed, answer.raw.left(200).constData());
    QCOMPARE(answer.status, status);
    // Nothing but the answer's head.
    QVERIFY(answer.raw.endsWith("Content-Length: 0\r\nConnection: close\r\n\r\n"));
    QTRY_COMPARE(m_server->connectionCount(), 0);
}

void tst_OverlayServer::answersInTurnOnOneConnection()
{
    // Requests sent back to back on one connection, the last asking to close.
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(m_server->port()) + "\r\n";
    const Exchange answer = exchange(m_server->port(), "GET /layout.json HTTP/1.1\r\n" + host + "\r\n"
                                                       "GET /state.json HTTP/1.1\r\n" + host + "\r\n"
                                                       "GET /nothing HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
    QVERIFY(answer.closed);
    QCOMPARE(answer.raw.count("HTTP/1.1 200 OK"), 2);
    QCOMPARE(answer.raw.count("HTTP/1.1 404"), 1);
    QVERIFY(answer.raw.indexOf("dive-synchro") < answer.raw.indexOf("scoreBText"));
}

void tst_OverlayServer::aSlowHeadIsClosed()
{
    // A head begun and never ended: closed once its time is up, not before.
    QTcpSocket socket;
    bool closed = false;
    connect(&socket, &QTcpSocket::disconnected, this, [&] { closed = true; });
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000));
    QElapsedTimer sent;
    sent.start();
    socket.write("GET /dive HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    // Dribbling on does not buy it time.
    for (int i = 0; i < 30 && !closed; ++i) {
        QTest::qWait(100);
        socket.write("X");
    }
    QVERIFY(!closed);
    QVERIFY(QTest::qWaitFor([&] { return closed; }, 10000));
    QVERIFY2(sent.elapsed() >= m_server->limits().headMs - 100, qPrintable(QString::number(sent.elapsed())));
    QTRY_COMPARE(m_server->connectionCount(), 0);
}

void tst_OverlayServer::anIdleConnectionIsClosedButNotAnOpenPage()
{
    m_server.reset();
    m_server = std::make_unique<OverlayServer>(m_f->dm(), m_f->state(), 0);
    PageLimits limits;
    limits.idleMs = 400;
    m_server->setLimits(limits);
    QVERIFY(m_server->start());

    Page page(m_server->port());
    QVERIFY(page.waitForMessages(1));
    QTcpSocket idle;
    bool closed = false;
    connect(&idle, &QTcpSocket::disconnected, this, [&] { closed = true; });
    idle.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(QTest::qWaitFor([&] { return idle.state() == QAbstractSocket::ConnectedState; }, 3000));
    idle.write("GET /layout.json HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_server->port()) + "\r\n\r\n");
    QVERIFY(QTest::qWaitFor([&] { return closed; }, 5000));
    QVERIFY(idle.readAll().startsWith("HTTP/1.1 200 OK"));
    QTest::qWait(600);
    QCOMPARE(page.socket().state(), QAbstractSocket::ConnectedState);
    QCOMPARE(m_server->clientCount(), 1);
}

void tst_OverlayServer::anOpenPageOutlivesTheHandshakeGuard()
{
    m_server.reset();
    m_server = std::make_unique<OverlayServer>(m_f->dm(), m_f->state(), 0);
    PageLimits limits;
    limits.handshakeMs = 200;
    m_server->setLimits(limits);
    QVERIFY(m_server->start());

    Page page(m_server->port());
    QVERIFY(page.waitForMessages(1));
    bool closed = false;
    connect(&page.socket(), &QWebSocket::disconnected, this, [&] { closed = true; });
    // Well past the guard meant for a handshake that never completes.
    QTest::qWait(3 * limits.handshakeMs + 1000);
    QVERIFY(!closed);
    QCOMPARE(m_server->clientCount(), 1);
    m_f->import(OverlayPagesFixture::listRecord(1, 3, 1));
    QVERIFY(page.waitForMessages(2));
}

void tst_OverlayServer::theHandshakeGuardGoesWithItsConnection_data()
{
    QTest::addColumn<QByteArray>("handshake");
    QTest::addColumn<bool>("opens");
    const QByteArray head = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:%PORT%\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
    QTest::newRow("a page") << head + "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n" << true;
    QTest::newRow("no key") << head + "Sec-WebSocket-Version: 13\r\n\r\n" << false;
    QTest::newRow("a version we do not speak") << head + "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 99\r\n\r\n"
                                              << false;
}

void tst_OverlayServer::theHandshakeGuardGoesWithItsConnection()
{
    // Connections that come and go, whether their handshake worked or not,
    // leave nothing armed behind them: no timer of theirs outlives them.
    QFETCH(QByteArray, handshake);
    QFETCH(bool, opens);
    m_server.reset();
    m_server = std::make_unique<OverlayServer>(m_f->dm(), m_f->state(), 0);
    PageLimits limits;
    limits.handshakeMs = 300;
    m_server->setLimits(limits);
    QVERIFY(m_server->start());
    handshake.replace("%PORT%", QByteArray::number(m_server->port()));
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    QVERIFY(dispatcher);
    // Single-shot timers live under the dispatcher until they fire.
    const qsizetype armed = dispatcher->children().size();
    constexpr int Connections = 20;
    for (int i = 0; i < Connections; ++i) {
        QTcpSocket socket;
        QByteArray raw;
        bool closed = false;
        connect(&socket, &QTcpSocket::readyRead, &socket, [&] { raw += socket.readAll(); });
        connect(&socket, &QTcpSocket::disconnected, &socket, [&] { closed = true; });
        socket.connectToHost(QHostAddress::LocalHost, m_server->port());
        QVERIFY(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000));
        socket.write(handshake);
        QVERIFY(QTest::qWaitFor([&] { return raw.contains("\r\n\r\n") || closed; }, 3000));
        QCOMPARE(raw.startsWith("HTTP/1.1 101"), opens);
        if (opens)
            QTRY_COMPARE(m_server->clientCount(), 1);
        socket.abort();
        // Gone well before the guard would have fired.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->connectionCount(), 0, limits.handshakeMs);
        QCOMPARE(m_server->clientCount(), 0);
    }
    QCOMPARE(dispatcher->children().size(), armed);
}

void tst_OverlayServer::atTheCapTheOldestWithoutARequestMakesRoom()
{
    m_server.reset();
    m_server = std::make_unique<OverlayServer>(m_f->dm(), m_f->state(), 0);
    PageLimits limits;
    limits.maxConnections = 4;
    m_server->setLimits(limits);
    QVERIFY(m_server->start());
    const quint16 port = m_server->port();
    const QByteArray request = "GET /layout.json HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n";

    // A connection whose request was answered, kept open for the next.
    const auto served = [&] {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, port);
        if (socket->waitForConnected(3000)) {
            socket->write(request);
            (void)QTest::qWaitFor([&] { return socket->bytesAvailable() > 0; }, 3000);
        }
        return socket;
    };
    // A connection whose head never ends; whether the server closed it.
    std::vector<std::unique_ptr<QTcpSocket>> begun;
    std::vector<bool> closed;
    const auto begin = [&] {
        begun.push_back(std::make_unique<QTcpSocket>());
        const size_t i = closed.size();
        closed.push_back(false);
        connect(begun.back().get(), &QTcpSocket::disconnected, this, [&closed, i] { closed[i] = true; });
        begun.back()->connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(begun.back()->waitForConnected(3000));
        begun.back()->write("GET /dive HTTP/1.1\r\nHost: 127.0.0.1");
    };

    Page page(port);
    QVERIFY(page.waitForMessages(1));
    const auto kept = served();
    QVERIFY(kept->readAll().startsWith("HTTP/1.1 200 OK"));
    begin();
    begin();
    QTRY_COMPARE(m_server->connectionCount(), 4);

    // A newcomer at the full cap takes the place of the oldest head, not of
    // the page or the answered connection.
    QCOMPARE(get(port, "/state.json").status, 200);
    QTRY_VERIFY(closed[0]);
    QVERIFY(!closed[1]);
    begin();
    QTRY_VERIFY(closed[1]);
    QVERIFY(!closed[2]);
    QCOMPARE(kept->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(page.socket().state(), QAbstractSocket::ConnectedState);
    kept->write(request);
    QVERIFY(QTest::qWaitFor([&] { return kept->bytesAvailable() > 0; }, 3000));

    // Every place held by a client that completed a request: refused at once.
    const auto second = served();
    const auto third = served();
    QTRY_VERIFY(closed[2]);
    QTRY_COMPARE(m_server->connectionCount(), 4);
    const Exchange refused = exchange(port, {});
    QVERIFY(refused.closed);
    QCOMPARE(refused.status, 503);
    QCOMPARE(m_server->connectionCount(), 4);
    // The page still follows, and a place freed is taken again.
    m_f->import(OverlayPagesFixture::listRecord(1, 3, 1));
    QVERIFY(page.waitForMessages(2));
    kept->abort();
    QTRY_COMPARE(m_server->connectionCount(), 3);
    QCOMPARE(get(port, "/state.json").status, 200);
}

void tst_OverlayServer::aCapKeptFullOfUnendingHeadsLetsEveryPageIn()
{
    // As many heads that never end as the cap holds, and more, each opened
    // again as soon as the server drops it: a page and its feed still get in
    // at their first try, every time.
    raiseFileLimit();
    m_server.reset();
    m_server = std::make_unique<OverlayServer>(m_f->dm(), m_f->state(), 0);
    PageLimits limits;
    limits.maxConnections = PageLimits::MostConnections;
    m_server->setLimits(limits);
    QVERIFY(m_server->start());
    const quint16 port = m_server->port();

    HostileClients::HalfHeads flood(port, PageLimits::MostConnections + 50);
    QVERIFY2(QTest::qWaitFor([&] { return m_server->connectionCount() == PageLimits::MostConnections; }, 10000),
             qPrintable(QString::number(m_server->connectionCount())));
    QVERIFY(QTest::qWaitFor([&] { return flood.reopened() > 100; }, 10000));
    constexpr int Tries = 20;
    for (int i = 0; i < Tries; ++i) {
        const long reopened = flood.reopened();
        const Reply reply = get(port, "/dive");
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.body.contains("overlay.js"));
        Page page(port);
        QVERIFY(page.waitForMessages(1));
        QVERIFY(flood.reopened() > reopened);
    }
    QCOMPARE(m_server->connectionCount(), PageLimits::MostConnections);
}

void tst_OverlayServer::aPingFloodNeverReadIsClosedAtItsBound()
{
    // Each ping makes the WebSocket write a pong by itself; a client that
    // never reads them holds no more of them than of states.
    RawPage flooder(m_server->port());
    QCOMPARE(flooder.status, 101);
    Page reading(m_server->port());
    QVERIFY(reading.waitForMessages(1));
    QTRY_COMPARE(m_server->clientCount(), 2);

    QByteArray ping("\x89\xFD\x11\x22\x33\x44", 6); // masked, 125 bytes
    ping += QByteArray(125, 'p');
    const QByteArray burst = ping.repeated(512);
    constexpr qint64 Most = qint64(64) * 1024 * 1024;
    qint64 sent = 0;
    QElapsedTimer clock;
    clock.start();
    bool closed = false;
    while (!closed && sent < Most && clock.elapsed() < 20000) {
        const qint64 n = flooder.sendSome(burst);
        closed = n < 0;
        sent += std::max<qint64>(n, 0);
        QCoreApplication::processEvents();
    }
    // The pings the kernel held on either side besides, a few megabytes.
    QVERIFY2(closed, qPrintable(u"%1 bytes of pings sent and not closed"_s.arg(sent)));
    QVERIFY2(sent < 32 * 1024 * 1024, qPrintable(QString::number(sent)));
    QTRY_COMPARE(m_server->clientCount(), 1);
    m_f->import(OverlayPagesFixture::listRecord(1, 3, 1));
    QVERIFY(reading.waitForMessages(2));
}

void tst_OverlayServer::templatesSwappedForFifosAndLinksServeNothingElse_data()
{
    QTest::addColumn<bool>("fifos");
    QTest::addColumn<bool>("links");
    QTest::newRow("a FIFO") << true << false;
    QTest::newRow("a link out of the folder") << false << true;
    QTest::newRow("both") << true << true;
}

void tst_OverlayServer::templatesSwappedForFifosAndLinksServeNothingElse()
{
    // A template's file swapped, over and over, for a plain file and a FIFO
    // or a link out of the folder, while it is asked for: the plain file is
    // served, the rest refused, and no request waits on a FIFO.
    QFETCH(bool, fifos);
    QFETCH(bool, links);
    makeTemplates(m_f->dm().DataDir());
    const QDir data(m_f->dm().DataDir());
    QVERIFY(data.mkpath(u"stage"_s));
    QMap<int, int> seen;
    {
        HostileClients::TemplateSwapper swapper(data.filePath(u"Pages/show"_s), data.filePath(u"stage"_s), fifos,
                                links ? data.filePath(u"secret.txt"_s) : QString(), 3);
        while (swapper.running()) {
            const Reply reply = get(m_server->port(), "/pages/show/race.txt");
            QVERIFY2(!reply.body.contains("SECRET") && !reply.body.contains("FIFO"), reply.body.constData());
            if (reply.status == 200)
                QCOMPARE(reply.body, "inside"_ba);
            else
                QVERIFY2(reply.status == 403 || reply.status == 404, qPrintable(QString::number(reply.status)));
            ++seen[reply.status];
        }
        QVERIFY(swapper.swaps() > 1000);
    }
    // Each shape was met: a FIFO is no file (404), a link is refused (403).
    QVERIFY2(seen.value(200) > 0 && (seen.value(404) > 0) == fifos && (seen.value(403) > 0) == links,
             qPrintable(u"200: %1, 403: %2, 404: %3"_s.arg(seen.value(200)).arg(seen.value(403)).arg(seen.value(404))));
}

void tst_OverlayServer::unreadDownloadsHoldOnlyAPieceEach()
{
    // The largest file a template may hold, asked for 50 times by clients
    // that never read: the server holds a piece of it for each, not the file.
    const QDir data(m_f->dm().DataDir());
    QVERIFY(data.mkpath(u"Pages/big"_s));
    QByteArray content(16 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 7 + i / 4096) & 0xFF);
    QFile file(data.filePath(u"Pages/big/clip.png"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    file.close();

    // A client that reads gets every byte.
    const Reply whole = get(m_server->port(), "/pages/big/clip.png");
    QCOMPARE(whole.status, 200);
    QCOMPARE(whole.headers.value("content-length"), QByteArray::number(content.size()));
    QVERIFY(whole.body == content);
    QTest::qWait(300);
    const qint64 before = residentKiB();

    constexpr int Downloads = 50;
    std::vector<int> held;
    const QByteArray request = "GET /pages/big/clip.png HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_server->port()) + "\r\n\r\n";
    for (int i = 0; i < Downloads; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_server->port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        QCOMPARE(::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL), ssize_t(request.size()));
        held.push_back(fd);
    }
    QTRY_COMPARE(m_server->connectionCount(), Downloads);
    QTest::qWait(1500);
    const qint64 after = residentKiB();
    for (const int fd : held)
        ::close(fd);
    QVERIFY2(after - before < 100 * 1024, qPrintable(u"%1 KiB before, %2 KiB after"_s.arg(before).arg(after)));
    QTRY_COMPARE(m_server->connectionCount(), 0);
}

void tst_OverlayServer::aPageThatNeverReadsGetsOnlyTheNewestState()
{
    RawPage stuck(m_server->port());
    QCOMPARE(stuck.status, 101);
    Page reading(m_server->port());
    QVERIFY(reading.waitForMessages(1));
    QTRY_COMPARE(m_server->clientCount(), 2);

    // Each import a state of a good size and different from the last.
    const QString filler(3000, u'w');
    constexpr int Imports = 150;
    for (int i = 0; i < Imports; ++i) {
        m_f->import(OverlayPagesFixture::listRecord(1, 5, 1, u"%1 %2"_s.arg(i).arg(filler)));
        QTest::qWait(2);
    }
    QVERIFY(reading.waitForMessages(Imports + 1));
    QVERIFY(QTest::qWaitFor([&] { return reading.messages.last().toUtf8() == m_server->document(); }, 5000));
    QVERIFY(!stuck.closed);

    // Read at last: what the kernel held, then the newest state, then nothing more.
    QElapsedTimer reading_time;
    reading_time.start();
    while (reading_time.elapsed() < 3000) {
        stuck.take();
        if (!stuck.frames.isEmpty() && stuck.frames.last() == m_server->document())
            break;
        QTest::qWait(5);
    }
    QVERIFY(!stuck.frames.isEmpty());
    QCOMPARE(stuck.frames.last(), m_server->document());
    QVERIFY2(stuck.frames.size() < Imports / 2, qPrintable(QString::number(stuck.frames.size())));
    QTest::qWait(100);
    stuck.take();
    QCOMPARE(stuck.frames.last(), m_server->document());
    QCOMPARE(m_server->clientCount(), 2);
}

void tst_OverlayServer::aPageFarBehindIsClosed()
{
    m_server.reset();
    m_server = std::make_unique<OverlayServer>(m_f->dm(), m_f->state(), 0);
    PageLimits limits;
    limits.maxBacklog = 4 * 1024; // less than two states
    m_server->setLimits(limits);
    QVERIFY(m_server->start());
    RawPage stuck(m_server->port());
    QCOMPARE(stuck.status, 101);
    Page reading(m_server->port());
    QVERIFY(reading.waitForMessages(1));

    const QString filler(6000, u'w');
    for (int i = 0; i < 300 && m_server->clientCount() == 2; ++i) {
        m_f->import(OverlayPagesFixture::listRecord(1, 5, 1, u"%1 %2"_s.arg(i).arg(filler)));
        QTest::qWait(2);
    }
    QTRY_COMPARE(m_server->clientCount(), 1);
    // It finds out once it reads again.
    QVERIFY(QTest::qWaitFor([&] {
        stuck.take();
        return stuck.closed;
    }, 5000));
    QCOMPARE(reading.socket().state(), QAbstractSocket::ConnectedState);
}

void tst_OverlayServer::offLoopbackEveryRequestNeedsTheToken()
{
    m_server.reset();
    m_server = std::make_unique<OverlayServer>(m_f->dm(), m_f->state(), 0);
    const QString token = WebSettings::newToken();
    m_server->setAccess(QHostAddress::AnyIPv4, token);
    QVERIFY(m_server->start());
    QVERIFY(m_server->needsToken());
    const quint16 port = m_server->port();
    const QByteArray t = token.toUtf8();
    makeTemplates(m_f->dm().DataDir());

    for (const QByteArray &path : {"/"_ba, "/dive"_ba, "/overlay.css"_ba, "/state.json"_ba, "/addresses.json"_ba,
                                   "/dive?token=0123456789abcdef0123456789abcdef"_ba, "/nothing"_ba,
                                   "/broadcast/dive"_ba, "/broadcast.js"_ba, "/pages.json"_ba, "/pages/show/"_ba,
                                   "/pages/show"_ba, "/pages/show/../../secret.txt"_ba, "/favicon.ico"_ba}) {
        const Reply refused = get(port, path);
        QCOMPARE(refused.status, 403);
        QVERIFY(refused.body.isEmpty());
        QVERIFY(!refused.headers.contains("set-cookie"));
    }
    // With the token: the page, and a cookie that takes it to the page's style sheet and fonts.
    const Reply page = get(port, "/dive?background=solid&token=" + t);
    QCOMPARE(page.status, 200);
    QVERIFY(page.headers.value("set-cookie").startsWith("quorvane_token=" + t + ";"));
    QVERIFY(page.headers.value("set-cookie").contains("HttpOnly"));
    QCOMPARE(exchange(port, "GET /overlay.css HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                                + "\r\nCookie: a=b; quorvane_token=" + t + "\r\nConnection: close\r\n\r\n").status, 200);
    // The browser's own request for the icon carries the page's cookie.
    QCOMPARE(exchange(port, "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                                + "\r\nCookie: quorvane_token=" + t + "\r\nConnection: close\r\n\r\n").status, 204);
    // The broadcast pages and the operator's templates the same way; a
    // template's folder sends its page on with the token.
    QCOMPARE(get(port, "/broadcast/leaderboard?n=8&token=" + t).status, 200);
    QCOMPARE(get(port, "/pages.json?token=" + t).body, R"({"templates":["other","show"]})"_ba);
    const Reply folder = get(port, "/pages/show?token=" + t);
    QCOMPARE(folder.status, 301);
    QCOMPARE(folder.headers.value("location"), "/pages/show/?token=" + t);
    const Reply own = get(port, "/pages/show/?token=" + t);
    QCOMPARE(own.status, 200);
    QVERIFY(own.headers.value("set-cookie").startsWith("quorvane_token=" + t + ";"));
    QCOMPARE(exchange(port, "GET /pages/show/css/look.css HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                                + "\r\nCookie: quorvane_token=" + t + "\r\nConnection: close\r\n\r\n").status, 200);
    // By an address of this machine, never by a name.
    QCOMPARE(get(port, "/state.json?token=" + t, "10.77.0.1:" + QByteArray::number(port)).status, 200);
    QVERIFY(get(port, "/dive?token=" + t, "10.77.0.1:" + QByteArray::number(port)).headers.value("content-security-policy")
                .contains("ws://10.77.0.1:" + QByteArray::number(port)));
    QCOMPARE(get(port, "/state.json?token=" + t, "quorvane.example:" + QByteArray::number(port)).status, 403);
    // The index's addresses carry the token.
    const QJsonObject access = QJsonDocument::fromJson(get(port, "/addresses.json?token=" + t).body).object();
    QCOMPARE(access.value(u"token"_s).toString(), token);
    QVERIFY(access.value(u"origins"_s).toArray().contains(u"http://127.0.0.1:%1"_s.arg(port)));

    RawPage without(port);
    QCOMPARE(without.status, 403);
    Page with(port, u"null"_s, u"/ws?token="_s + token);
    QVERIFY(with.waitForMessages(1));
    QCOMPARE(m_server->clientCount(), 1);
}

void tst_OverlayServer::webSettings()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Quorvane.ini"_s);
    SettingsFile file(path);
    // The default: loopback, and a token made once and kept.
    const WebSettings first = WebSettings::read(file);
    QCOMPARE(first.address, QHostAddress(QHostAddress::LocalHost));
    QCOMPARE(first.token.size(), WebSettings::TokenBits / 4);
    QVERIFY(QRegularExpression(u"^[0-9a-f]{32}$"_s).match(first.token).hasMatch());
    QCOMPARE(WebSettings::read(file).token, first.token);
    QVERIFY(WebSettings::newToken() != first.token);

    file.writeString(u"Web"_s, u"Address"_s, u"0.0.0.0"_s);
    QCOMPARE(WebSettings::read(file).address, QHostAddress(QHostAddress::AnyIPv4));
    file.writeString(u"Web"_s, u"Address"_s, u"10.77.0.1"_s);
    QCOMPARE(WebSettings::read(file).address, QHostAddress(u"10.77.0.1"_s));

    // Nonsense: loopback, said once.
    TestSeams::RecordingView view;
    CrashReporter reporter;
    reporter.setView(&view);
    CrashReporter::setGlobal(&reporter);
    file.writeString(u"Web"_s, u"Address"_s, u"the mixer"_s);
    const WebSettings nonsense = WebSettings::read(file);
    CrashReporter::setGlobal(nullptr);
    m_server.reset();
    m_f = std::make_unique<OverlayPagesFixture>(); // its reporter again
    QCOMPARE(nonsense.address, QHostAddress(QHostAddress::LocalHost));
    QCOMPARE(view.reports.size(), 1);
    QVERIFY(view.reports[0].text.contains(u"the mixer"_s));
    // The token never shows in the settings' reports.
    QVERIFY(!view.reports[0].text.contains(first.token));
}

void tst_OverlayServer::listensOn127001Only()
{
    QCOMPARE(m_server->address(), QHostAddress(QHostAddress::LocalHost));
    const quint16 port = m_server->port();
    QVERIFY(accepts(QHostAddress::LocalHost, port));
    // Other addresses of this machine: the rest of the loopback net and IPv6's.
    QVERIFY(!accepts(QHostAddress(u"127.0.0.2"_s), port));
    QVERIFY(!accepts(QHostAddress(u"127.1.2.3"_s), port));
    QVERIFY(!accepts(QHostAddress::LocalHostIPv6, port));
}

void tst_OverlayServer::takenPortIsReportedOnceAndTheProgramGoesOn()
{
    m_server.reset();
    m_f.reset();
    QTcpServer squatter;
    QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));

    TestSeams::RecordingView view;
    CrashReporter reporter;
    reporter.setView(&view);
    CrashReporter::setGlobal(&reporter);
    QTemporaryDir data;
    TestSeams::QuietDialogs dialogs;
    TDM::Seams seams = TestSeams::forFolder(data.path(), dialogs, QLocale::system());
    {
        QuorvaneProgram program(std::move(seams), squatter.serverPort());
        QVERIFY(program.startedUp());
        QVERIFY(program.mainWindow() && program.rankList() && program.display());
        QVERIFY(program.overlayServer() && !program.overlayServer()->isListening());
        QCOMPARE(view.reports.size(), 1);
        QCOMPARE(view.reports[0].where, u"OverlayServer"_s);
        QVERIFY2(view.reports[0].text.contains(QString::number(squatter.serverPort())), qPrintable(view.reports[0].text));
        // The display step still reaches the windows.
        program.dm().setShowRankList(true);
        QFile file(program.dm().UpdateFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(OverlayPagesFixture::listRecord(2, 3, 1).utf8());
        file.close();
        program.dm().DoUpdate();
        QCOMPARE(program.rankList()->grid()->model()->rowCount(), 3);
        QTest::qWait(20);
    }
    QCOMPARE(view.reports.size(), 1);
    CrashReporter::setGlobal(nullptr);
    m_f = std::make_unique<OverlayPagesFixture>();
}

void tst_OverlayServer::programFeedsThePages()
{
    m_server.reset();
    m_f.reset();
    TestSeams::RecordingView view;
    CrashReporter reporter;
    reporter.setView(&view);
    CrashReporter::setGlobal(&reporter);
    QTemporaryDir data;
    TestSeams::QuietDialogs dialogs;
    TDM::Seams seams = TestSeams::forFolder(data.path(), dialogs, QLocale::system());
    {
        QuorvaneProgram program(std::move(seams), 0);
        QVERIFY(program.startedUp());
        OverlayServer *server = program.overlayServer();
        QVERIFY(server && server->isListening());
        Page page(server->port());
        QVERIFY(page.waitForMessages(1));

        QFile file(program.dm().UpdateFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(OverlayPagesFixture::listRecord(1, 3, 1).set(u"DiverA"_s, u"Nora Fauxley"_s).utf8());
        file.close();
        program.dm().DoUpdate();
        QVERIFY(page.waitForMessages(2));
        const QJsonObject state = page.last();
        QCOMPARE(state.value(u"dive").toObject().value(u"window").toString(), u"individual"_s);
        QCOMPARE(state.value(u"lists").toObject().value(u"start").toObject().value(u"rows").toArray().size(), 3);

        // The operator's colour reaches the pages as it reaches the windows.
        program.dm().setColour(OverlayColour::Text, 0x00FF00);
        emit program.mainWindow()->coloursChanged();
        QVERIFY(page.waitForMessages(3));
        QCOMPARE(page.last().value(u"colours").toObject().value(u"text").toString(), u"#00ff00"_s);
    }
    QVERIFY2(view.reports.isEmpty(), qPrintable(view.reports.value(0).text));
    CrashReporter::setGlobal(nullptr);
    m_f = std::make_unique<OverlayPagesFixture>();
}

QTEST_MAIN(tst_OverlayServer)
#include "tst_overlayserver.moc"
