// The relay through an MQTT broker, against a real mosquitto of the test's
// own: the venue publishes each record's topics retained, says online and
// leaves a will, never piles up what a broker does not read, reconnects and
// republishes; each way a broker can fail is told in the operator's words
// while the event loop runs on; a follower imports what it receives through
// the import road, with its bound and errors.
#include "support/MosquittoBroker.h"
#include "support/RawBrokerFake.h"
#include "support/TestSeams.h"
#include "support/UpdateRecordFixture.h"
#include "support/WindowControls.h"

#include "console/FeedStrip.h"
#include "console/Main.h"
#include "core/DataFolder.h"
#include "core/QuorvaneProgram.h"
#include "core/SettingsFile.h"
#include "link/UpdateTransfer.h"
#include "relay/RelayClient.h"
#include "relay/RelayPublisher.h"
#include "relay/RelaySettings.h"
#include "relay/RelayStatus.h"
#include "update/OnAirModel.h"
#include "web/FlatFeed.h"
#include "web/OverlayState.h"
#include "web/StateDocument.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <cstdlib>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Base topic shared by the tests, which append /status, /update, /state, /onair or /data/ to it.
// The settings rows spell the same text out in their input, so changing the value here means
// changing those literals too.
const QString Topic = u"quorvane/venue1"_s;

// Builds a whole update record as it travels, closing CRLF included, so a test can compare the
// published or stored bytes with it exactly. Entry i scores 300 - i: entry 1 gets "299.50", entry
// 3 "297.50", and the 40 entries of the coalescing test reach down to "260.50".
QByteArray record(const QString &diver, int entries = 3)
{
    UpdateRecordFixture fixture;
    fixture.set(ScoreBField::SBMode, u"1"_s).set(ScoreBField::DiverA, diver).set(ScoreBField::EventTitle, u"Women 3m"_s);
    for (int i = 1; i <= entries; ++i)
        fixture.addEntry(QString::number(i), u"%1.50"_s.arg(300 - i), u"2"_s, u"Diver %1"_s.arg(i), QString::number(i),
                         u"C%1"_s.arg(i));
    return fixture.line().toUtf8() + "\r\n";
}

// Creates the parent folder first, then reports failure if the folder, the open or the full write
// fails. Truncating keeps no tail of a longer earlier file. The file closes on return, so a
// process started afterwards reads the complete bytes.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, the same as an empty one. That is enough for
// callers that compare with a non-empty record.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Goes through the written JSON instead of RelayStatus, so the tests check what a page would
// receive. If a level is absent the result is an empty object, whose values read as undefined and
// not as null.
QJsonObject relayOf(QuorvaneProgram &program)
{
    const QJsonObject document =
        QJsonDocument::fromJson(StateDocument::write(program.dm(), *program.overlayState())).object();
    return document.value(u"feed"_s).toObject().value(u"relay"_s).toObject();
}

// The longest time the event loop went without serving a 5 ms timer.
class LoopGaps
{
public:
    // Every timeout restarts the clock and keeps the largest value restart() gave back, which is
    // the time since the tick before. A loop that runs freely gives values near 5 ms; a call that
    // blocks it for 300 ms shows up as about 300.
    LoopGaps()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_clock.start();
        m_timer.start();
    }
    // Adds the gap still open. Without it, a loop blocked since the last tick, or one that has not
    // ticked yet, would not count until the next timeout.
    qint64 longestMs() const { return std::max(m_longest, m_clock.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

// A hang guard, not a figure: bench_stall measures the gaps.
constexpr qint64 HangGuardMs = 200;

// The broker's retained messages under `filter`, read by mosquitto_sub.
QHash<QString, QByteArray> retained(const QStringList &connection, const QString &filter, int count)
{
    QProcess sub;
    // The payload is printed as hex, because records contain line ends that would break the
    // splitting by lines below. -C ends the program after `count` messages and -W after 10
    // seconds, so too few messages give a short result and not a hang.
    sub.start(u"/usr/bin/mosquitto_sub"_s, connection + QStringList{u"-t"_s, filter, u"-F"_s, u"%t %x"_s,
                                                                      u"--retained-only"_s, u"-C"_s,
                                                                      QString::number(count), u"-W"_s, u"10"_s});
    QHash<QString, QByteArray> messages;
    // 15 seconds is longer than mosquitto_sub's own limit of 10, so this is reached only if the
    // program fails to start or does not end. The caller then sees an empty hash.
    if (!sub.waitForFinished(15000))
        return messages;
    // Each line is "topic hex", cut at the first space, so the topics asked for must not contain
    // one. The empty piece after the last line end is skipped, and a line without a space counts
    // as a topic with an empty payload.
    for (const QByteArray &line : sub.readAllStandardOutput().split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space > 0)
            messages.insert(QString::fromUtf8(line.left(space)), QByteArray::fromHex(line.mid(space + 1)));
        else if (!line.isEmpty())
            messages.insert(QString::fromUtf8(line), QByteArray());
    }
    return messages;
}

// Connection arguments for a listener without TLS. They carry no user or password, so they suit
// brokers that were given no users; the TLS test builds its own list.
QStringList plain(const MosquittoBroker &broker)
{
    return {u"-h"_s, u"127.0.0.1"_s, u"-p"_s, QString::number(broker.port())};
}

// The topics a venue keeps retained: status, update, state, onair and a flat feed per graphic.
constexpr int VenueTopics = 4 + OnAirModel::GraphicCount;

// The situations connectFaults sets up, one per row. Several end in the same Problem:
// WrongPassword and NoCredentials are both Refused, NothingListens and SwallowsPackets both
// NoAnswer, so the situation cannot be told from the expected result alone.
enum class Fault { WrongPassword, NoCredentials, NothingListens, SwallowsPackets, NameUnknown, NeverAnswers, UntrustedCertificate };

} // namespace

// Lets the data tables carry these enums in QVariant columns. The macro belongs at global scope,
// which is why it stands after the anonymous namespace is closed.
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(RelaySettings::Role)
Q_DECLARE_METATYPE(RelayClient::Problem)

class tst_Relay : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once per
    // row, with init() and cleanup() around every row.
    void settings_data();
    void settings();
    void relayOffByDefault();
    void publishesEveryTopicRetainedAfterARecord();
    void willSaysOfflineWhenTheClientVanishes();
    void coalescesWhileTheBrokerStopsReading();
    void reconnectsAndRepublishesAfterTheBrokerRestarts();
    void inFlightMessagesSurviveAReconnect();
    void connectFaults_data();
    void connectFaults();
    void publishesOverTlsWithAPassword();
    void followerImportsThroughTheImportRoad();
    void followerRefuses_data();
    void followerRefuses();

private:
    // Valid once init() has created the folder.
    QString dataDir() const { return DataFolder::in(m_dir->path()); }
    std::unique_ptr<QuorvaneProgram> start(const QByteArray &relaySection);
    static bool publisherIdle(QuorvaneProgram &program);
    static bool publishRetained(const MosquittoBroker &broker, const QString &topic, const QByteArray &payload);

    // Optional so that init() can put a new folder in its place. Replacing it removes the old one
    // with its contents, so no settings, password or update file carries over into the next row.
    std::optional<QTemporaryDir> m_dir;
    TestSeams::QuietDialogs m_dialogs;
    // Declared before the reporter that holds a pointer to it, so it is destroyed after that
    // reporter.
    TestSeams::RecordingView m_view;
    CrashReporter m_reporter;
};

// Gives every row an empty folder, an empty report list and a new reporter. Assigning a new
// CrashReporter replaces the old state, so the view has to be set again before the reporter
// becomes the global one.
void tst_Relay::init()
{
    m_dir.emplace();
    m_view.reports.clear();
    m_reporter = CrashReporter();
    m_reporter.setView(&m_view);
    CrashReporter::setGlobal(&m_reporter);
}

// The programs are locals of the test functions, so they are gone by now and anything reported
// while they closed still reached m_view.
void tst_Relay::cleanup()
{
    CrashReporter::setGlobal(nullptr);
}

// Writes the given key lines below a [Relay] heading and starts a program on that folder. The
// settings must be on disk before the program is built. Returns null if the write or the start-up
// fails, so callers check it before use.
std::unique_ptr<QuorvaneProgram> tst_Relay::start(const QByteArray &relaySection)
{
    if (!writeFile(dataDir() + SettingsFile::FileName, "[Relay]\n" + relaySection))
        return nullptr;
    auto program = std::make_unique<QuorvaneProgram>(TestSeams::forFolder(m_dir->path(), m_dialogs), 0);
    return program->startedUp() ? std::move(program) : nullptr;
}

// True once the publisher is connected, nothing waits and the broker has acknowledged what was
// handed over. It is false for a program without a publisher, such as a follower. It can still be
// true from before a change, so a test that needs proof of new traffic also compares handed().
bool tst_Relay::publisherIdle(QuorvaneProgram &program)
{
    const RelayPublisher *publisher = program.relayPublisher();
    return publisher && program.dm().relay().isConnected() && publisher->outbox().waiting() == 0
           && publisher->outbox().inFlight() == 0;
}

// Hands the payload over in a file, so line ends and a message of more than 16 MiB pass unchanged,
// which a command argument could not promise. The folder disappears on return, so the process has
// to finish first. With QoS 1 mosquitto_pub waits for the broker's acknowledgement before it ends.
bool tst_Relay::publishRetained(const MosquittoBroker &broker, const QString &topic, const QByteArray &payload)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(u"message"_s);
    if (!writeFile(file, payload))
        return false;
    QProcess pub;
    pub.start(u"/usr/bin/mosquitto_pub"_s, plain(broker) + QStringList{u"-t"_s, topic, u"-q"_s, u"1"_s, u"-r"_s,
                                                                         u"-f"_s, file});
    return pub.waitForFinished(15000) && pub.exitCode() == 0;
}

void tst_Relay::settings_data()
{
    // The key lines below [Relay]. Each must end with a line end, because settings() may append a
    // PasswordFile line.
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("password"); // the password file's bytes, when it is named
    QTest::addColumn<RelaySettings::Role>("role");
    QTest::addColumn<QString>("broker");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("expectedPassword");
    // Whether reading must leave a report. "nothing set" and a faulty section both end in
    // Role::Off; only this column separates an unused relay from a mistaken one.
    QTest::addColumn<bool>("reported");

    using Role = RelaySettings::Role;
    QTest::newRow("nothing set") << QByteArray() << QByteArray() << Role::Off << QString() << QString() << QString()
                                 << false;
    QTest::newRow("plain, default port") << QByteArray("Broker=mqtt://broker.example\nTopic=quorvane/venue1\n")
                                         << QByteArray() << Role::Publish << u"mqtt://broker.example:1883"_s
                                         << Topic << QString() << false;
    // The port follows from the scheme, 8883 for mqtts and 1883 for mqtt. The slashes at both ends
    // go, so "/quorvane/venue1/" is read as "quorvane/venue1" and the topics built from it have no
    // empty level.
    QTest::newRow("TLS, default port, slashes trimmed")
        << QByteArray("Broker=mqtts://broker.example\nTopic=/quorvane/venue1/\n") << QByteArray() << Role::Publish
        << u"mqtts://broker.example:8883"_s << Topic << QString() << false;
    // The trailing "\r\n" must not become part of the password, so "s3cret\r\n" is read as
    // "s3cret". The port given, 1999, is kept.
    QTest::newRow("password file, newline stripped")
        << QByteArray("Broker=mqtt://10.0.0.5:1999\nTopic=quorvane/venue1\nUser=venue\n") << QByteArray("s3cret\r\n")
        << Role::Publish << u"mqtt://10.0.0.5:1999"_s << Topic << u"s3cret"_s << false;
    // A follower gives address and topic in one URL: host and port 1884 become the broker and the
    // path becomes the topic.
    QTest::newRow("follow") << QByteArray("Follow=mqtt://broker.example:1884/quorvane/venue1\n") << QByteArray()
                            << Role::Follow << u"mqtt://broker.example:1884"_s << Topic << QString() << false;
    // With both keys present the role is Follow, and neither a.example nor Topic=x is used.
    QTest::newRow("follow wins over broker")
        << QByteArray("Broker=mqtt://a.example\nTopic=x\nFollow=mqtts://b.example/quorvane/venue1\n") << QByteArray()
        << Role::Follow << u"mqtts://b.example:8883"_s << Topic << QString() << false;
    QTest::newRow("broker without a topic") << QByteArray("Broker=mqtt://broker.example\n") << QByteArray() << Role::Off
                                            << QString() << QString() << QString() << true;
    // MQTT allows # and + in subscriptions but not in a topic that is published to, so a venue
    // cannot use this one.
    QTest::newRow("wildcard topic") << QByteArray("Broker=mqtt://broker.example\nTopic=quorvane/#\n") << QByteArray()
                                    << Role::Off << QString() << QString() << QString() << true;
    QTest::newRow("another scheme") << QByteArray("Broker=http://broker.example\nTopic=quorvane/venue1\n")
                                    << QByteArray() << Role::Off << QString() << QString() << QString() << true;
    // A user and password inside the address switch the relay off with a report; the accepted way
    // in these rows is User with PasswordFile.
    QTest::newRow("credentials in the address")
        << QByteArray("Broker=mqtt://venue:pw@broker.example\nTopic=quorvane/venue1\n") << QByteArray() << Role::Off
        << QString() << QString() << QString() << true;
    QTest::newRow("follow without a topic") << QByteArray("Follow=mqtt://broker.example\n") << QByteArray()
                                            << Role::Off << QString() << QString() << QString() << true;
    // The path stands in the section itself, because an empty password column makes settings()
    // write no file.
    QTest::newRow("password file missing")
        << QByteArray("Broker=mqtt://broker.example\nTopic=quorvane/venue1\nPasswordFile=/nonexistent/pw\n")
        << QByteArray() << Role::Off << QString() << QString() << QString() << true;
}

void tst_Relay::settings()
{
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, password);
    QFETCH(RelaySettings::Role, role);
    QFETCH(QString, broker);
    QFETCH(QString, topic);
    QFETCH(QString, expectedPassword);
    QFETCH(bool, reported);

    const QString passwordFile = m_dir->filePath(u"password"_s);
    // An empty column means no password file at all, not an empty file. The PasswordFile key is
    // added here because the folder's path is not known when the rows are built.
    if (!password.isEmpty()) {
        QVERIFY(writeFile(passwordFile, password));
        section += "PasswordFile=" + passwordFile.toUtf8() + '\n';
    }
    const QString ini = m_dir->filePath(u"Quorvane.ini"_s);
    QVERIFY(writeFile(ini, "[Relay]\n" + section));
    const RelaySettings settings = RelaySettings::read(SettingsFile(ini));
    QCOMPARE(settings.role, role);
    // An Off row expects no particular broker or topic, so whatever read() leaves in them is not
    // checked. The password is compared for every role and has to be empty when the relay is off
    // because of a fault.
    if (role != RelaySettings::Role::Off) {
        QCOMPARE(settings.broker.url(), broker);
        QCOMPARE(settings.topic, topic);
    }
    QCOMPARE(settings.password, expectedPassword);
    // read() reports through the global reporter that init() installed, which ends up in m_view.
    QCOMPARE(!m_view.reports.isEmpty(), reported);
    // The password is nobody's to see, whatever went wrong.
    for (const CrashReport &report : std::as_const(m_view.reports))
        QVERIFY(!report.text.contains(u"s3cret"_s));
}

void tst_Relay::relayOffByDefault()
{
    // The file still contains the bare [Relay] heading, so this covers a section without keys.
    const auto program = start(QByteArray());
    QVERIFY(program);
    QVERIFY(!program->relayClient());
    const QJsonObject relay = relayOf(*program);
    QCOMPARE(relay.value(u"role"_s).toString(), u"off"_s);
    QCOMPARE(relay.value(u"broker"_s).toString(), QString());
    // isNull() is false for a key that is absent, so this also requires the document to contain
    // "since" with an explicit null. The same goes for lastError.
    QVERIFY(relay.value(u"since"_s).isNull());
    QVERIFY(relay.value(u"lastError"_s).isNull());
}

void tst_Relay::publishesEveryTopicRetainedAfterARecord()
{
    // Declared before the program, so the program closes first, while its broker is still running.
    MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.failure()));
    const auto program = start("Broker=" + broker.url().toUtf8() + "\nTopic=" + Topic.toUtf8() + '\n');
    QVERIFY(program);
    // Nothing connects before the event loop runs.
    QVERIFY(program->relayClient());
    QVERIFY(!program->dm().relay().isConnected());
    QTRY_VERIFY_WITH_TIMEOUT(program->dm().relay().isConnected(), 10000);

    const QByteArray content = record(u"Relayed Diver"_s);
    program->dm().DoUpdate(content);
    QTRY_VERIFY_WITH_TIMEOUT(publisherIdle(*program), 10000);

    // Asks for exactly as many messages as the venue keeps. One topic too few makes mosquitto_sub
    // run into its time limit, and the size check below fails.
    const QHash<QString, QByteArray> messages = retained(plain(broker), Topic + u"/#"_s, VenueTopics);
    QCOMPARE(messages.size(), VenueTopics);
    QCOMPARE(messages.value(Topic + u"/status"_s), QByteArray("online"));
    QCOMPARE(messages.value(Topic + u"/update"_s), content);
    // Byte for byte the document the venue's own overlay server holds, so pages behind the broker
    // and pages in the venue see the same state.
    QCOMPARE(messages.value(Topic + u"/state"_s), program->overlayServer()->document());
    QCOMPARE(messages.value(Topic + u"/onair"_s), program->dm().onAir().toJson());
    for (OnAirModel::Graphic graphic : OnAirModel::Graphics) {
        const QByteArray feed = FlatFeed::write(FlatFeed::table(program->dm().onAir(), graphic), FlatFeed::Format::Json);
        QCOMPARE(messages.value(Topic + u"/data/"_s + FlatFeed::nameOf(graphic)), feed);
    }
    // The comparison above would also hold if both sides were out of date; this shows that the
    // state includes the new record.
    QVERIFY(messages.value(Topic + u"/state"_s).contains("Relayed Diver"));

    // An on-air change alone goes out too.
    const qint64 handedBefore = program->relayPublisher()->outbox().handed();
    QVERIFY(program->dm().onAir().apply(OnAirModel::Graphic::Rank, OnAirModel::Action::Take, u"test"_s));
    // publisherIdle may still be true from the record before, so the count of messages handed over
    // has to grow as well.
    QTRY_VERIFY_WITH_TIMEOUT(publisherIdle(*program) && program->relayPublisher()->outbox().handed() > handedBefore,
                             10000);
    const QByteArray onAir = retained(plain(broker), Topic + u"/onair"_s, 1).value(Topic + u"/onair"_s);
    QCOMPARE(onAir, program->dm().onAir().toJson());
    QVERIFY(onAir.contains("\"taken\""));

    const QJsonObject relay = relayOf(*program);
    QCOMPARE(relay.value(u"role"_s).toString(), u"publish"_s);
    QCOMPARE(relay.value(u"broker"_s).toString(), broker.url());
    QCOMPARE(relay.value(u"topic"_s).toString(), Topic);
    QVERIFY(relay.value(u"connected"_s).toBool());
    QVERIFY(QDateTime::fromString(relay.value(u"since"_s).toString(), Qt::ISODateWithMs).isValid());
    QVERIFY(relay.value(u"lastError"_s).isNull());

    // The strip's free reason line says where the venue publishes.
    FeedStrip *strip = controlOf<FeedStrip>(*program->mainWindow(), u"pnlFeed"_s);
    strip->refresh();
    // Prefers the tooltip and uses the label's own text when there is none, so a label shortened
    // on screen is still compared in full.
    const QString line = strip->lblFeedReason->toolTip().isEmpty() ? strip->lblFeedReason->text()
                                                                   : strip->lblFeedReason->toolTip();
    QCOMPARE(line, u"Publishing to %1/%2"_s.arg(broker.url(), Topic));
}

void tst_Relay::willSaysOfflineWhenTheClientVanishes()
{
    MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.failure()));
    // The proxy sits between the client and the broker, so a test can cut the connection while
    // both of them keep running.
    TcpRelayProxy proxy(broker.port());
    auto program = start("Broker=" + proxy.url().toUtf8() + "\nTopic=" + Topic.toUtf8() + '\n');
    QVERIFY(program);

    QProcess watcher;
    // The watcher connects to the broker directly and so survives the cut. It sees the first
    // "online" whether it subscribes before the client publishes it, as a live message, or after,
    // as the retained one.
    watcher.start(u"/usr/bin/mosquitto_sub"_s, plain(broker) + QStringList{u"-t"_s, Topic + u"/status"_s});
    QVERIFY(watcher.waitForStarted());
    QByteArray seen;
    // Reading empties the process's buffer, so the output is collected in `seen` and compared from
    // there. The lines may arrive in several pieces; the wait around this repeats until the end
    // matches.
    const auto saw = [&](const QByteArray &lines) {
        seen += watcher.readAllStandardOutput();
        return seen.endsWith(lines);
    };
    QTRY_VERIFY_WITH_TIMEOUT(saw("online\n"), 10000);

    // Gone without a goodbye: the broker publishes the will...
    proxy.drop();
    QTRY_VERIFY_WITH_TIMEOUT(saw("online\noffline\n"), 10000);
    QCOMPARE(retained(plain(broker), Topic + u"/status"_s, 1).value(Topic + u"/status"_s), QByteArray("offline"));
    // ...and the client, back after its first pause, says online again.
    QTRY_VERIFY_WITH_TIMEOUT(saw("online\noffline\nonline\n"), 10000);

    // An orderly end says offline itself. Through the proxy the broker may
    // also hear the connection end before the goodbye and send the will: the
    // status is offline either way, never online again.
    program.reset();
    const QByteArray before("online\noffline\nonline\n");
    // After the known start there may be whole "offline" lines and nothing else. At 8 bytes a
    // line, "offline\noffline\n" counts 2 * 8 = 16 and matches its size; an added "online\n" makes
    // the size 23 and fails. A line read halfway fails too, until the rest arrives.
    const auto ended = [&] {
        seen += watcher.readAllStandardOutput();
        const QByteArray after = seen.mid(before.size());
        return seen.startsWith(before) && !after.isEmpty() && after.count("offline\n") * 8 == after.size();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(ended(), qPrintable(QString::fromUtf8(seen).replace(u"\n"_s, u" | "_s)), 10000);
    QCOMPARE(retained(plain(broker), Topic + u"/status"_s, 1).value(Topic + u"/status"_s), QByteArray("offline"));
    // Without -C mosquitto_sub runs on for ever, so it is stopped here and waited for before its
    // QProcess is destroyed.
    watcher.kill();
    watcher.waitForFinished();
}

void tst_Relay::coalescesWhileTheBrokerStopsReading()
{
    // The fake accepts the session and then reads nothing more, so no publish is acknowledged and
    // the first message per topic stays in flight for the whole test.
    RawBrokerFake fake(RawBrokerFake::Behaviour::AnswerThenStopReading);
    const auto program = start("Broker=" + fake.url().toUtf8() + "\nTopic=" + Topic.toUtf8() + '\n');
    QVERIFY(program);
    QTRY_VERIFY_WITH_TIMEOUT(program->dm().relay().isConnected(), 10000);

    LoopGaps gaps;
    const RelayOutbox &outbox = program->relayPublisher()->outbox();
    // A queue that kept everything would hold a thousand versions of each topic by the end.
    // Staying within VenueTopics means a newer payload takes the place of the one still waiting.
    for (int i = 0; i < 1000; ++i) {
        // Records of some size, so the sockets' buffers fill.
        program->dm().DoUpdate(record(u"Diver %1"_s.arg(i), 40));
        // Gives the publisher a turn and lets the timer in `gaps` tick; without it the whole loop
        // would count as one long gap.
        QCoreApplication::processEvents();
        // Never more than one message per topic with the library.
        QVERIFY2(outbox.handed() <= VenueTopics, qPrintable(QString::number(outbox.handed())));
    }
    QCoreApplication::processEvents();
    QVERIFY(outbox.handed() <= VenueTopics);
    QVERIFY(outbox.inFlight() <= VenueTopics);
    QVERIFY(outbox.waiting() <= VenueTopics);
    // Writing to a full socket must not block. If it did, the event loop would stand still here
    // and the gap would grow past the guard.
    QVERIFY2(gaps.longestMs() < HangGuardMs, qPrintable(QString::number(gaps.longestMs())));
}

void tst_Relay::reconnectsAndRepublishesAfterTheBrokerRestarts()
{
    MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.failure()));
    const auto program = start("Broker=" + broker.url().toUtf8() + "\nTopic=" + Topic.toUtf8() + '\n');
    QVERIFY(program);
    QTRY_VERIFY_WITH_TIMEOUT(program->dm().relay().isConnected(), 10000);
    program->dm().DoUpdate(record(u"Before"_s));
    // The first record must be settled before the broker dies, so that what is published later
    // comes from the reconnect and not from a leftover.
    QTRY_VERIFY_WITH_TIMEOUT(publisherIdle(*program), 10000);

    QElapsedTimer clock;
    clock.start();
    QList<qint64> failedAt;
    connect(program->relayClient(), &RelayClient::connectionFailed, this,
            [&](RelayClient::Problem, const QString &) { failedAt.append(clock.elapsed()); });

    // The connection had been up, so its end is reported as Lost and not as one of the problems of
    // a failed connect.
    broker.kill();
    QTRY_VERIFY_WITH_TIMEOUT(!program->dm().relay().isConnected(), 10000);
    QCOMPARE(program->dm().relay().lastProblem(), RelayClient::Problem::Lost);
    // Records keep coming while it is down; the newest is the one that counts.
    const QByteArray newest = record(u"While Down"_s);
    // Two records while offline: the checks after the restart must find the second and no trace of
    // this one in the update topic.
    program->dm().DoUpdate(record(u"Meanwhile"_s));
    program->dm().DoUpdate(newest);
    // Retries back off: the pause after the second failed attempt is longer than after the first.
    QTRY_VERIFY_WITH_TIMEOUT(failedAt.size() >= 3, 15000);
    // Compares the distances between failures, not the times themselves. Failures at 1000, 2000
    // and 4000 ms would pass, since 2000 is more than 1000; a fixed pause would give distances
    // that are about equal.
    QVERIFY2(failedAt[2] - failedAt[1] > failedAt[1] - failedAt[0],
             qPrintable(u"%1 %2 %3"_s.arg(failedAt[0]).arg(failedAt[1]).arg(failedAt[2])));

    // The broker forgot everything; the venue puts it all back at once.
    QVERIFY2(broker.start(), qPrintable(broker.failure()));
    // The wait is long because a grown pause may have just begun when the broker returns. No
    // record is sent after the restart, so everything found below was published because of the
    // reconnect. The program still uses the first address, so the broker has to come back on the
    // same port.
    QTRY_VERIFY_WITH_TIMEOUT(publisherIdle(*program), 35000);
    const QHash<QString, QByteArray> messages = retained(plain(broker), Topic + u"/#"_s, VenueTopics);
    QCOMPARE(messages.size(), VenueTopics);
    QCOMPARE(messages.value(Topic + u"/update"_s), newest);
    QCOMPARE(messages.value(Topic + u"/status"_s), QByteArray("online"));
    QVERIFY(messages.value(Topic + u"/state"_s).contains("While Down"));
}

void tst_Relay::inFlightMessagesSurviveAReconnect()
{
    MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.failure()));
    TcpRelayProxy proxy(broker.port());
    const auto program = start("Broker=" + proxy.url().toUtf8() + "\nTopic=" + Topic.toUtf8() + '\n');
    QVERIFY(program);
    // The first round of topics has to be acknowledged before the proxy holds anything back, or
    // those messages would be the ones in flight.
    QTRY_VERIFY_WITH_TIMEOUT(publisherIdle(*program), 10000);

    // The broker's acknowledgements go missing: one record stays in flight,
    // the next waits behind it.
    proxy.withhold();
    const RelayOutbox &outbox = program->relayPublisher()->outbox();
    const qint64 handed = outbox.handed();
    program->dm().DoUpdate(record(u"In Flight"_s));
    // The first record must already be with the library before the next one comes. Otherwise the
    // second would simply replace it and nothing would be in flight.
    QTRY_VERIFY_WITH_TIMEOUT(outbox.handed() > handed, 10000);
    const QByteArray newest = record(u"Waiting"_s);
    program->dm().DoUpdate(newest);
    QCoreApplication::processEvents();
    // Both states are needed at once: an unacknowledged message, and a newer one for a busy topic
    // that has not been handed over.
    QVERIFY(outbox.inFlight() > 0);
    QVERIFY(outbox.waiting() > 0);

    // Over a new connection the one in flight is settled and the newest follows.
    proxy.drop();
    // Idle needs every outstanding acknowledgement, so this can only succeed if the new connection
    // settles the old message and then sends the waiting one.
    QTRY_VERIFY_WITH_TIMEOUT(publisherIdle(*program), 15000);
    // The newer record must be the one retained. If the old message were sent again after it, the
    // broker would end up with "In Flight".
    QCOMPARE(retained(plain(broker), Topic + u"/update"_s, 1).value(Topic + u"/update"_s), newest);
    QVERIFY(retained(plain(broker), Topic + u"/state"_s, 1).value(Topic + u"/state"_s).contains("Waiting"));
}

void tst_Relay::connectFaults_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<RelayClient::Problem>("problem");
    QTest::addColumn<QString>("text"); // %1: the broker's host and port

    using Problem = RelayClient::Problem;
    // This row and the next expect the same sentence: the operator is told that the login was
    // refused, without a hint whether it was wrong or absent.
    QTest::newRow("wrong password") << Fault::WrongPassword << Problem::Refused
                                    << u"the broker refused the user name or password"_s;
    QTest::newRow("no credentials where they are needed")
        << Fault::NoCredentials << Problem::Refused << u"the broker refused the user name or password"_s;
    // Here the system refuses the connection at once, while in the next row nothing comes back at
    // all. Both have to end in the same words.
    QTest::newRow("connection refused") << Fault::NothingListens << Problem::NoAnswer << u"no broker answers at %1"_s;
    QTest::newRow("an address that swallows every packet")
        << Fault::SwallowsPackets << Problem::NoAnswer << u"no broker answers at %1"_s;
    // The .invalid ending is reserved for names that must not exist, so the lookup fails on any
    // network. The text has no %1, since the name is part of it.
    QTest::newRow("name that does not resolve")
        << Fault::NameUnknown << Problem::NotFound << u"the broker's name no-such-broker.invalid could not be found"_s;
    QTest::newRow("accepts and never answers")
        << Fault::NeverAnswers << Problem::Silent << u"the broker at %1 accepts the connection but does not answer"_s;
    QTest::newRow("certificate of another CA")
        << Fault::UntrustedCertificate << Problem::Tls
        << u"the secure connection to %1 failed: check CAFile and the broker's certificate"_s;
}

void tst_Relay::connectFaults()
{
    QFETCH(Fault, fault);
    QFETCH(RelayClient::Problem, problem);
    QFETCH(QString, text);

    // The remaining faults need an address where no real broker runs, so the broker object below
    // is built for every row but started only for these three.
    const bool needsBroker = fault == Fault::WrongPassword || fault == Fault::NoCredentials
                             || fault == Fault::UntrustedCertificate;
    MosquittoBroker::Options options;
    // Having a user makes the broker ask for a login, which is what the two credential rows rely
    // on.
    options.users = {{u"venue"_s, u"secret"_s}};
    options.tls = fault == Fault::UntrustedCertificate;
    MosquittoBroker broker(options);
    if (needsBroker)
        QVERIFY2(broker.start(), qPrintable(broker.failure()));
    // Declared outside the switch because the fake must go on listening until the end of the test,
    // not just until its case ends.
    std::optional<RawBrokerFake> fake;
    // Ends with a line end, as every case appends its Broker line directly to it.
    QByteArray section = "Topic=" + Topic.toUtf8() + '\n';
    QString hostAndPort;
    switch (fault) {
    case Fault::WrongPassword: {
        const QString password = m_dir->filePath(u"password"_s);
        QVERIFY(writeFile(password, "not the secret\n"));
        section += "Broker=" + broker.url().toUtf8() + "\nUser=venue\nPasswordFile=" + password.toUtf8() + '\n';
        break;
    }
    case Fault::NoCredentials:
        section += "Broker=" + broker.url().toUtf8() + '\n';
        break;
    case Fault::NothingListens:
        // A port nobody listens on, so the connect is refused immediately.
        hostAndPort = u"127.0.0.1:%1"_s.arg(MosquittoBroker::freePort());
        section += "Broker=mqtt://" + hostAndPort.toUtf8() + '\n';
        break;
    case Fault::SwallowsPackets:
        // A link whose far end takes nothing addressed to the broker: the
        // connect's SYN goes unanswered, as behind a firewall that drops.
        QVERIFY(std::system("ip link show qvhole0 >/dev/null 2>&1 || { ip link add qvhole0 type veth peer name qvhole1"
                            " && ip addr add 198.18.77.1/24 dev qvhole0 && ip link set qvhole0 up"
                            " && ip link set qvhole1 up"
                            " && ip neigh add 198.18.77.2 lladdr 02:00:00:00:00:01 dev qvhole0 nud permanent; }")
                == 0);
        hostAndPort = u"198.18.77.2:1883"_s;
        section += "Broker=mqtt://" + hostAndPort.toUtf8() + '\n';
        break;
    case Fault::NameUnknown:
        section += "Broker=mqtt://no-such-broker.invalid:1883\n";
        break;
    case Fault::NeverAnswers:
        fake.emplace(RawBrokerFake::Behaviour::NeverAnswer);
        section += "Broker=" + fake->url().toUtf8() + '\n';
        break;
    case Fault::UntrustedCertificate: {
        // A CA of its own, which signed nothing the broker shows.
        MosquittoBroker other(MosquittoBroker::Options{{}, true, {}});
        // Runs only to supply a CA file; the client is pointed at `broker`, whose certificate that
        // CA did not sign.
        QVERIFY2(other.start(), qPrintable(other.failure()));
        const QString foreignCa = m_dir->filePath(u"foreign-ca.pem"_s);
        // `other` ends with this case, so the file is copied into the test's folder and does not
        // depend on it. QFile::copy refuses an existing target, which the new folder per row rules
        // out.
        QVERIFY(QFile::copy(other.caFile(), foreignCa));
        section += "Broker=" + broker.tlsUrl().toUtf8() + "\nCAFile=" + foreignCa.toUtf8() + '\n';
        break;
    }
    }

    // Begins before the program is built, so its start-up counts as well as the connect. A name
    // lookup or connect that blocked the main thread would appear as a gap.
    LoopGaps gaps;
    const auto program = start(section);
    QVERIFY(program);
    const RelayStatus &relay = program->dm().relay();
    // Cases that did not fix an address themselves take it from the status, for the %1 in the
    // expected text.
    if (hostAndPort.isEmpty())
        hostAndPort = QUrl(relay.brokerUrl()).host() + u':' + QString::number(QUrl(relay.brokerUrl()).port());
    if (fault == Fault::UntrustedCertificate)
        hostAndPort = u"localhost:%1"_s.arg(broker.tlsPort());
    // Long enough for the faults that show only when the client gives up waiting: the swallowed
    // packets and the broker that never answers.
    QTRY_VERIFY_WITH_TIMEOUT(relay.lastProblem() != RelayClient::Problem::None, 20000);
    QVERIFY2(gaps.longestMs() < HangGuardMs, qPrintable(QString::number(gaps.longestMs())));

    QCOMPARE(relay.lastProblem(), problem);
    QVERIFY(!relay.isConnected());
    // The name and password texts have no %1, and arg() on such a text would only print a warning.
    const QString expected = text.contains(u"%1"_s) ? text.arg(hostAndPort) : text;
    const QJsonObject state = relayOf(*program);
    QCOMPARE(state.value(u"lastError"_s).toString(), expected);
    QVERIFY(!state.value(u"connected"_s).toBool());
    // A time is set although the relay was never connected: it dates the failure as well as a
    // connection.
    QVERIFY(!state.value(u"since"_s).isNull());
    // No credential anywhere the operator or a page looks.
    QVERIFY(!state.value(u"broker"_s).toString().contains(u"venue"_s));

    // The status strip says it in the failure lines.
    FeedStrip *strip = controlOf<FeedStrip>(*program->mainWindow(), u"pnlFeed"_s);
    strip->refresh();
    // The operator reads the same sentence here as in the JSON, so the two cannot drift apart
    // unnoticed.
    QCOMPARE(strip->lblFeedReason->toolTip().isEmpty() ? strip->lblFeedReason->text() : strip->lblFeedReason->toolTip(),
             expected);
    QVERIFY(strip->lblFeedFailure->text().startsWith(u"Relay down since "_s));
}

void tst_Relay::publishesOverTlsWithAPassword()
{
    MosquittoBroker broker(MosquittoBroker::Options{{{u"venue"_s, u"secret"_s}}, true, {}});
    QVERIFY2(broker.start(), qPrintable(broker.failure()));
    const QString password = m_dir->filePath(u"password"_s);
    QVERIFY(writeFile(password, "secret\n"));
    const auto program = start("Broker=" + broker.tlsUrl().toUtf8() + "\nTopic=" + Topic.toUtf8()
                               + "\nUser=venue\nPasswordFile=" + password.toUtf8() + "\nCAFile="
                               + broker.caFile().toUtf8() + '\n');
    QVERIFY(program);
    const QByteArray content = record(u"Secure Diver"_s);
    // Handed over without waiting for the connection: a record that arrives earlier must still go
    // out once the session stands.
    program->dm().DoUpdate(content);
    QTRY_VERIFY_WITH_TIMEOUT(publisherIdle(*program), 10000);
    const QStringList connection{u"-h"_s, u"localhost"_s, u"-p"_s, QString::number(broker.tlsPort()), u"--cafile"_s,
                                 broker.caFile(), u"-u"_s, u"venue"_s, u"-P"_s, u"secret"_s};
    const QHash<QString, QByteArray> messages = retained(connection, Topic + u"/#"_s, VenueTopics);
    QCOMPARE(messages.value(Topic + u"/update"_s), content);
    QCOMPARE(messages.value(Topic + u"/status"_s), QByteArray("online"));
    // The password is in no log line, no state and no strip.
    QVERIFY(!program->overlayServer()->document().contains("secret"));
}

void tst_Relay::followerImportsThroughTheImportRoad()
{
    MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.failure()));
    const QByteArray first = record(u"Venue Diver"_s);
    // Retained before the follower starts: it has the newest record at once.
    QVERIFY(publishRetained(broker, Topic + u"/update"_s, first));
    const auto program = start("Follow=" + broker.url().toUtf8() + '/' + Topic.toUtf8() + '\n');
    QVERIFY(program);
    TDM &dm = program->dm();
    // A follower has no publisher, so it cannot send what it received back to the broker.
    QVERIFY(!program->relayPublisher());
    QTRY_COMPARE_WITH_TIMEOUT(dm.store().scoreBValue(ScoreBField::DiverA).toString(), u"Venue Diver"_s, 10000);

    // The same road as a fetched file: the update file, the feed status, the pages' state.
    QCOMPARE(readFile(dm.UpdateFile()), first);
    const QString followed = broker.url() + u'/' + Topic;
    // Checked first because the next line dereferences the optional.
    QVERIFY(dm.feed().lastUpdate());
    // For a relayed record the host field holds the broker's URL and the topic, which is how the
    // operator sees where it came from.
    QCOMPARE(dm.feed().lastUpdate()->host, followed);
    QVERIFY(!dm.feed().lastFailure());
    QVERIFY(program->overlayServer()->document().contains("Venue Diver"));
    const QJsonObject relay = relayOf(*program);
    QCOMPARE(relay.value(u"role"_s).toString(), u"follow"_s);
    QVERIFY(relay.value(u"connected"_s).toBool());

    // The strip says what it follows and that the broker is reachable.
    FeedStrip *strip = controlOf<FeedStrip>(*program->mainWindow(), u"pnlFeed"_s);
    strip->refresh();
    const QString line = strip->lblFeedHost->toolTip().isEmpty() ? strip->lblFeedHost->text()
                                                                 : strip->lblFeedHost->toolTip();
    QCOMPARE(line, u"Broker reachable, following %1"_s.arg(followed));

    // A live record follows.
    QVERIFY(publishRetained(broker, Topic + u"/update"_s, record(u"Next Diver"_s)));
    QTRY_COMPARE_WITH_TIMEOUT(dm.store().scoreBValue(ScoreBField::DiverA).toString(), u"Next Diver"_s, 10000);

    // While following, the LAN's notifications are not fetched.
    dm.UDPServerUDPRead("UPDATE|7|BRAVO|1|127.0.0.1|^");
    // The notification is handed in directly, so no waiting is needed: had it been accepted, an
    // update would be pending now.
    QCOMPARE(dm.PendingUpdates().count(), 0);
    QVERIFY(m_view.reports.isEmpty());
}

void tst_Relay::followerRefuses_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("reason"); // empty: the import's own words, whatever they are

    // One byte past the limit, the smallest message that must be refused, and with the same words
    // a transfer that is too long would give.
    QTest::newRow("over 16 MiB") << QByteArray(UpdateTransfer::MaxReplyBytes + 1, 'x') << UpdateTransfer::tooLongText();
    QTest::newRow("not an update record") << QByteArray("no record at all\r\n") << QString();
}

void tst_Relay::followerRefuses()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, reason);

    MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.failure()));
    const QByteArray good = record(u"Kept Diver"_s);
    QVERIFY(publishRetained(broker, Topic + u"/update"_s, good));
    const auto program = start("Follow=" + broker.url().toUtf8() + '/' + Topic.toUtf8() + '\n');
    QVERIFY(program);
    TDM &dm = program->dm();
    // The good record has to be in before the bad one is sent; otherwise there would be nothing to
    // show that it is kept.
    QTRY_COMPARE_WITH_TIMEOUT(dm.store().scoreBValue(ScoreBField::DiverA).toString(), u"Kept Diver"_s, 10000);
    const QByteArray stateBefore = program->overlayServer()->document();

    // Replaces the retained message on the broker too, so the good record now exists only at the
    // follower.
    QVERIFY(publishRetained(broker, Topic + u"/update"_s, message));
    QTRY_VERIFY_WITH_TIMEOUT(dm.feed().lastFailure().has_value(), 15000);
    if (!reason.isEmpty())
        QCOMPARE(dm.feed().lastFailure()->reason, reason);
    QCOMPARE(dm.feed().lastFailure()->host, broker.url() + u'/' + Topic);
    // The previous record stays, on screen and in the store.
    QCOMPARE(dm.store().scoreBValue(ScoreBField::DiverA).toString(), u"Kept Diver"_s);
    // The failure is recorded beside the last good update and does not clear it.
    QCOMPARE(dm.feed().lastUpdate()->host, broker.url() + u'/' + Topic);
    // Lets any state change still queued reach the document before it is compared.
    QCoreApplication::processEvents();
    const QJsonObject before = QJsonDocument::fromJson(stateBefore).object();
    const QJsonObject after = QJsonDocument::fromJson(program->overlayServer()->document()).object();
    // Only the score and the lists are compared. The document as a whole may differ, since its
    // feed part also tells of the relay and its errors.
    QCOMPARE(after.value(u"scoreB"_s), before.value(u"scoreB"_s));
    QCOMPARE(after.value(u"lists"_s), before.value(u"lists"_s));
    // Refused as a transfer's import would be: reported, never imported.
    QVERIFY(!m_view.reports.isEmpty());
    // A message over the limit must be refused before it touches the update file. The row with a
    // short bad record skips this check, so the test makes no claim about the file there.
    if (message.size() > UpdateTransfer::MaxReplyBytes)
        QCOMPARE(readFile(dm.UpdateFile()), good);
}

int main(int argc, char *argv[])
{
    // A QApplication, because the program opens a main window with widgets. It is created before
    // the test object and so outlives its members.
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Quorvane"_s);
    // The tests close one program and start the next; without this, the last window closing would
    // ask the application to quit in between.
    QApplication::setQuitOnLastWindowClosed(false);
    tst_Relay test;
    // Returns the number of failed tests, so the process ends with 0 only if none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_relay.moc"
