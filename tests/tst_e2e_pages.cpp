// The real program, the host simulator and headless Chromium in one private
// network: a page follows imports as they happen, shows record texts as
// text, keeps its picture while the program restarts and follows the new
// program without a reload; and nothing but 127.0.0.1 reaches the server.
#include "support/HostSimProcess.h"
#include "support/OwnNetwork.h"
#include "support/QuorvaneProcess.h"
#include "support/RecordBuilder.h"
#include "support/TestNetwork.h"

#include "tools/browser/HeadlessChromium.h"
#include "web/OverlayServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QString ownNetworkProblem = QStringLiteral("not tried");

bool serverAnswers(quint16 port = OverlayServer::DefaultPort)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

RecordBuilder dive(const QString &diver, const QString &round)
{
    RecordBuilder record;
    record.set(u"SBMode"_s, u"1"_s).set(u"DiverA"_s, diver).set(u"TeamA"_s, u"Harbour Club"_s)
        .set(u"EStart"_s, u"7"_s).set(u"NoOfDivers"_s, u"20"_s).set(u"ERound"_s, round).set(u"NoOfRounds"_s, u"5"_s)
        .set(u"DiveNo"_s, u"305C"_s).set(u"Board"_s, u"3"_s).set(u"Tariff"_s, u"2.8"_s).set(u"Points"_s, u"63.00"_s)
        .set(u"EventTitle"_s, u"Women 3m <Final>"_s);
    for (int i = 1; i <= 20; ++i)
        record.entry(QString::number(i), QStringLiteral("%1.50").arg(300 - i), round, u"Diver %1"_s.arg(i),
                     QString::number(i), u"C%1"_s.arg(i));
    return record;
}

QString text(const QString &window, const QString &name)
{
    return u"(document.querySelector('[data-window=\"%1\"] [data-name=\"%2\"]') || {}).textContent"_s.arg(window, name);
}

QString quoted(const QString &value)
{
    QString escaped = value;
    escaped.replace(u"\\"_s, u"\\\\"_s).replace(u"'"_s, u"\\'"_s);
    return u"'"_s + escaped + u"'"_s;
}

} // namespace

class tst_E2ePages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pageFollowsImportsAndARestart();
    void indexAndRightToLeftAsTheWindows();
    void unreachableFromOtherAddresses();
};

void tst_E2ePages::initTestCase()
{
    if (!ownNetworkProblem.isEmpty())
        QSKIP(qPrintable(ownNetworkProblem));
    if (!HeadlessChromium::available())
        QSKIP("chromium is not installed (scripts/packages.txt)");
}

void tst_E2ePages::pageFollowsImportsAndARestart()
{
    const QString markup = u"<b>Zoë</b> & \"Co\" 'x'"_s;
    HostSimProcess host;
    host.process().setProgram(HostSimProcess::binary());
    host.process().setArguments({u"--record"_s, dive(markup, u"2"_s).line()});
    QVERIFY(host.startPrepared());

    QTemporaryDir home;
    QuorvaneProcess program(home.path());
    program.process().setProgram(QuorvaneProcess::binary());
    program.startPrepared();
    QVERIFY(QuorvaneProcess::waitUntil([] { return serverAnswers(); }));

    HeadlessChromium browser;
    QVERIFY2(browser.start(), qPrintable(browser.errorText()));
    const QString divePage = browser.open(u"http://127.0.0.1:58093/dive"_s, 298, 153);
    const QString rankPage = browser.open(u"http://127.0.0.1:58093/rank?background=solid"_s, 419, 430);
    QVERIFY(!divePage.isEmpty() && !rankPage.isEmpty());
    QVERIFY(browser.waitFor(divePage, u"document.documentElement.dataset.updates >= 1"_s));
    // No dive record yet: no dive window, nothing on the page.
    QVERIFY(browser.evaluate(divePage, u"[...document.querySelectorAll('.window')].every(w => w.hidden)"_s).toBool());

    host.command(u"notify"_s);
    QVERIFY2(browser.waitFor(divePage, text(u"dive-individual"_s, u"DiverAName"_s) + u" === "_s + quoted(markup)),
             qPrintable(browser.evaluate(divePage, u"document.body.innerText"_s).toString()));
    QCOMPARE(browser.evaluate(divePage, text(u"dive-individual"_s, u"DBText3"_s)).toString(), u"2"_s);
    QCOMPARE(browser.evaluate(divePage, text(u"dive-individual"_s, u"lblStart"_s)).toString(), u"Diver:"_s);
    QVERIFY(browser.evaluate(divePage, u"!document.querySelector('[data-window=\"dive-individual\"]').hidden"_s).toBool());
    // The record's markup stays text.
    QCOMPARE(browser.evaluate(divePage, u"document.querySelectorAll('b, img, script:not([src])').length"_s).toInt(-1), 0);

    // A dive rebuilds the rank list: its first page, best score first.
    QVERIFY(browser.waitFor(rankPage, u"document.querySelectorAll('.row').length === 16"_s));
    QCOMPARE(browser.evaluate(rankPage, u"[...document.querySelector('.row').children].map(c => c.textContent).join('|')"_s)
                 .toString(),
             u"1|299.50||Diver 1|C1"_s);
    QCOMPARE(browser.evaluate(rankPage, text(u"rank"_s, u"DBTextEvent"_s)).toString(), u"Women 3m <Final>"_s);
    QCOMPARE(browser.evaluate(rankPage, u"getComputedStyle(document.querySelector('.window')).backgroundColor"_s).toString(),
             u"rgb(192, 220, 192)"_s);

    QVERIFY(browser.evaluate(divePage, u"window.loadedOnce = 42"_s).toInt() == 42);
    QVERIFY(program.terminate());
    QTest::qWait(700);
    // While the program is away the page keeps its picture.
    QCOMPARE(browser.evaluate(divePage, text(u"dive-individual"_s, u"DiverAName"_s)).toString(), markup);

    QuorvaneProcess again(home.path());
    again.process().setProgram(QuorvaneProcess::binary());
    again.startPrepared();
    QVERIFY(QuorvaneProcess::waitUntil([] { return serverAnswers(); }));
    host.command(u"record "_s + dive(u"Nora Fauxley"_s, u"3"_s).line());
    QVERIFY2(browser.waitFor(divePage, text(u"dive-individual"_s, u"DiverAName"_s) + u" === 'Nora Fauxley'"_s, 20000),
             qPrintable(browser.evaluate(divePage, u"document.body.innerText"_s).toString()));
    QCOMPARE(browser.evaluate(divePage, text(u"dive-individual"_s, u"DBText3"_s)).toString(), u"3"_s);
    // The same document, never reloaded.
    QCOMPARE(browser.evaluate(divePage, u"window.loadedOnce"_s).toInt(), 42);
    QVERIFY(again.terminate());
}

void tst_E2ePages::indexAndRightToLeftAsTheWindows()
{
    HostSimProcess host;
    host.process().setProgram(HostSimProcess::binary());
    host.process().setArguments({u"--record"_s, dive(u"Mira Castellane"_s, u"2"_s).line()});
    QVERIFY(host.startPrepared());
    // Farsi, the right-to-left language, from the settings file.
    QTemporaryDir home;
    QuorvaneProcess program(home.path());
    QVERIFY(QDir().mkpath(program.dataDir()));
    QFile settings(program.dataDir() + u"Quorvane.ini"_s);
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[General]\r\nLanguage=18\r\n");
    settings.close();
    program.process().setProgram(QuorvaneProcess::binary());
    program.startPrepared();
    QVERIFY(QuorvaneProcess::waitUntil([] { return serverAnswers(); }));

    HeadlessChromium browser;
    QVERIFY2(browser.start(), qPrintable(browser.errorText()));
    const QString index = browser.open(u"http://127.0.0.1:58093/"_s, 800, 600);
    QVERIFY(browser.waitFor(index, u"document.querySelectorAll('#pages tr').length === 4"_s));
    QCOMPARE(browser.evaluate(index, u"[...document.querySelectorAll('#pages tr')].map(r => r.innerText.replace(/\\s+/g, ' ')).join('; ')"_s)
                 .toString(),
             u"Dive http://127.0.0.1:58093/dive 298 × 153; Start List http://127.0.0.1:58093/start 354 × 430; "
             "Result http://127.0.0.1:58093/rank 419 × 430; Judges http://127.0.0.1:58093/judges 354 × 430"_s);

    const QString page = browser.open(u"http://127.0.0.1:58093/dive"_s, 298, 153);
    host.command(u"notify"_s);
    QVERIFY(browser.waitFor(page, text(u"dive-individual"_s, u"DiverAName"_s) + u" === 'Mira Castellane'"_s));
    QCOMPARE(browser.evaluate(page, u"document.documentElement.dir"_s).toString(), u"rtl"_s);
    // As in the windows, the places stay and each text meets the other edge.
    const QString name = u"document.querySelector('[data-window=\"dive-individual\"] [data-name=\"DiverAName\"]')"_s;
    QCOMPARE(browser.evaluate(page, name + u".style.textAlign"_s).toString(), u"right"_s);
    QCOMPARE(browser.evaluate(page, name + u".getBoundingClientRect().left"_s).toInt(), 8);
    QCOMPARE(browser.evaluate(page, text(u"dive-individual"_s, u"lblRound"_s)).toString(), u"دور:"_s);
    // The page draws in the Tahoma face the program serves.
    QVERIFY(browser.waitFor(page, u"document.fonts.check('16px Tahoma') && [...document.fonts].some(f => f.status === 'loaded')"_s));
    QVERIFY(program.terminate());
}

void tst_E2ePages::unreachableFromOtherAddresses()
{
    QUORVANE_REQUIRE_TEST_NETWORK();
    TestNetwork network(u"pg"_s);
    const QString venue = network.addHost(u"venue"_s);
    const QString mixer = network.addHost(u"mixer"_s);
    const QStringList lan = network.joinOnLan({venue, mixer});
    QVERIFY(network.ok());

    QTemporaryDir home;
    QuorvaneProcess program(home.path());
    TestNetwork::prepare(program.process(), venue, QuorvaneProcess::binary(), {});
    program.startPrepared();

    // Whether `from` opens a TCP connection to address:58093.
    const auto connects = [](const QString &from, const QString &address) {
        QProcess probe;
        TestNetwork::prepare(probe, from, u"bash"_s,
                             {u"-c"_s, u"exec 3<>/dev/tcp/%1/%2"_s.arg(address).arg(OverlayServer::DefaultPort)});
        probe.start();
        return probe.waitForFinished(10000) && probe.exitCode() == 0;
    };
    QVERIFY(QuorvaneProcess::waitUntil([&] { return connects(venue, u"127.0.0.1"_s); }));

    // Bound to 127.0.0.1 alone, as the kernel sees it.
    QProcess listening;
    TestNetwork::prepare(listening, venue, u"ss"_s, {u"-Hltn"_s, u"sport = :%1"_s.arg(OverlayServer::DefaultPort)});
    listening.start();
    QVERIFY(listening.waitForFinished(10000));
    const QStringList sockets = QString::fromUtf8(listening.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(sockets.size(), 1);
    QVERIFY2(sockets[0].contains(u"127.0.0.1:%1"_s.arg(OverlayServer::DefaultPort)), qPrintable(sockets[0]));

    // Neither the venue's own LAN address nor another machine on the LAN.
    QVERIFY(!connects(venue, lan[0]));
    QVERIFY(!connects(mixer, lan[0]));
    QVERIFY(program.terminate());
}

int main(int argc, char *argv[])
{
    ownNetworkProblem = OwnNetwork::enter();
    QCoreApplication app(argc, argv);
    tst_E2ePages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_pages.moc"
