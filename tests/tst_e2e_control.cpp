// The control page in headless Chromium, fed by the server in this process:
// its buttons change what is on air through the API with the token it was
// opened with, its tally lamps follow the model whoever changed it, its
// thumbnails are our broadcast pages; another site's page that tries what a
// browser allows changes nothing, even knowing the token.
#include "support/LogCapture.h"
#include "support/OverlayPagesFixture.h"
#include "support/OwnNetwork.h"

#include "tools/browser/HeadlessChromium.h"
#include "update/OnAirModel.h"
#include "web/OverlayServer.h"
#include "web/WebSettings.h"

#include <QApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using Graphic = OnAirModel::Graphic;

namespace {

QString ownNetworkProblem = QStringLiteral("not tried");

// Every row shows its graphic's state.
const QString Ready = u"document.fonts.status === 'loaded'"
                      " && [...document.querySelectorAll('.state')].every(s => s.textContent !== '')"_s;

QString press(const QString &graphic, const QString &action)
{
    return u"document.querySelector('[data-graphic=%1] button[data-action=%2]').click()"_s.arg(graphic, action);
}

QString lit(const QString &graphic)
{
    return u"document.querySelector('[data-graphic=%1]').classList.contains('on')"_s.arg(graphic);
}

} // namespace

class tst_E2eControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void theButtonsControlAndTheLampsFollow();
    void anotherSitesPageChangesNothingEvenWithTheToken();

private:
    QString open(const QString &token)
    {
        return m_browser->open(u"http://127.0.0.1:%1/control?token=%2"_s.arg(m_server->port()).arg(token), 1180, 900);
    }

    std::unique_ptr<OverlayPagesFixture> m_f;
    std::unique_ptr<OverlayServer> m_server;
    std::unique_ptr<HeadlessChromium> m_browser;
    QString m_token;
};

void tst_E2eControl::initTestCase()
{
    if (!ownNetworkProblem.isEmpty())
        QSKIP(qPrintable(ownNetworkProblem));
    if (!HeadlessChromium::available())
        QSKIP("chromium is not installed (scripts/packages.txt)");
}

void tst_E2eControl::init()
{
    m_f = std::make_unique<OverlayPagesFixture>();
    QVERIFY(m_f->dm().startedUp());
    m_f->dm().setShowStartList(true);
    m_server = std::make_unique<OverlayServer>(m_f->dm(), m_f->state(), 0);
    m_token = WebSettings::newToken();
    m_server->setAccess(QHostAddress::LocalHost, m_token);
    QVERIFY(m_server->start());
    m_browser = std::make_unique<HeadlessChromium>();
    QVERIFY2(m_browser->start(), qPrintable(m_browser->errorText()));
    m_f->import(OverlayPagesFixture::listRecord(1, 20, 1));
}

void tst_E2eControl::cleanup()
{
    m_browser.reset();
    m_server.reset();
    if (m_f)
        QVERIFY2(m_f->data().reports().isEmpty(), qPrintable(m_f->data().reports().value(0).text));
    m_f.reset();
}

void tst_E2eControl::theButtonsControlAndTheLampsFollow()
{
    OnAirModel &model = m_f->dm().onAir();
    const QString page = open(m_token);
    QVERIFY2(m_browser->waitFor(page, Ready, 15000),
             qPrintable(m_browser->evaluate(page, u"document.body.innerText"_s).toString()));
    // A dive record: the card is on air by the data.
    QVERIFY(m_browser->waitFor(page, lit(u"dive"_s)));
    QCOMPARE(m_browser->evaluate(page, u"document.querySelector('#problem').hidden"_s).toBool(), true);

    m_browser->evaluate(page, press(u"dive"_s, u"clear"_s));
    QTRY_VERIFY(model.mode(Graphic::Dive) == OnAirModel::Mode::Cleared);
    QVERIFY(m_browser->waitFor(page, u"!("_s + lit(u"dive"_s) + u')'));
    QVERIFY(m_browser->evaluate(page, u"document.querySelector('[data-graphic=dive] .state').textContent"_s)
                .toString()
                .startsWith(u"cleared, off air"_s));
    QCOMPARE(m_browser->evaluate(page, u"document.querySelector('[data-graphic=dive] button.clear')"
                                       ".getAttribute('aria-pressed')"_s)
                 .toString(),
             u"true"_s);

    m_browser->evaluate(page, press(u"rank"_s, u"take"_s));
    QTRY_VERIFY(model.mode(Graphic::Rank) == OnAirModel::Mode::Taken);
    m_browser->evaluate(page, press(u"rank"_s, u"next"_s));
    QTRY_COMPARE(model.shown(Graphic::Rank).pageFirst, 17);
    QVERIFY(m_browser->waitFor(page, u"document.querySelector('[data-graphic=rank] .state').textContent"
                                     ".includes('rows 17–20 of 20')"_s));

    // Another operator's change (the console) lights the lamp all the same.
    model.apply(Graphic::Start, OnAirModel::Action::Take, u"console"_s);
    QVERIFY(m_browser->waitFor(page, lit(u"start"_s)));

    m_browser->evaluate(page, u"document.querySelector('#clear-all').click()"_s);
    for (const Graphic graphic : OnAirModel::Graphics)
        QTRY_VERIFY(model.mode(graphic) == OnAirModel::Mode::Cleared);
    QVERIFY(m_browser->waitFor(page, u"document.querySelectorAll('.graphic.on').length === 0"_s));

    // The thumbnails are the broadcast pages themselves, let into the frame.
    QVERIFY(m_browser->waitFor(page, u"[...document.querySelectorAll('iframe')].every(f => f.contentDocument"
                                     " && f.contentDocument.querySelector('script[src=\"/broadcast.js\"]'))"_s));
    QCOMPARE(m_browser->evaluate(page, u"document.querySelectorAll('iframe').length"_s).toInt(), OnAirModel::GraphicCount);
}

void tst_E2eControl::anotherSitesPageChangesNothingEvenWithTheToken()
{
    // The worst case: a page of another site (here another port of this
    // machine) that knows the token tries what a browser lets it try
    // without asking: a form, a fetch that reads nothing back, and a fetch
    // with the header, which the browser asks leave for first.
    OnAirModel &model = m_f->dm().onAir();
    QTRY_VERIFY(model.onAir(Graphic::Dive));
    const QByteArray before = model.toJson();
    const QByteArray api = "http://127.0.0.1:" + QByteArray::number(m_server->port()) + "/api/graphics/";
    const QByteArray token = m_token.toUtf8();
    const QByteArray attack = "<!DOCTYPE html><html><body>"
                              "<form id=f method=POST enctype=text/plain action=\"" + api + "all/clear?token=" + token + "\">"
                              "<input name='{\"a\":\"' value='\"}'></form><script>"
                              "fetch('" + api + "dive/clear?token=" + token + "', {method: 'POST', mode: 'no-cors', body: '{}'});"
                              "fetch('" + api + "rank/clear', {method: 'POST', headers: {'X-Quorvane-Token': '" + token
                              + "', 'Content-Type': 'application/json'}, body: '{}'}).catch(() => {});"
                              "setTimeout(() => document.getElementById('f').submit(), 300);"
                              "</script></body></html>";
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::LocalHost));
    connect(&other, &QTcpServer::newConnection, &other, [&other, attack] {
        while (QTcpSocket *socket = other.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [socket, attack] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                              + QByteArray::number(attack.size()) + "\r\nConnection: close\r\n\r\n" + attack);
                socket->disconnectFromHost();
            });
        }
    });
    LogCapture log;
    const QString page = m_browser->open(u"http://127.0.0.1:%1/"_s.arg(other.serverPort()), 800, 600);
    QVERIFY(!page.isEmpty());
    // The form and the fetch reach the server and are refused by their
    // Origin; the fetch with the header never leaves the browser.
    QTRY_VERIFY_WITH_TIMEOUT(log.count(u"control refused"_s) >= 2, 10000);
    QTest::qWait(500);
    QVERIFY2(log.text().contains(u"another site"_s), qPrintable(log.text()));
    QCOMPARE(log.count(u"quorvane.onair"_s), 0);
    QCOMPARE(model.toJson(), before);
}

int main(int argc, char *argv[])
{
    ownNetworkProblem = OwnNetwork::enter();
    QApplication app(argc, argv);
    tst_E2eControl test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_control.moc"
