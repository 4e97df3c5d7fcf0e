// The real program twice through a real mosquitto: the venue, with the host
// simulator's sample competition, in a namespace of its own linked to the
// test's by a veth pair, publishing over the broker's plain listener; the
// follower in the test's own namespace, following over TLS with a password.
// After each record the follower shows what the venue shows. The venue's
// imports go on through every broker fault, each reported in feed.relay; a
// venue that dies leaves "offline" behind; a bridge to a second broker in
// another namespace carries the records on.
//
// What of /state.json belongs to the PC rather than the competition, and is
// left out of the comparison: `feed` (the host or broker it heard, the
// times, the relay's own role and connection) and `onAir` (each PC takes and
// clears its own graphics). Everything else, the language and colours
// included, follows the records and the operator settings, which both PCs
// here keep at their defaults.
#include "support/HostSimProcess.h"
#include "support/MosquittoBroker.h"
#include "support/OwnNetwork.h"
#include "support/QuorvaneProcess.h"
#include "support/SampleReplay.h"
#include "support/RawBrokerFake.h"
#include "support/TestNetwork.h"

#include "web/OverlayServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

QString ownNetworkProblem = u"not tried"_s;

const QString Topic = u"quorvane/venue1"_s;
const QString Token = u"relaytest0123456789abcdef"_s;
const QString VenuePassword = u"venue pass, not logged"_s;
const QString FollowerPassword = u"follower-secret-7"_s;
// The venue's link: the test's end and the venue's.
const QString VenueLinkHere = u"10.78.0.1"_s;
const QString VenueAddress = u"10.78.0.2"_s;
// The second broker's link, for the bridge.
const QString RemoteLinkHere = u"10.78.1.1"_s;
const QString RemoteAddress = u"10.78.1.2"_s;

// Where one program's pages are, from the test's namespace.
struct Pages
{
    QString address;
    bool token = false;
};

// The body of a GET when it answered 200 within the time, else nothing.
std::optional<QByteArray> get(const Pages &pages, const QByteArray &path, int timeoutMs = 3000)
{
    QTcpSocket socket;
    socket.connectToHost(pages.address, OverlayServer::DefaultPort);
    if (!socket.waitForConnected(timeoutMs))
        return std::nullopt;
    const QByteArray target = pages.token ? path + (path.contains('?') ? "&" : "?") + "token=" + Token.toLatin1() : path;
    socket.write("GET " + target + " HTTP/1.1\r\nHost: " + pages.address.toLatin1() + ':'
                 + QByteArray::number(OverlayServer::DefaultPort) + "\r\nConnection: close\r\n\r\n");
    // Whole once the head and as many bytes as it announces are in.
    QByteArray raw;
    const auto whole = [&raw] {
        const qsizetype end = raw.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const qsizetype at = raw.toLower().indexOf("\r\ncontent-length:");
        if (at < 0 || at > end)
            return false;
        const qsizetype lineEnd = raw.indexOf("\r\n", at + 2);
        return raw.size() - (end + 4) >= raw.mid(at + 17, lineEnd - at - 17).trimmed().toLongLong();
    };
    QElapsedTimer clock;
    clock.start();
    while (!whole() && socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < timeoutMs) {
        socket.waitForReadyRead(int(std::max<qint64>(1, timeoutMs - clock.elapsed())));
        raw += socket.readAll();
    }
    raw += socket.readAll();
    if (!raw.startsWith("HTTP/1.1 200") || !whole())
        return std::nullopt;
    return raw.mid(raw.indexOf("\r\n\r\n") + 4);
}

QJsonObject state(const Pages &pages)
{
    return QJsonDocument::fromJson(get(pages, "/state.json").value_or(QByteArray())).object();
}

QJsonObject relayOf(const QJsonObject &document)
{
    return document.value(u"feed"_s).toObject().value(u"relay"_s).toObject();
}

// The part of the state document that follows the competition, as text.
// The dives so far are each PC's own archive's: a follower has only the
// records that reached it, so after an outage `withHistory` is false.
QByteArray competition(QJsonObject document, bool withHistory = true)
{
    document.remove(u"feed"_s);
    document.remove(u"onAir"_s);
    if (!withHistory)
        document.remove(u"history"_s);
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

bool connected(const Pages &pages)
{
    return relayOf(state(pages)).value(u"connected"_s).toBool();
}

QByteArray settings(const Pages &pages, const QStringList &relay)
{
    QByteArray text = "[Web]\r\nAddress=" + pages.address.toLatin1() + "\r\nToken=" + Token.toLatin1() + "\r\n[Relay]\r\n";
    for (const QString &line : relay)
        text += line.toUtf8() + "\r\n";
    return text;
}

// The newest retained message on `topic`, as a subscriber gets it.
QByteArray retained(const MosquittoBroker &broker, const QString &topic)
{
    QProcess sub;
    sub.start(u"/usr/bin/mosquitto_sub"_s,
              {u"-h"_s, u"127.0.0.1"_s, u"-p"_s, QString::number(broker.port()), u"-u"_s, u"follower"_s, u"-P"_s,
               FollowerPassword, u"-t"_s, topic, u"-C"_s, u"1"_s, u"-W"_s, u"3"_s, u"-N"_s});
    if (!sub.waitForFinished(10000) || sub.exitCode() != 0)
        return {};
    return sub.readAllStandardOutput();
}

// A program on a PC of its own: its data folder, settings and process.
struct Pc
{
    QTemporaryDir home;
    QuorvaneProcess program{home.path()};
    Pages pages;

    // `ns` empty: in the test's own namespace.
    bool start(const QString &ns, const Pages &at, const QStringList &relay)
    {
        pages = at;
        if (!program.writeSettings(settings(pages, relay)))
            return false;
        program.setEnvironment(u"LC_ALL"_s, u"C"_s);
        program.setEnvironment(u"LANG"_s, u"C"_s);
        if (ns.isEmpty())
            program.process().setProgram(QuorvaneProcess::binary());
        else
            TestNetwork::prepare(program.process(), ns, QuorvaneProcess::binary(), {});
        program.startPrepared();
        return QuorvaneProcess::waitUntil([this] { return get(pages, "/state.json", 500).has_value(); });
    }

    QByteArray log()
    {
        QFile file(program.dataDir() + u"quorvane.log"_s);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// The test's namespaces and the files both PCs read.
class Site
{
public:
    Site() : m_network(u"rl"_s)
    {
        m_venueNs = m_network.addHost(u"v"_s);
        m_network.linkFromHere(m_venueNs, u"qvvenue0"_s, VenueLinkHere + u"/30"_s, VenueAddress + u"/30"_s);
        write(u"venue.pw"_s, VenuePassword.toUtf8() + '\n');
        write(u"follower.pw"_s, FollowerPassword.toUtf8() + '\n');
        write(u"wrong.pw"_s, "not the password\n");
    }

    bool ok() const { return m_network.ok() && m_files.isValid(); }
    TestNetwork &network() { return m_network; }
    const QString &venueNs() const { return m_venueNs; }
    QString file(const QString &name) const { return m_files.filePath(name); }

    // The broker for both: users venue and follower, the plain listener on
    // the venue's link as well.
    std::unique_ptr<MosquittoBroker> broker(quint16 venuePort, const QStringList &extra = {})
    {
        MosquittoBroker::Options options;
        options.users = {{u"venue"_s, VenuePassword}, {u"follower"_s, FollowerPassword}};
        options.tls = true;
        options.extra = QStringList{u"listener %1 %2"_s.arg(venuePort).arg(VenueLinkHere)} + extra;
        return std::make_unique<MosquittoBroker>(options);
    }

    QStringList venueRelay(const QString &url, const QString &passwordFile = u"venue.pw"_s) const
    {
        return {u"Broker="_s + url, u"Topic="_s + Topic, u"User=venue"_s, u"PasswordFile="_s + file(passwordFile)};
    }

    QStringList followerRelay(const MosquittoBroker &broker) const
    {
        return {u"Follow="_s + broker.tlsUrl() + u'/' + Topic, u"User=follower"_s,
                u"PasswordFile="_s + file(u"follower.pw"_s), u"CAFile="_s + broker.caFile()};
    }

    // The simulator with the sample competition beside the venue.
    bool startHost(HostSimProcess &host) const
    {
        TestNetwork::prepare(host.process(), m_venueNs, HostSimProcess::binary(),
                             {u"--name"_s, u"VENUEHOST"_s, u"--replay"_s, SampleReplay::path()});
        return host.startPrepared();
    }

private:
    void write(const QString &name, const QByteArray &content)
    {
        QFile out(m_files.filePath(name));
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
            qWarning("cannot write %s", qPrintable(name));
    }

    TestNetwork m_network;
    QString m_venueNs;
    QTemporaryDir m_files;
};

const Pages VenuePages{VenueAddress, true};
const Pages FollowerPages{u"127.0.0.1"_s, false};

// Sends the next record and waits until the venue imported it and serves it:
// its feed names a newer update, and its pages and flat feed answer.
// Returns why not, or nothing.
QString nextRecordShown(HostSimProcess &host, Pc &venue, bool first, QJsonObject &last)
{
    host.command(first ? u"notify"_s : u"next"_s);
    if (host.waitFor(u"served"_s).isEmpty())
        return u"the venue never fetched the record"_s;
    const QJsonValue before = last.value(u"feed"_s).toObject().value(u"lastUpdate"_s);
    QJsonObject now;
    if (!QuorvaneProcess::waitUntil(
            [&] {
                now = state(venue.pages);
                return now.value(u"feed"_s).toObject().value(u"lastUpdate"_s) != before;
            },
            3000))
        return u"the venue's /state.json did not follow the record within 3 s"_s;
    if (!now.value(u"feed"_s).toObject().value(u"lastFailure"_s).isNull())
        return u"the venue failed an import: "_s
               + QString::fromUtf8(QJsonDocument(now.value(u"feed"_s).toObject()).toJson(QJsonDocument::Compact));
    for (const char *path : {"/dive", "/rank", "/data/dive.json"}) {
        if (!get(venue.pages, path).has_value())
            return u"the venue did not serve "_s + QLatin1String(path);
    }
    last = now;
    return {};
}

// Whether the follower shows the competition as `venue` does within the time.
bool followerShows(const QJsonObject &venue, int timeoutMs, QByteArray *seen = nullptr, bool withHistory = true)
{
    const QByteArray want = competition(venue, withHistory);
    QByteArray got;
    const bool same = QuorvaneProcess::waitUntil(
        [&] { return (got = competition(state(FollowerPages), withHistory)) == want; }, timeoutMs);
    if (seen)
        *seen = got;
    return same;
}

enum class Fault { BrokerKilledAndBack, NeverAnswers, Refused, WrongPassword, Unresolvable, StopsReading };

} // namespace

Q_DECLARE_METATYPE(Fault)

class tst_E2eRelay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void followerShowsWhatTheVenueShows();
    void venueImportsThroughABrokerFault_data();
    void venueImportsThroughABrokerFault();
    void venueKilledLeavesOfflineBehind();
    void bridgedBrokerCarriesTheRecords();
};

void tst_E2eRelay::initTestCase()
{
    if (!ownNetworkProblem.isEmpty())
        QSKIP(qPrintable(ownNetworkProblem));
    QUORVANE_REQUIRE_TEST_NETWORK();
    for (const char *tool : {"/usr/sbin/mosquitto", "/usr/bin/mosquitto_sub", "/usr/bin/mosquitto_passwd", "/usr/bin/openssl"}) {
        if (!QFile::exists(QString::fromLatin1(tool)))
            QSKIP(qPrintable(u"%1 is not installed (scripts/packages.txt)"_s.arg(QString::fromLatin1(tool))));
    }
}

void tst_E2eRelay::followerShowsWhatTheVenueShows()
{
    const QStringList records = SampleReplay::records();
    QVERIFY(records.size() > 20);
    Site site;
    QVERIFY(site.ok());
    const quint16 venuePort = MosquittoBroker::freePort();
    auto broker = site.broker(venuePort);
    QVERIFY2(broker->start(), qPrintable(broker->failure()));
    const QString venueUrl = u"mqtt://%1:%2"_s.arg(VenueLinkHere).arg(venuePort);

    Pc venue;
    QVERIFY(venue.start(site.venueNs(), VenuePages, site.venueRelay(venueUrl)));
    Pc follower;
    QVERIFY(follower.start({}, FollowerPages, site.followerRelay(*broker)));
    QVERIFY2(QuorvaneProcess::waitUntil([&] { return connected(venue.pages) && connected(follower.pages); }),
             qPrintable(QString::fromUtf8(broker->output().right(2000))));

    HostSimProcess host;
    QVERIFY(site.startHost(host));
    QJsonObject last = state(venue.pages);
    for (int i = 0; i < records.size(); ++i) {
        const QString problem = nextRecordShown(host, venue, i == 0, last);
        QVERIFY2(problem.isEmpty(), qPrintable(u"record %1: "_s.arg(i + 1) + problem));
        QByteArray seen;
        if (!followerShows(last, 1000, &seen))
            QCOMPARE(seen, competition(last)); // shows the difference
    }

    // Both say what they do, the credentials nowhere.
    const QJsonObject venueState = state(venue.pages);
    const QJsonObject venueRelay = relayOf(venueState);
    QStringList fields = venueRelay.keys();
    fields.sort();
    QCOMPARE(fields, (QStringList{u"broker"_s, u"connected"_s, u"lastError"_s, u"role"_s, u"since"_s, u"topic"_s}));
    QCOMPARE(venueRelay.value(u"role"_s).toString(), u"publish"_s);
    QCOMPARE(venueRelay.value(u"broker"_s).toString(), venueUrl);
    QCOMPARE(venueRelay.value(u"topic"_s).toString(), Topic);
    QCOMPARE(venueRelay.value(u"connected"_s).toBool(), true);
    QVERIFY(venueRelay.value(u"lastError"_s).isNull());
    QVERIFY(QDateTime::fromString(venueRelay.value(u"since"_s).toString(), Qt::ISODateWithMs).isValid());
    const QJsonObject followerRelay = relayOf(state(follower.pages));
    QCOMPARE(followerRelay.value(u"role"_s).toString(), u"follow"_s);
    QCOMPARE(followerRelay.value(u"broker"_s).toString(), broker->tlsUrl());
    QCOMPARE(followerRelay.value(u"topic"_s).toString(), Topic);
    QCOMPARE(followerRelay.value(u"connected"_s).toBool(), true);
    QVERIFY(followerRelay.value(u"lastError"_s).isNull());
    for (Pc *pc : {&venue, &follower}) {
        const QByteArray document = get(pc->pages, "/state.json").value_or(QByteArray());
        QVERIFY(!document.isEmpty());
        QVERIFY(!document.contains(VenuePassword.toUtf8()) && !document.contains(FollowerPassword.toUtf8()));
        const QByteArray log = pc->log();
        QVERIFY(!log.contains(VenuePassword.toUtf8()) && !log.contains(FollowerPassword.toUtf8()));
    }

    // What stays on the broker for anyone who subscribes later: the update
    // file as the host sent it, and the same bytes as the venue's pages.
    QCOMPARE(retained(*broker, Topic + u"/update"_s), "\xEF\xBB\xBF" + records.last().toUtf8() + "\r\n");
    QCOMPARE(retained(*broker, Topic + u"/status"_s), QByteArray("online"));
    QCOMPARE(retained(*broker, Topic + u"/data/dive"_s), get(venue.pages, "/data/dive.json").value_or("none"));
    QCOMPARE(retained(*broker, Topic + u"/data/rank"_s), get(venue.pages, "/data/rank.json").value_or("none"));
    QByteArray published, served;
    QVERIFY2(QuorvaneProcess::waitUntil(
                 [&] {
                     published = retained(*broker, Topic + u"/state"_s);
                     served = get(venue.pages, "/state.json").value_or("none");
                     return published == served;
                 },
                 5000),
             qPrintable(QString::fromUtf8(published.left(300) + "\n" + served.left(300))));
    QCOMPARE(QJsonDocument::fromJson(retained(*broker, Topic + u"/onair"_s)).object(),
             QJsonDocument::fromJson(served).object().value(u"onAir"_s).toObject());

    // A host on the follower's own LAN is not heard while it follows.
    HostSimProcess lanHost;
    lanHost.process().setProgram(HostSimProcess::binary());
    lanHost.process().setArguments({u"--name"_s, u"LANHOST"_s, u"--record"_s, records.first()});
    QVERIFY(lanHost.startPrepared());
    lanHost.command(u"notify"_s);
    QVERIFY2(lanHost.waitFor(u"served"_s, 2000).isEmpty(), "the follower fetched from the LAN");
    QVERIFY(followerShows(state(venue.pages), 1000));

    QVERIFY(venue.program.terminate());
    QVERIFY(follower.program.terminate());
}

void tst_E2eRelay::venueImportsThroughABrokerFault_data()
{
    QTest::addColumn<Fault>("fault");
    // Part of the operator's words for it: the kind of fault told apart.
    QTest::addColumn<QString>("says");
    QTest::newRow("broker killed, then back") << Fault::BrokerKilledAndBack << QString();
    QTest::newRow("broker accepts and never answers") << Fault::NeverAnswers << u"does not answer"_s;
    QTest::newRow("connection refused") << Fault::Refused << u"no broker answers"_s;
    QTest::newRow("wrong password") << Fault::WrongPassword << u"password"_s;
    QTest::newRow("name does not resolve") << Fault::Unresolvable << u"broker.invalid"_s;
    QTest::newRow("broker stops reading") << Fault::StopsReading << u"lost"_s;
}

void tst_E2eRelay::venueImportsThroughABrokerFault()
{
    QFETCH(Fault, fault);
    QFETCH(QString, says);
    Site site;
    QVERIFY(site.ok());
    const quint16 venuePort = MosquittoBroker::freePort();
    auto broker = site.broker(venuePort);
    QVERIFY2(broker->start(), qPrintable(broker->failure()));

    QString url = u"mqtt://%1:%2"_s.arg(VenueLinkHere).arg(venuePort);
    QString passwordFile = u"venue.pw"_s;
    std::unique_ptr<RawBrokerFake> silent;
    switch (fault) {
    case Fault::BrokerKilledAndBack:
        break;
    case Fault::NeverAnswers:
    case Fault::StopsReading:
        silent = std::make_unique<RawBrokerFake>(fault == Fault::NeverAnswers
                                                     ? RawBrokerFake::Behaviour::NeverAnswer
                                                     : RawBrokerFake::Behaviour::AnswerThenStopReading,
                                                 QHostAddress(VenueLinkHere));
        QVERIFY(silent->port() != 0);
        url = silent->url();
        break;
    case Fault::Refused:
        url = u"mqtt://%1:%2"_s.arg(VenueLinkHere).arg(MosquittoBroker::freePort());
        break;
    case Fault::WrongPassword:
        passwordFile = u"wrong.pw"_s;
        break;
    case Fault::Unresolvable:
        // The venue's namespace has no resolver to reach: the lookup fails.
        url = u"mqtt://broker.invalid:1883"_s;
        break;
    }

    // `since` is when the relay last went from connected to not, or from
    // not knowing to not connected: never before the fault began.
    QDateTime faultBegan = QDateTime::currentDateTime();
    Pc venue;
    QVERIFY(venue.start(site.venueNs(), VenuePages, site.venueRelay(url, passwordFile)));
    Pc follower;
    if (fault == Fault::BrokerKilledAndBack) {
        QVERIFY(follower.start({}, FollowerPages, site.followerRelay(*broker)));
        QVERIFY(QuorvaneProcess::waitUntil([&] { return connected(venue.pages) && connected(follower.pages); }));
    }
    HostSimProcess host;
    QVERIFY(site.startHost(host));
    QJsonObject last = state(venue.pages);
    int sent = 0;
    const auto record = [&] {
        const QString problem = nextRecordShown(host, venue, sent == 0, last);
        ++sent;
        return problem.isEmpty() ? problem : u"record %1: "_s.arg(sent) + problem;
    };
    const auto faultReported = [&] {
        const QJsonObject relay = relayOf(last);
        return !relay.value(u"connected"_s).toBool(true) && !relay.value(u"lastError"_s).toString().isEmpty();
    };

    if (fault == Fault::BrokerKilledAndBack) {
        for (int i = 0; i < 3; ++i) {
            const QString problem = record();
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QVERIFY(followerShows(last, 1000));
        }
        faultBegan = QDateTime::currentDateTime();
        broker->kill();
    }
    // Records keep coming until the relay owned up to the fault; a broker that
    // only stops reading is found out by its silence, which takes longer.
    QElapsedTimer clock;
    clock.start();
    while (sent < 6 || !faultReported()) {
        QVERIFY2(clock.elapsed() < 90000, qPrintable(u"not reported after %1 records: "_s.arg(sent)
                                                      + QString::fromUtf8(QJsonDocument(relayOf(last)).toJson())));
        const QString problem = record();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QTest::qWait(250);
    }
    const QJsonObject relay = relayOf(last);
    QCOMPARE(relay.value(u"role"_s).toString(), u"publish"_s);
    QCOMPARE(relay.value(u"broker"_s).toString(), url);
    QCOMPARE(relay.value(u"topic"_s).toString(), Topic);
    QVERIFY2(relay.value(u"lastError"_s).toString().contains(says), qPrintable(relay.value(u"lastError"_s).toString()));
    const auto since = [](const QJsonObject &relay) {
        return QDateTime::fromString(relay.value(u"since"_s).toString(), Qt::ISODateWithMs);
    };
    QVERIFY2(since(relay) >= faultBegan.addSecs(-1), qPrintable(relay.value(u"since"_s).toString()));
    const QByteArray document = get(venue.pages, "/state.json").value_or(QByteArray());
    QVERIFY(!document.contains(VenuePassword.toUtf8()) && !document.contains("not the password"));

    if (fault == Fault::BrokerKilledAndBack) {
        // Back on the same port, empty: the venue republishes its newest at
        // once and the follower has it within 5 s.
        const QDateTime back = QDateTime::currentDateTime();
        QVERIFY2(broker->start(), qPrintable(broker->failure()));
        QVERIFY2(followerShows(last, 5000, nullptr, false),
                 qPrintable(relayOf(state(FollowerPages)).value(u"lastError"_s).toString()));
        QVERIFY(QuorvaneProcess::waitUntil([&] { return connected(venue.pages); }, 5000));
        const QString problem = record();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(followerShows(last, 1000, nullptr, false));
        QVERIFY(relayOf(last).value(u"connected"_s).toBool());
        QVERIFY2(since(relayOf(last)) >= back.addSecs(-1), qPrintable(relayOf(last).value(u"since"_s).toString()));
    }
    QVERIFY(venue.program.terminate());
    QCOMPARE(venue.program.process().exitCode(), 0);
}

void tst_E2eRelay::venueKilledLeavesOfflineBehind()
{
    Site site;
    QVERIFY(site.ok());
    const quint16 venuePort = MosquittoBroker::freePort();
    auto broker = site.broker(venuePort);
    QVERIFY2(broker->start(), qPrintable(broker->failure()));
    Pc venue;
    QVERIFY(venue.start(site.venueNs(), VenuePages, site.venueRelay(u"mqtt://%1:%2"_s.arg(VenueLinkHere).arg(venuePort))));
    QVERIFY(QuorvaneProcess::waitUntil([&] { return connected(venue.pages); }));
    QVERIFY(QuorvaneProcess::waitUntil([&] { return retained(*broker, Topic + u"/status"_s) == "online"; }, 5000));

    // No goodbye: the broker's own last will says it.
    QVERIFY(venue.program.terminate(SIGKILL));
    QByteArray status;
    QVERIFY2(QuorvaneProcess::waitUntil([&] { return (status = retained(*broker, Topic + u"/status"_s)) == "offline"; },
                                        10000),
             status.constData());
}

void tst_E2eRelay::bridgedBrokerCarriesTheRecords()
{
    Site site;
    QVERIFY(site.ok());
    const QString remoteNs = site.network().addHost(u"r"_s);
    site.network().linkFromHere(remoteNs, u"qvremote0"_s, RemoteLinkHere + u"/30"_s, RemoteAddress + u"/30"_s);
    QVERIFY(site.network().ok());

    // The second broker, in the remote namespace, open to its own side.
    QTemporaryDir remoteFolder;
    QFile remoteConfig(remoteFolder.filePath(u"mosquitto.conf"_s));
    QVERIFY(remoteConfig.open(QIODevice::WriteOnly));
    remoteConfig.write("persistence false\nlog_dest stdout\nlog_type all\nuser root\nlistener 1883\nallow_anonymous true\n");
    remoteConfig.close();
    QProcess remote;
    remote.setProcessChannelMode(QProcess::MergedChannels);
    TestNetwork::prepare(remote, remoteNs, MosquittoBroker::binary(), {u"-c"_s, remoteConfig.fileName()});
    remote.start();
    QVERIFY(remote.waitForStarted());
    const auto stopRemote = qScopeGuard([&] {
        remote.kill();
        remote.waitForFinished(5000);
    });
    QVERIFY(QuorvaneProcess::waitUntil([&] {
        QTcpSocket probe;
        probe.connectToHost(RemoteAddress, 1883);
        return probe.waitForConnected(200);
    }));

    // The venue's broker bridges the venue's topics both ways.
    const quint16 venuePort = MosquittoBroker::freePort();
    auto broker = site.broker(venuePort, {u"connection remote"_s, u"address %1:1883"_s.arg(RemoteAddress),
                                          u"topic %1/# both 1"_s.arg(Topic), u"cleansession true"_s,
                                          u"restart_timeout 1"_s});
    QVERIFY2(broker->start(), qPrintable(broker->failure()));
    // Up once a message published on the venue's broker reaches the second.
    int probes = 0;
    QVERIFY2(QuorvaneProcess::waitUntil(
                 [&] {
                     const QString text = QString::number(++probes);
                     QProcess::execute(u"/usr/bin/mosquitto_pub"_s,
                                       {u"-h"_s, u"127.0.0.1"_s, u"-p"_s, QString::number(broker->port()), u"-u"_s,
                                        u"follower"_s, u"-P"_s, FollowerPassword, u"-r"_s, u"-t"_s,
                                        Topic + u"/probe"_s, u"-m"_s, text});
                     QProcess sub;
                     sub.start(u"/usr/bin/mosquitto_sub"_s, {u"-h"_s, RemoteAddress, u"-t"_s, Topic + u"/probe"_s,
                                                              u"-C"_s, u"1"_s, u"-W"_s, u"1"_s, u"-N"_s});
                     return sub.waitForFinished(5000) && sub.readAllStandardOutput() == text.toUtf8();
                 },
                 20000),
             qPrintable(QString::fromUtf8(broker->output().right(1500))));

    Pc venue;
    QVERIFY(venue.start(site.venueNs(), VenuePages, site.venueRelay(u"mqtt://%1:%2"_s.arg(VenueLinkHere).arg(venuePort))));
    Pc follower;
    QVERIFY(follower.start(remoteNs, Pages{RemoteAddress, true}, {u"Follow=mqtt://127.0.0.1:1883/"_s + Topic}));
    QVERIFY(QuorvaneProcess::waitUntil([&] { return connected(venue.pages) && connected(follower.pages); }));

    HostSimProcess host;
    QVERIFY(site.startHost(host));
    QJsonObject last = state(venue.pages);
    for (int i = 0; i < 5; ++i) {
        const QString problem = nextRecordShown(host, venue, i == 0, last);
        QVERIFY2(problem.isEmpty(), qPrintable(u"record %1: "_s.arg(i + 1) + problem));
        const QByteArray want = competition(last);
        QByteArray got;
        if (!QuorvaneProcess::waitUntil([&] { return (got = competition(state(follower.pages))) == want; }, 5000))
            QCOMPARE(got, want);
    }
    QVERIFY(venue.program.terminate());
    QVERIFY(follower.program.terminate());
}

int main(int argc, char *argv[])
{
    ownNetworkProblem = OwnNetwork::enter();
    QCoreApplication app(argc, argv);
    tst_E2eRelay test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_relay.moc"
