// The overlay pages' server in this process: what it serves and with which
// headers, the WebSocket's whole state and its changes, a second page, the
// port already taken, and that it answers on 127.0.0.1 alone.
#include "support/OverlayPagesFixture.h"
#include "support/TestSeams.h"

#include "console/Main.h"
#include "core/QuorvaneProgram.h"
#include "overlays/ListGrid.h"
#include "web/OverlayServer.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Reply
{
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// One GET over a plain socket, so every header is seen as sent. The server
// runs on this thread: the event loop turns while the answer comes.
Reply get(quint16 port, const QByteArray &path, const QByteArray &host = {})
{
    QTcpSocket socket;
    QByteArray raw;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { raw += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000))
        return {};
    const QByteArray hostHeader = host.isEmpty() ? "127.0.0.1:" + QByteArray::number(port) : host;
    socket.write("GET " + path + " HTTP/1.1\r\nHost: " + hostHeader + "\r\nConnection: close\r\n\r\n");
    // Whole once the headers and Content-Length bytes are in.
    const auto whole = [&raw] {
        const qsizetype end = raw.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const qsizetype at = raw.toLower().indexOf("content-length:");
        const qsizetype length = at < 0 ? 0 : raw.mid(at + 15, raw.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        return raw.size() >= end + 4 + length;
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
    void servesTheOperatorsTemplates_data();
    void servesTheOperatorsTemplates();
    void listsTheTemplateFolders();
    void aPageGetsTheWholeStateThenEachChange();
    void aSecondPageGetsTheCurrentStateAtOnce();
    void refusesWebSocketsOfOtherSites();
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
    m_server->setFontFolder(u"/usr/share/wine/fonts/"_s);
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
    QTest::newRow("Tahoma") << "/fonts/tahoma.ttf"_ba << 200 << "font/ttf"_ba << QByteArray();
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
    if (path.startsWith("/fonts/") && !QFile::exists(u"/usr/share/wine/fonts/tahoma.ttf"_s))
        QSKIP("fonts-wine is not installed");
    const Reply reply = get(m_server->port(), path);
    QCOMPARE(reply.status, status);
    if (status != 200)
        return;
    QCOMPARE(reply.headers.value("content-type"), type);
    QVERIFY(reply.body.contains(contains));
    QCOMPARE(reply.headers.value("content-security-policy"), m_server->contentSecurityPolicy());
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
    makeTemplates(m_f->dm().DataDir);
    const Reply reply = get(m_server->port(), path);
    QCOMPARE(reply.status, status);
    QVERIFY2(!reply.body.contains("SECRET"), reply.body.constData());
    QCOMPARE(reply.headers.value("x-content-type-options"), "nosniff"_ba);
    QCOMPARE(reply.headers.value("content-security-policy"), m_server->contentSecurityPolicy());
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
    makeTemplates(m_f->dm().DataDir);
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

    m_f->dm().Settings.ShowRankList = true;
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

void tst_OverlayServer::refusesWebSocketsOfOtherSites()
{
    Page foreign(m_server->port(), u"http://attacker.example"_s);
    QVERIFY(QTest::qWaitFor([&] { return foreign.socket().state() == QAbstractSocket::UnconnectedState; }, 5000));
    QVERIFY(foreign.messages.isEmpty());
    Page elsewhere(m_server->port(), {}, u"/other"_s);
    QVERIFY(QTest::qWaitFor([&] { return elsewhere.socket().state() == QAbstractSocket::UnconnectedState; }, 5000));
    QVERIFY(elsewhere.messages.isEmpty());
    QCOMPARE(m_server->clientCount(), 0);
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
        program.dm().Settings.ShowRankList = true;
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
        program.dm().Settings.ColourText = 0x00FF00;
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
