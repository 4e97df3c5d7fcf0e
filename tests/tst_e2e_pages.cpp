// The real program, the host simulator and headless Chromium in one private
// network: a page follows imports as they happen, shows record texts as
// text, takes a mixer's injected style, keeps its picture while the program
// restarts and follows the new program without a reload; a template opened
// from disk follows the feed; every state matches its published schema; a
// hostile client neither grows the program nor keeps a notification from
// being fetched; nothing but 127.0.0.1 reaches the server, unless the
// operator opened it to the LAN, and then only with the token; the broadcast
// pages follow what the control API took, cleared and held.
#include "support/HostSimProcess.h"
#include "support/OwnNetwork.h"
#include "support/QuorvaneProcess.h"
#include "support/RecordBuilder.h"
#include "support/TestNetwork.h"

#include "tools/browser/HeadlessChromium.h"
#include "web/OverlayServer.h"
#include "web/StateDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QImage>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Empty once main() has entered the private network. It starts out non-empty, so that without that
// step initTestCase() skips the tests instead of running them on the machine's own network.
QString ownNetworkProblem = QStringLiteral("not tried");

bool serverAnswers(quint16 port = OverlayServer::DefaultPort)
{
    // Shows only that a TCP connection is accepted, not that a request is answered. It blocks for
    // 200 ms at most, which suits the callers that poll it.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

RecordBuilder dive(const QString &diver, const QString &round)
{
    // Only the diver and the round differ between records, so the tests can compare the other
    // fields with fixed texts. The angle brackets in the event title let the rank page show that
    // it does not treat them as markup.
    RecordBuilder record;
    record.set(u"SBMode"_s, u"1"_s).set(u"DiverA"_s, diver).set(u"TeamA"_s, u"Harbour Club"_s)
        .set(u"EStart"_s, u"7"_s).set(u"NoOfDivers"_s, u"20"_s).set(u"ERound"_s, round).set(u"NoOfRounds"_s, u"5"_s)
        .set(u"DiveNo"_s, u"305C"_s).set(u"Board"_s, u"3"_s).set(u"Tariff"_s, u"2.8"_s).set(u"Points"_s, u"63.00"_s)
        .set(u"EventTitle"_s, u"Women 3m <Final>"_s);
    // Scores fall from 299.50 for entry 1 to 280.50 for entry 20, so the order of the ranking is
    // known. Twenty entries are also more than the 16 rows the rank page shows at once.
    for (int i = 1; i <= 20; ++i)
        record.entry(QString::number(i), QStringLiteral("%1.50").arg(300 - i), round, u"Diver %1"_s.arg(i),
                     QString::number(i), u"C%1"_s.arg(i));
    return record;
}

QString text(const QString &window, const QString &name)
{
    // Returns a JavaScript expression, not the text itself. The empty object stands in for an
    // element that does not exist yet, so the expression gives undefined instead of throwing and
    // can be polled. The names are put in unescaped and must not contain quotes.
    return u"(document.querySelector('[data-window=\"%1\"] [data-name=\"%2\"]') || {}).textContent"_s.arg(window, name);
}

QString quoted(const QString &value)
{
    QString escaped = value;
    // Backslashes are doubled first. The other way round, the backslash added before a quote would
    // be doubled as well, and the quote would end the JavaScript string early.
    escaped.replace(u"\\"_s, u"\\\\"_s).replace(u"'"_s, u"\\'"_s);
    return u"'"_s + escaped + u"'"_s;
}

// The body of a GET over a plain socket (empty unless 200).
QByteArray fetch(const QByteArray &path, quint16 port = OverlayServer::DefaultPort)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000))
        return {};
    // Asking for Connection: close lets the end of the connection mark the end of the answer, so
    // the loop below needs no Content-Length.
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nConnection: close\r\n\r\n");
    QByteArray raw;
    // Ends when the server closes or when 3 seconds pass without data; the readAll() after it
    // takes whatever is still buffered.
    while (socket.waitForReadyRead(3000))
        raw += socket.readAll();
    raw += socket.readAll();
    // A refused connection, another status and a 200 with an empty body all come back as an empty
    // array, so callers can tell only whether there was content.
    if (!raw.startsWith("HTTP/1.1 200"))
        return {};
    return raw.mid(raw.indexOf("\r\n\r\n") + 4);
}

// Whether the program's /state.json is valid by its /state.schema.json, as
// Debian's JSON Schema validator sees it; otherwise why not.
QString schemaProblem()
{
    // Takes the schema from the running program and not from the source tree, so the check covers
    // what a client would really receive. The program must be up, or the result is a problem text.
    const QByteArray schema = fetch("/state.schema.json");
    const QByteArray state = fetch("/state.json");
    if (schema.isEmpty() || state.isEmpty())
        return u"not served"_s;
    QTemporaryDir folder;
    QFile schemaFile(folder.filePath(u"schema.json"_s));
    QFile stateFile(folder.filePath(u"state.json"_s));
    if (!schemaFile.open(QIODevice::WriteOnly) || !stateFile.open(QIODevice::WriteOnly))
        return u"no temporary files"_s;
    schemaFile.write(schema);
    stateFile.write(state);
    // Closing writes out the buffered bytes, which must be on disk before the Python process reads
    // the files.
    schemaFile.close();
    stateFile.close();
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(u"python3"_s, {u"-c"_s, u"import json, sys, jsonschema\n"
                                         "schema = json.load(open(sys.argv[1]))\n"
                                         "jsonschema.Draft202012Validator.check_schema(schema)\n"
                                         "jsonschema.Draft202012Validator(schema).validate(json.load(open(sys.argv[2])))\n"_s,
                                 schemaFile.fileName(), stateFile.fileName()});
    // Also false when python3 could not be started.
    if (!python.waitForFinished(30000))
        return u"the validator did not finish"_s;
    // An invalid schema or state raises an exception in Python, which gives a non-zero exit code
    // and a traceback. The traceback arrives here because stderr is merged in, and its last 800
    // characters hold the error itself.
    return python.exitCode() == 0 ? QString() : QString::fromUtf8(python.readAll()).right(800);
}

qint64 residentKiB(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line looks like VmRSS: 12345 kB with padding. Dropping the 6 characters of the
        // label, trimming and splitting at the blank leaves 12345. A process that has gone has no
        // status file and gives -1.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// A bare blocking socket of the system's to 127.0.0.1:58093, or -1.
int rawConnection(bool blocking = true)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(OverlayServer::DefaultPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A non-blocking connect usually reports EINPROGRESS, which counts as success here: the
    // descriptor is returned before the connection is known to stand. The caller owns the
    // descriptor and has to close it.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends `head`, then `filler` bytes over and over until `most` bytes went
// or the program stops taking them; returns how many went.
qint64 flood(const QByteArray &head, char filler, qint64 most)
{
    const int fd = rawConnection();
    if (fd < 0)
        return -1;
    // Without this limit a program that stops reading but keeps the connection open would block
    // send() for good; now it fails after 5 seconds.
    timeval patience{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the whole test process.
    qint64 sent = ::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
    const QByteArray chunk(1024 * 1024, filler);
    // The limit is checked between chunks of 1 MiB, so the total can pass it: with 512 MiB wanted
    // and a head of 80 bytes, the 512th chunk still goes out and the result is 512 MiB and 80
    // bytes.
    while (sent < most) {
        const ssize_t n = ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    ::close(fd);
    return sent;
}

// The status line of a control request with the token in its header.
QByteArray control(const QByteArray &path, const QString &token)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, OverlayServer::DefaultPort);
    if (!socket.waitForConnected(3000))
        return {};
    socket.write("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(OverlayServer::DefaultPort)
                 + "\r\nX-Quorvane-Token: " + token.toLatin1() + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    QByteArray raw;
    while (socket.waitForReadyRead(3000))
        raw += socket.readAll();
    raw += socket.readAll();
    return raw.left(raw.indexOf("\r\n"));
}

} // namespace

class tst_E2ePages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pageFollowsImportsAndARestart();
    void indexAndRightToLeftAsTheWindows();
    void aTemplateFromDiskFollowsTheFeed();
    void hostileClientsCostNoMemoryAndNoNotification();
    void unreachableFromOtherAddresses();
    void onTheLanOnlyWithTheToken();
    void broadcastPagesFollowTheControlApi();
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
    // Holds tags, an ampersand, both kinds of quote and a letter outside ASCII, so that a wrong
    // escape anywhere between the record and the page changes the text.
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
    // The sizes are those the index page lists for these two pages.
    const QString divePage = browser.open(u"http://127.0.0.1:58093/dive"_s, 298, 153);
    const QString rankPage = browser.open(u"http://127.0.0.1:58093/rank?background=solid"_s, 419, 430);
    QVERIFY(!divePage.isEmpty() && !rankPage.isEmpty());
    // Without this wait the check for hidden windows could pass on a page that has not received
    // anything yet.
    QVERIFY(browser.waitFor(divePage, u"document.documentElement.dataset.updates >= 1"_s));
    // No dive record yet: no dive window, nothing on the page.
    QVERIFY(browser.evaluate(divePage, u"[...document.querySelectorAll('.window')].every(w => w.hidden)"_s).toBool());

    host.command(u"notify"_s);
    QVERIFY2(browser.waitFor(divePage, text(u"dive-individual"_s, u"DiverAName"_s) + u" === "_s + quoted(markup)),
             qPrintable(browser.evaluate(divePage, u"document.body.innerText"_s).toString()));
    // The round given to dive() above; the restart further down sends 3 so that the change can be
    // seen.
    QCOMPARE(browser.evaluate(divePage, text(u"dive-individual"_s, u"DBText3"_s)).toString(), u"2"_s);
    QCOMPARE(browser.evaluate(divePage, text(u"dive-individual"_s, u"lblStart"_s)).toString(), u"Diver:"_s);
    QVERIFY(browser.evaluate(divePage, u"!document.querySelector('[data-window=\"dive-individual\"]').hidden"_s).toBool());
    // The record's markup stays text.
    QCOMPARE(browser.evaluate(divePage, u"document.querySelectorAll('b, img, script:not([src])').length"_s).toInt(-1), 0);
    // Checked with a record loaded, so that the schema is held against a state with content.
    QVERIFY2(schemaProblem().isEmpty(), qPrintable(schemaProblem()));

    // A mixer's custom CSS, injected as a style element, takes effect.
    const QString diverColour = u"getComputedStyle(document.querySelector('[data-window=\"dive-individual\"] [data-name=\"DiverAName\"]')).color"_s;
    // Establishes the colour before the injection, so that the change below can only come from the
    // added rule.
    QCOMPARE(browser.evaluate(divePage, diverColour).toString(), u"rgb(0, 0, 0)"_s);
    QVERIFY(browser.evaluate(divePage, u"(() => { const s = document.createElement('style'); "
                                        "s.textContent = '.label { color: rgb(255, 0, 255) !important; }'; "
                                        "document.head.appendChild(s); return true; })()"_s).toBool());
    QVERIFY2(browser.waitFor(divePage, diverColour + u" === 'rgb(255, 0, 255)'"_s),
             qPrintable(browser.evaluate(divePage, diverColour).toString()));
    // The computed colour tells what the browser means to draw; the picture shows that it was
    // drawn.
    const QImage shot = QImage::fromData(browser.screenshot(divePage), "PNG");
    QVERIFY(!shot.isNull());
    int magenta = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            // Adds one for each nearly opaque pixel close to magenta. A pixel of 255, 0, 255
            // counts, while an edge blended half with white, 255, 128, 255, fails on its green.
            magenta += pixel.alpha() > 200 && pixel.red() > 200 && pixel.blue() > 200 && pixel.green() < 60;
        }
    QVERIFY2(magenta > 50, qPrintable(QString::number(magenta)));
    // Saves a picture for a person to look at, only when the variable names a folder; a file that
    // cannot be opened does not fail the test.
    if (const QByteArray folder = qgetenv("QUORVANE_SHOTS"); !folder.isEmpty()) {
        QFile file(QString::fromLocal8Bit(folder) + u"/page-injected-style.png"_s);
        if (file.open(QIODevice::WriteOnly))
            file.write(browser.screenshot(divePage));
    }

    // A dive rebuilds the rank list: its first page, best score first.
    QVERIFY(browser.waitFor(rankPage, u"document.querySelectorAll('.row').length === 16"_s));
    // Place 1 has 299.50, from 300 - 1 in dive(). The third cell is empty, which leaves two bars
    // side by side.
    QCOMPARE(browser.evaluate(rankPage, u"[...document.querySelector('.row').children].map(c => c.textContent).join('|')"_s)
                 .toString(),
             u"1|299.50||Diver 1|C1"_s);
    QCOMPARE(browser.evaluate(rankPage, text(u"rank"_s, u"DBTextEvent"_s)).toString(), u"Women 3m <Final>"_s);
    QCOMPARE(browser.evaluate(rankPage, u"getComputedStyle(document.querySelector('.window')).backgroundColor"_s).toString(),
             u"rgb(192, 220, 192)"_s);

    // A variable on window lives only as long as its document, so finding 42 again after the
    // restart proves that the page was not reloaded.
    QVERIFY(browser.evaluate(divePage, u"window.loadedOnce = 42"_s).toInt() == 42);
    QVERIFY(program.terminate());
    // Gives the page time to notice the closed connection, so that the comparison below sees how
    // it behaves without the program.
    QTest::qWait(700);
    // While the program is away the page keeps its picture.
    QCOMPARE(browser.evaluate(divePage, text(u"dive-individual"_s, u"DiverAName"_s)).toString(), markup);

    // Uses the same home folder, as a restart would, and the same port, which the first program
    // must have given up by now.
    QuorvaneProcess again(home.path());
    again.process().setProgram(QuorvaneProcess::binary());
    again.startPrepared();
    QVERIFY(QuorvaneProcess::waitUntil([] { return serverAnswers(); }));
    // No notify follows: this command alone has to bring the new record to the page.
    host.command(u"record "_s + dive(u"Nora Fauxley"_s, u"3"_s).line());
    // Allows more time than the other waits that name one, since the page has to reconnect before
    // it can show the import.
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
    QVERIFY(program.writeSettings("[General]\r\nLanguage=18\r\n"));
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
    QVERIFY2(schemaProblem().isEmpty(), qPrintable(schemaProblem()));
    QVERIFY(program.terminate());
}


void tst_E2ePages::aTemplateFromDiskFollowsTheFeed()
{
    HostSimProcess host;
    host.process().setProgram(HostSimProcess::binary());
    host.process().setArguments({u"--record"_s, dive(u"Ines Calloway"_s, u"4"_s).line()});
    QVERIFY(host.startPrepared());
    QTemporaryDir home;
    QuorvaneProcess program(home.path());
    program.process().setProgram(QuorvaneProcess::binary());
    program.startPrepared();
    QVERIFY(QuorvaneProcess::waitUntil([] { return serverAnswers(); }));
    // Before any notification, so the schema is checked for a state without a record; the call at
    // the end checks it with one.
    QVERIFY2(schemaProblem().isEmpty(), qPrintable(schemaProblem()));

    // The README's example template, opened as a file: its origin is "null".
    QFile readme(QStringLiteral(QUORVANE_SOURCE_DIR) + u"/README.md"_s);
    QVERIFY(readme.open(QIODevice::ReadOnly));
    // Inside this test the name hides the helper text(), so the page expressions below are written
    // out in full.
    const QByteArray text = readme.readAll();
    const qsizetype begin = text.indexOf("```html\n<!DOCTYPE html>");
    QVERIFY(begin >= 0);
    // The opening fence with html and its line break is 8 characters long. Skipping them leaves
    // the document from its doctype up to the next fence, so the README must keep the example as
    // one unbroken block.
    const QByteArray example = text.mid(begin + 8, text.indexOf("```", begin + 8) - begin - 8);
    QTemporaryDir folder;
    QFile page(folder.filePath(u"template.html"_s));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write(example);
    page.close();

    HeadlessChromium browser;
    QVERIFY2(browser.start(), qPrintable(browser.errorText()));
    const QString tab = browser.open(QUrl::fromLocalFile(page.fileName()).toString(), 600, 100);
    QVERIFY(!tab.isEmpty());
    // The template starts out with the word waiting; any other text means the feed has reached it,
    // before a record exists.
    QVERIFY(browser.waitFor(tab, u"document.getElementById('diver').textContent !== 'waiting'"_s));
    host.command(u"notify"_s);
    QVERIFY2(browser.waitFor(tab, u"document.body.textContent.includes('Ines Calloway')"_s),
             qPrintable(browser.evaluate(tab, u"document.body.textContent"_s).toString()));
    QVERIFY2(schemaProblem().isEmpty(), qPrintable(schemaProblem()));
    QVERIFY(program.terminate());
}

void tst_E2ePages::hostileClientsCostNoMemoryAndNoNotification()
{
    // The test holds more connections than the program may.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    HostSimProcess host;
    host.process().setProgram(HostSimProcess::binary());
    host.process().setArguments({u"--record"_s, dive(u"Talia Brennock"_s, u"2"_s).line()});
    QVERIFY(host.startPrepared());
    QTemporaryDir home;
    QuorvaneProcess program(home.path());
    // The usual file limit of a desktop session.
    program.process().setProgram(u"prlimit"_s);
    program.process().setArguments({u"--nofile=1024:1024"_s, QuorvaneProcess::binary()});
    program.startPrepared();
    QVERIFY(QuorvaneProcess::waitUntil([] { return serverAnswers(); }));
    const qint64 pid = program.process().processId();
    QVERIFY(!fetch("/state.json").isEmpty());
    // A page that follows, there before the baseline: the first WebSocket
    // loads the TLS libraries, megabytes that are no client's cost.
    QWebSocket page;
    QStringList messages;
    connect(&page, &QWebSocket::textMessageReceived, this, [&](const QString &m) { messages << m; });
    page.open(QUrl(u"ws://127.0.0.1:58093/ws"_s));
    QVERIFY(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 5000));
    QTest::qWait(500);
    const qint64 before = residentKiB(pid);
    QVERIFY(before > 0);

    // A body from another site, a head that never ends, a chunked body:
    // each refused before it is held.
    QVERIFY(flood("POST /state.json HTTP/1.1\r\nHost: evil.example\r\nContent-Length: 2500000000\r\n\r\n", 'x',
                  qint64(512) * 1024 * 1024) > 0);
    QVERIFY(flood("GET / HTTP/1.1\r\nHost: 127.0.0.1:58093\r\nX-Value: ", 'a', qint64(512) * 1024 * 1024) > 0);
    QVERIFY(flood("POST / HTTP/1.1\r\nHost: 127.0.0.1:58093\r\nTransfer-Encoding: chunked\r\n\r\n10000000\r\n", 'c',
                  qint64(512) * 1024 * 1024) > 0);
    QTest::qWait(300);
    const qint64 after = residentKiB(pid);
    QVERIFY2(after - before < 8 * 1024, qPrintable(u"%1 KiB before, %2 KiB after"_s.arg(before).arg(after)));
    QVERIFY(!fetch("/state.json").isEmpty());

    // The rest of the connections the program will hold, then more: each
    // newcomer puts out the oldest, which never sent a head.
    std::vector<int> held;
    for (int i = 0; i < 1100; ++i) {
        const int fd = rawConnection(false);
        if (fd >= 0)
            held.push_back(fd);
        // In steps the listen queue takes.
        if (i % 25 == 24)
            QTest::qWait(20);
    }
    QCOMPARE(int(held.size()), 1100);
    int refused = 0;
    const auto countRefused = [&] {
        refused = 0;
        for (const int fd : held) {
            char byte;
            const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
            refused += got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        }
        return refused >= 1100 - 599;
    };
    (void)QTest::qWaitFor(countRefused, 20000);
    QTest::qWait(500);
    countRefused();
    // 600 connections at most with the WebSocket; every other one closed.
    QCOMPARE(refused, 1100 - 599);
    // A real request still gets in, in place of the oldest.
    QVERIFY(!fetch("/state.json").isEmpty());

    // A notification under the full cap is still fetched and reaches the page.
    host.command(u"notify"_s);
    QVERIFY(!host.waitFor(u"served"_s).isEmpty());
    QVERIFY2(QTest::qWaitFor([&] { return messages.last().contains(u"Talia Brennock"_s); }, 10000),
             qPrintable(messages.last().left(200)));
    for (const int fd : held)
        ::close(fd);
    QVERIFY(QuorvaneProcess::waitUntil([] { return !fetch("/state.json").isEmpty(); }, 5000));
    QVERIFY2(schemaProblem().isEmpty(), qPrintable(schemaProblem()));
    QVERIFY2(residentKiB(pid) - before < 8 * 1024, qPrintable(u"%1 KiB"_s.arg(residentKiB(pid) - before)));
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
        // bash opens the connection itself through /dev/tcp, and its exit code tells whether that
        // worked. A probe that does not finish within 10 seconds counts as not connected.
        QProcess probe;
        TestNetwork::prepare(probe, from, u"bash"_s,
                             {u"-c"_s, u"exec 3<>/dev/tcp/%1/%2"_s.arg(address).arg(OverlayServer::DefaultPort)});
        probe.start();
        return probe.waitForFinished(10000) && probe.exitCode() == 0;
    };
    // Shows that the server is up and that the probe can succeed; without it the refusals expected
    // below would also pass with no server at all.
    QVERIFY(QuorvaneProcess::waitUntil([&] { return connects(venue, u"127.0.0.1"_s); }));

    // Bound to 127.0.0.1 alone, as the kernel sees it.
    QProcess listening;
    // Prints one line for each listening TCP socket on the port, without a header and with numeric
    // addresses. Exactly one line therefore rules out a second listener on another address.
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

void tst_E2ePages::onTheLanOnlyWithTheToken()
{
    QUORVANE_REQUIRE_TEST_NETWORK();
    TestNetwork network(u"pt"_s);
    const QString venue = network.addHost(u"venue"_s);
    const QString mixer = network.addHost(u"mixer"_s);
    const QStringList lan = network.joinOnLan({venue, mixer});
    QVERIFY(network.ok());

    const QString token = u"3f9c0a5b7e21d4c68a0b1f2e3d4c5b6a"_s;
    QTemporaryDir home;
    QuorvaneProcess program(home.path());
    QVERIFY(program.writeSettings("[Web]\r\nAddress=0.0.0.0\r\nToken=" + token.toLatin1() + "\r\n"));
    TestNetwork::prepare(program.process(), venue, QuorvaneProcess::binary(), {});
    program.startPrepared();
    HostSimProcess host;
    TestNetwork::prepare(host.process(), venue, HostSimProcess::binary(), {u"--record"_s, dive(u"Oda Merrow"_s, u"2"_s).line()});
    QVERIFY(host.startPrepared());

    // What the mixer's PC gets for `path`, asked by the venue's LAN address.
    const QString address = lan[0];
    const auto ask = [&](const QString &path) {
        QProcess probe;
        TestNetwork::prepare(probe, mixer, u"bash"_s,
                             {u"-c"_s, u"exec 3<>/dev/tcp/$0/58093 && printf 'GET %s HTTP/1.1\\r\\nHost: %s:58093\\r\\n"
                                       "Connection: close\\r\\n\\r\\n' \"$1\" \"$0\" >&3 && timeout 5 cat <&3"_s,
                              address, path});
        probe.start();
        probe.waitForFinished(10000);
        return probe.readAllStandardOutput();
    };
    QVERIFY(QuorvaneProcess::waitUntil([&] { return ask(u"/"_s).startsWith("HTTP/1.1"); }));
    for (const QString &path : {u"/"_s, u"/dive"_s, u"/state.json"_s, u"/overlay.js"_s, u"/dive?token=0123456789abcdef0123456789abcdef"_s}) {
        const QByteArray refused = ask(path);
        QVERIFY2(refused.startsWith("HTTP/1.1 403"), qPrintable(path));
        QVERIFY(refused.endsWith("Content-Length: 0\r\nConnection: close\r\n\r\n"));
    }
    const QByteArray page = ask(u"/dive?token="_s + token);
    QVERIFY(page.startsWith("HTTP/1.1 200"));
    QVERIFY(page.contains("/overlay.js"));
    QVERIFY(page.contains("ws://" + address.toLatin1() + ":58093"));

    // The page's feed, as the page opens it: the state, then each import.
    const auto openFeed = [&](QProcess &feed, const QString &query) {
        TestNetwork::prepare(feed, mixer, u"bash"_s,
                             {u"-c"_s, u"exec 3<>/dev/tcp/$0/58093 && printf 'GET /ws%s HTTP/1.1\\r\\nHost: %s:58093\\r\\n"
                                       "Upgrade: websocket\\r\\nConnection: Upgrade\\r\\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\\r\\n"
                                       "Sec-WebSocket-Version: 13\\r\\nOrigin: null\\r\\n\\r\\n' \"$1\" \"$0\" >&3 && timeout 20 cat <&3"_s,
                              address, query});
        feed.start();
    };
    QProcess refusedFeed;
    openFeed(refusedFeed, QString());
    QVERIFY(refusedFeed.waitForFinished(10000));
    QVERIFY(refusedFeed.readAllStandardOutput().startsWith("HTTP/1.1 403"));

    QProcess feed;
    openFeed(feed, u"?token="_s + token);
    QByteArray received;
    QVERIFY(QTest::qWaitFor([&] {
        received += feed.readAllStandardOutput();
        return received.contains("\"version\":" + QByteArray::number(StateDocument::Version));
    }, 10000));
    QVERIFY(received.startsWith("HTTP/1.1 101"));
    host.command(u"notify"_s);
    QVERIFY2(QTest::qWaitFor([&] {
        received += feed.readAllStandardOutput();
        return received.contains("Oda Merrow");
    }, 10000), received.right(300).constData());
    feed.kill();
    feed.waitForFinished(5000);
    QVERIFY(program.terminate());
}

void tst_E2ePages::broadcastPagesFollowTheControlApi()
{
    const QString token = u"5d0c7e1a9b3f42e6a8c1d2e3f4a5b6c7"_s;
    HostSimProcess host;
    host.process().setProgram(HostSimProcess::binary());
    host.process().setArguments({u"--record"_s, dive(u"Mira Castellane"_s, u"2"_s).line()});
    QVERIFY(host.startPrepared());
    QTemporaryDir home;
    QuorvaneProcess program(home.path());
    QVERIFY(program.writeSettings("[Web]\r\nToken=" + token.toLatin1() + "\r\n"));
    program.process().setProgram(QuorvaneProcess::binary());
    program.startPrepared();
    QVERIFY(QuorvaneProcess::waitUntil([] { return serverAnswers(); }));

    HeadlessChromium browser;
    QVERIFY2(browser.start(), qPrintable(browser.errorText()));
    const QString in = u"document.documentElement.dataset.shown === '1' && document.getAnimations().length === 0"_s;
    const QString out = u"document.documentElement.dataset.shown === '0' && document.getAnimations().length === 0"_s;
    const auto drawnAfter = [&](const QString &page, const QString &record) {
        const int updates = browser.evaluate(page, u"Number(document.documentElement.dataset.updates)"_s).toInt();
        host.command(u"record "_s + record);
        return browser.waitFor(page, u"Number(document.documentElement.dataset.updates) > %1"_s.arg(updates), 20000);
    };

    // Cleared over HTTP: the next dive draws nothing on the dive card.
    const QString divePage = browser.open(u"http://127.0.0.1:58093/broadcast/dive"_s, 1920, 1080);
    host.command(u"notify"_s);
    QVERIFY(browser.waitFor(divePage, in + u" && document.querySelector('.name').textContent === 'Mira Castellane'"_s, 20000));
    QCOMPARE(control("/api/graphics/dive/clear", token), "HTTP/1.1 200 OK");
    QVERIFY(browser.waitFor(divePage, out));
    QVERIFY(drawnAfter(divePage, dive(u"Nora Fauxley"_s, u"2"_s).line()));
    QVERIFY(browser.evaluate(divePage, out).toBool());
    QVERIFY(browser.evaluate(divePage, u"!document.querySelector('.panel').classList.contains('in')"_s).toBool());

    // Taken: the rank list stays on air through the dives that follow.
    const QString rankPage = browser.open(u"http://127.0.0.1:58093/broadcast/rank"_s, 1920, 1080);
    QVERIFY(browser.waitFor(rankPage, u"document.documentElement.dataset.updates >= 1"_s));
    QCOMPARE(control("/api/graphics/rank/take", token), "HTTP/1.1 200 OK");
    QVERIFY(browser.waitFor(rankPage, in));
    for (const QString &diver : {u"Ada Fictus"_s, u"Gina Notareal"_s}) {
        QVERIFY(drawnAfter(rankPage, dive(diver, u"2"_s).line()));
        QVERIFY(browser.evaluate(rankPage, in).toBool());
    }

    // Held: the list it shows stays while the standings of another event come.
    const QString event = u"document.querySelector('.event').textContent"_s;
    QCOMPARE(browser.evaluate(rankPage, event).toString(), u"Women 3m <Final>"_s);
    QCOMPARE(control("/api/graphics/rank/hold", token), "HTTP/1.1 200 OK");
    RecordBuilder changed = dive(u"Oda Merrow"_s, u"3"_s);
    changed.set(u"EventTitle"_s, u"Men 10m Platform"_s);
    QVERIFY(drawnAfter(rankPage, changed.line()));
    QVERIFY(browser.evaluate(rankPage, in).toBool());
    QCOMPARE(browser.evaluate(rankPage, event).toString(), u"Women 3m <Final>"_s);
    // Let go, it shows the newest.
    QCOMPARE(control("/api/graphics/rank/take", token), "HTTP/1.1 200 OK");
    QVERIFY(browser.waitFor(rankPage, event + u" === 'Men 10m Platform'"_s));
    QVERIFY(program.terminate());
}

int main(int argc, char *argv[])
{
    // Comes before QCoreApplication because a network namespace belongs to a thread: threads and
    // processes started later inherit it, so the program, the simulator and the browser meet on
    // the same loopback.
    ownNetworkProblem = OwnNetwork::enter();
    QCoreApplication app(argc, argv);
    tst_E2ePages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_pages.moc"
