/*
 * Runs UpdateTransfer against scripted hosts on the loopback interface and checks what a fetch
 * leaves behind: the update file, the import and the error text. A Destination holds the data
 * folder, the transfer and a recording import, and its fetch() waits for the end so that a test
 * can compare one string. A HostScript sets how the host answers; other peers refuse the connect
 * or leave it unanswered. Two tests put an UpdateQueue in front of the transfer, one of them fed
 * by a DatagramHandler. main() tries to enter the private network and mounts before the tests run,
 * because some of them skip on the outcome.
 */
#include "support/FakeTransferHost.h"
#include "support/OwnMounts.h"
#include "support/OwnNetwork.h"

#include "core/AppError.h"
#include "core/CrashReporter.h"
#include "core/SortedTextList.h"
#include "link/DatagramHandler.h"
#include "link/UpdateQueue.h"
#include "link/UpdateTransfer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QtEndian>

#include <memory>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// main() replaces both texts, and an empty one means that the step succeeded. The start value is
// not empty, so a test that needs the mounts skips if nobody has tried to enter them.
QString g_ownNetworkProblem = u"not entered"_s;
QString g_ownMountsProblem = u"not entered"_s;

// Who is at the port in a test row: a FakeTransferHost, nobody, so that the connect is refused, or
// a FullBacklog, so that it gets no answer.
enum class Peer { Listening, NothingListening, BacklogFull };

// The length as four bytes, most significant first: 5 gives 00 00 00 05 and -1 gives ff ff ff ff.
// The buffer may start uninitialized because qToBigEndian() fills all four.
QByteArray lengthBytes(qint32 length)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(length, bytes.data());
    return bytes;
}

// Sends the bytes as they are, with no length put in front, so a row can also send an incomplete
// length. replying() builds on this and adds the length.
HostScript sending(const QByteArray &bytes, bool closeAfter, int byteIntervalMs = 0)
{
    HostScript script;
    script.reply = bytes;
    script.closeAfterReply = closeAfter;
    script.byteIntervalMs = byteIntervalMs;
    return script;
}

// The announced length and the content are independent: replying(100, "cut short") announces 100
// bytes and sends 9. Without closeAfter the connection stays open, so a transfer that waits for
// missing bytes has to end by its own time bound.
HostScript replying(qint32 length, const QByteArray &content, bool closeAfter = false, int delayMs = 0)
{
    HostScript script = sending(lengthBytes(length) + content, closeAfter);
    script.delayMs = delayMs;
    return script;
}

HostScript closingAtOnce()
{
    HostScript script;
    script.closeOnAccept = true;
    return script;
}

const QByteArray Request = "XFER|Update.txt\r\n";
const QByteArray Record = "0|1|2|3|event|\r\n\0\xff|tail\r\n";
// Expected error texts, compared in full. The two time-outs differ in wording, which lets a row
// tell a connect without an answer from a reply that did not come in time.
const QString Closed = u"The remote host closed the connection"_s;
const QString ConnectTimedOut = u"Socket operation timed out"_s;
const QString ReadTimedOut = u"Network operation timed out"_s;
const QString TooLong = u"The host's reply is longer than 16777216 bytes"_s;
// TooLong spells this number out, so the two have to change together.
constexpr qint32 Limit = qint32(UpdateTransfer::MaxReplyBytes);

// The host goes into the fifth field, from which the transfer takes the address to connect to. An
// empty host gives "UPDATE|7|Pool-A|1||x".
QString notificationFor(const QString &host)
{
    return u"UPDATE|7|Pool-A|1|"_s + host + u"|x"_s;
}

// The resolver is asked only where its question cannot leave the machine.
bool onlyLoopback()
{
    // One interface without the loopback flag is enough to make this false, whether it is up or
    // not. An empty list gives true, as all_of does for an empty range.
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    return std::all_of(interfaces.cbegin(), interfaces.cend(), [](const QNetworkInterface &i) {
        return i.flags().testFlag(QNetworkInterface::IsLoopBack);
    });
}

// A listener whose accept queue is full, so the next connect gets no answer.
struct FullBacklog
{
    QTcpServer server;
    // These connections have to stay open as long as the test runs, because they are what occupies
    // the accept queue.
    std::vector<std::unique_ptr<QTcpSocket>> fillers;

    // Returns the port once a connect has gone unanswered for 300 ms, which is taken as the sign
    // that the queue is full. Returns 0 if listening fails or all eight fillers get connected; the
    // callers then skip.
    quint16 start()
    {
        // Has to come before listen(), which hands the size to the system.
        server.setListenBacklogSize(0);
        if (!server.listen(QHostAddress::LocalHost))
            return 0;
        // The system completes connects by itself until the backlog is full. With accepting
        // paused, nothing takes them off the queue again.
        server.pauseAccepting();
        for (int i = 0; i < 8; ++i) {
            auto filler = std::make_unique<QTcpSocket>();
            filler->connectToHost(QHostAddress::LocalHost, server.serverPort());
            if (!filler->waitForConnected(300))
                return server.serverPort();
            fillers.push_back(std::move(filler));
        }
        return 0; // this machine answers every connect
    }
};

// A data folder with its Xfer folder (or without), the import as the data
// module calls it, and what it saw.
struct Destination
{
    // The order of the members matters: updateFile is built from dataDir, and transfer comes after
    // the fields its import writes, so it is destroyed before them.
    QTemporaryDir dataDir;
    QString updateFile = dataDir.filePath(u"Xfer/Update.txt"_s);
    bool importFails = false;
    int imports = 0;
    bool busyDuringImport = false;
    QList<QByteArray> imported;
    bool handedTheFile = true;
    // Reads the file back during the import, so a test sees what was on disk at that moment. "(no
    // file)" stands for a file that cannot be opened, which keeps that case apart from an empty
    // file.
    UpdateTransfer transfer{[this](QByteArrayView content) {
                                ++imports;
                                // The transfer has to count as busy during the import too, or a
                                // queue could start the next fetch over the file being imported.
                                busyDuringImport = transfer.TransferBusy();
                                QFile file(updateFile);
                                imported.append(file.open(QIODevice::ReadOnly) ? file.readAll() : "(no file)");
                                // What the import is handed is what the file holds.
                                handedTheFile = handedTheFile && content == imported.constLast();
                                // Thrown after the recording, so the row with a failing import can
                                // still check the count and the content.
                                if (importFails)
                                    throw AppError(u"Import failed"_s);
                            }};

    explicit Destination(bool withXferFolder = true)
    {
        if (withXferFolder) {
            // The earlier update gives the failure rows their meaning: a missing file afterwards
            // shows that the fetch removed the old one.
            QDir(dataDir.path()).mkdir(u"Xfer"_s);
            QFile earlier(updateFile);
            if (earlier.open(QIODevice::WriteOnly))
                earlier.write("an earlier update");
        }
    }

    // Whether fetch() came back with the transfer still running and busy.
    bool returnedAtOnce = false;

    // The error text, empty when the fetch went through.
    QString fetch(const QString &host)
    {
        // The spy is in place before the fetch starts, so an end that came during the call would
        // be counted too; returnedAtOnce would then be false.
        QSignalSpy ended(&transfer, &UpdateTransfer::finished);
        transfer.fetch(notificationFor(host), updateFile);
        returnedAtOnce = transfer.isRunning() && transfer.TransferBusy();
        // Waits 5 s longer than both bounds together, so a late end is still seen and a transfer
        // that hangs does not block the test for good. The texts in parentheses match no expected
        // error, so the caller's comparison fails and shows them.
        if (ended.isEmpty() && !ended.wait(UpdateTransfer::ConnectTimeoutMs + UpdateTransfer::ReplyTimeoutMs + 5000))
            return u"(the transfer did not end)"_s;
        if (ended.size() != 1 || transfer.isRunning())
            return u"(ended %1 times)"_s.arg(ended.size());
        return CrashReporter::textOf(transfer.error());
    }

    // Gives an empty array for an empty file and for a missing one alike, which is why the fetch()
    // test checks separately whether the file exists.
    QByteArray fileContent() const
    {
        QFile file(updateFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

Q_DECLARE_METATYPE(Peer)

class tst_UpdateTransfer : public QObject
{
    Q_OBJECT
private slots:
    void fetch_data();
    void fetch();
    void unresolvableHostFails_data();
    void unresolvableHostFails();
    void reusableAfterAFailure();
    void twoHostsFetchedInTurn();
    void eventLoopTurnsMeanwhile_data();
    void eventLoopTurnsMeanwhile();
    void datagramDuringATransferIsFetchedAfter();
    void plantedLinksAreNotFollowed_data();
    void plantedLinksAreNotFollowed();
    void failedWriteSaysWhatTheSystemSaid_data();
    void failedWriteSaysWhatTheSystemSaid();
};

void tst_UpdateTransfer::fetch_data()
{
    QTest::addColumn<Peer>("peer");
    QTest::addColumn<HostScript>("script");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("xferFolder");
    QTest::addColumn<bool>("importFails");
    QTest::addColumn<bool>("fileAfter");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("importRan");
    QTest::addColumn<QString>("error");

    const QString local = u"127.0.0.1"_s;
    const QByteArray atLimit(Limit, 'r');
    const QByteArray overLimit(Limit + 1, 'r');
    // A row whose fetch goes through: afterwards the file holds the content, the import has run
    // and the error text is empty.
    auto succeeds = [&](const char *name, const HostScript &script, const QByteArray &content,
                        const QString &host = u"127.0.0.1"_s) {
        QTest::newRow(name) << Peer::Listening << script << host << true << false << true << content << true
                            << QString();
    };
    // A row whose fetch fails before the import: the file is gone afterwards, although Destination
    // put an earlier one there, and the import did not run.
    auto fails = [&](const char *name, Peer peer, const HostScript &script, const QString &error) {
        QTest::newRow(name) << peer << script << local << true << false << false << QByteArray() << false << error;
    };

    succeeds("length then content", replying(Record.size(), Record), Record);
    succeeds("length 0: empty file, import runs", replying(0, {}), QByteArray());
    // With a negative length the close marks the end of the content. The host has to close here,
    // or the transfer would run into its time bound.
    succeeds("negative length: content up to the close", replying(-1, Record, true), Record);
    succeeds("negative length and at once the close: empty file", replying(-1, {}, true), QByteArray());
    // Announces 5 bytes and sends 10: "Hello" is stored and "World" is dropped.
    succeeds("more bytes than announced: only those announced", replying(5, "HelloWorld"), "Hello");
    succeeds("more bytes than announced, then the close", replying(5, "HelloWorld", true), "Hello");
    // Exactly Limit bytes pass, with an announced length and without one. The rows with Limit + 1
    // further down test the other side of the boundary.
    succeeds("content as long as the limit", replying(Limit, atLimit), atLimit);
    succeeds("negative length: content as long as the limit", replying(-1, atLimit, true), atLimit);
    succeeds("reply delayed within the bound", replying(Record.size(), Record, false, 1000), Record);
    succeeds("host given by name", replying(Record.size(), Record), Record, u"localhost"_s);

    fails("nothing listening", Peer::NothingListening, {}, u"Connection refused"_s);
    fails("connect not answered", Peer::BacklogFull, {}, ConnectTimedOut);
    fails("closed at once", Peer::Listening, closingAtOnce(), Closed);
    fails("silent after the connect", Peer::Listening, HostScript{}, ReadTimedOut);
    // Two of the four length bytes come after 3 s, then nothing, and the connection stays open, so
    // the end has to come from the reply's time bound. The _ba suffix takes the size from the
    // literal, so both zero bytes are sent.
    HostScript lateAndShort = sending("\0\0"_ba, false);
    lateAndShort.delayMs = 3000;
    fails("silent after late first bytes", Peer::Listening, lateAndShort, ReadTimedOut);
    // Each byte comes well within a single wait; the whole reply does not.
    fails("reply trickling in past the bound", Peer::Listening,
          sending(lengthBytes(-1) + QByteArray(20, 'r'), true, 300), ReadTimedOut);
    fails("closed before four length bytes", Peer::Listening, sending("\0\0"_ba, true), Closed);
    fails("closed before the announced content", Peer::Listening, replying(100, QByteArray(50, 'r'), true),
          Closed);
    // Three bytes are sent and the connection stays open, so neither the amount received nor a
    // close can cause this error, but the announced number alone.
    fails("announced length over the limit", Peer::Listening, replying(Limit + 1, "abc"), TooLong);
    fails("announced length of 2 GiB", Peer::Listening, replying(0x7fffffff, "abc"), TooLong);
    // No announced size gives this reply away, so the transfer has to count what arrives. The host
    // sends one byte more than allowed and does not close, so the error must come from the count.
    fails("negative length: more than the limit", Peer::Listening, replying(-1, overLimit), TooLong);

    // fetch() expects one connection and the request here as well, so the missing folder may end
    // the transfer only after the host was asked.
    QTest::newRow("Xfer folder missing") << Peer::Listening << replying(Record.size(), Record) << local << false
                                         << false << false << QByteArray() << false << u"No such file or directory"_s;
    // An import that throws passes its text on as the transfer's error, but the fetched file is
    // kept, so fileAfter and importRan are both true.
    QTest::newRow("import fails: the file stays") << Peer::Listening << replying(Record.size(), Record) << local
                                                  << true << true << true << Record << true << u"Import failed"_s;
}

void tst_UpdateTransfer::fetch()
{
    QFETCH(Peer, peer);
    QFETCH(HostScript, script);
    QFETCH(QString, host);
    QFETCH(bool, xferFolder);
    QFETCH(bool, importFails);
    QFETCH(bool, fileAfter);
    QFETCH(QByteArray, content);
    QFETCH(bool, importRan);
    QFETCH(QString, error);

    FakeTransferHost fake(script);
    FullBacklog backlog;
    quint16 port = 0;
    switch (peer) {
    case Peer::Listening:
        port = fake.listen();
        break;
    case Peer::NothingListening: {
        // This server exists just long enough to get a free port from the system. It closes at the
        // end of the block, so the later connect to that port is refused.
        QTcpServer closedAgain;
        QVERIFY(closedAgain.listen(QHostAddress::LocalHost));
        port = closedAgain.serverPort();
        break;
    }
    case Peer::BacklogFull:
        port = backlog.start();
        if (port == 0)
            QSKIP("This machine answers every connect; no way to make one go unanswered.");
        break;
    }
    QVERIFY(port != 0);

    Destination destination(xferFolder);
    destination.importFails = importFails;
    destination.transfer.setPort(port);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(destination.fetch(host), error);
    const qint64 tookMs = clock.elapsed();

    QVERIFY(!destination.transfer.TransferBusy());
    // Nothing ends before the event loop has turned, a failed connect neither.
    QVERIFY(destination.returnedAtOnce);
    QCOMPARE(QFile::exists(destination.updateFile), fileAfter);
    QCOMPARE(destination.fileContent(), content);
    QCOMPARE(destination.imports, importRan ? 1 : 0);
    if (importRan) {
        QVERIFY(destination.busyDuringImport);
        QCOMPARE(destination.imported.first(), content);
        QVERIFY(destination.handedTheFile);
    }
    // Every wait is bounded, the reply's as a whole; nothing waits for the
    // system's own time-outs.
    QVERIFY2(tookMs < UpdateTransfer::ConnectTimeoutMs + UpdateTransfer::ReplyTimeoutMs,
             qPrintable(QString::number(tookMs)));
    if (peer == Peer::Listening) {
        // One connection, closed when the transfer ends, carrying the request alone.
        QCOMPARE(fake.record().connections.load(), 1);
        // Tried repeatedly, because the host may notice the close a little after the transfer has
        // ended. A host that closes on accept may not have read the request, so that row skips the
        // comparison below.
        QTRY_COMPARE(fake.record().closed.load(), 1);
        if (!script.closeOnAccept)
            QCOMPARE(fake.record().request(), Request);
    }
}

void tst_UpdateTransfer::unresolvableHostFails_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("error"); // empty: the resolver's own text
    // The .invalid domain is reserved and holds no hosts, so the lookup has to fail.
    QTest::newRow("unknown name") << u"no-such-host.invalid"_s << QString();
    QTest::newRow("empty address") << QString() << u"No host name given"_s;
    QTest::newRow("IPv6 address: no IPv4 address to connect to") << u"::1"_s << u"Host not found"_s;
}

void tst_UpdateTransfer::unresolvableHostFails()
{
    QFETCH(QString, host);
    QFETCH(QString, error);
    if (error.isEmpty()) {
        if (!onlyLoopback())
            QSKIP("Asks the name resolver: runs only in a private network.");
        // The expected text is taken from the same resolver, because its wording depends on the
        // system.
        error = QHostInfo::fromName(host).errorString();
        QVERIFY(!error.isEmpty());
    }
    FakeTransferHost fake(replying(Record.size(), Record));
    Destination destination;
    // Listening on IPv6 would let a connect to ::1 succeed, so the 0 connections checked below
    // show that none was made.
    destination.transfer.setPort(fake.listen(QHostAddress::AnyIPv6));
    QCOMPARE(destination.fetch(host), error);
    QVERIFY(!destination.transfer.TransferBusy());
    // The earlier update is gone even when the fetch fails at the host's name.
    QVERIFY(!QFile::exists(destination.updateFile));
    QCOMPARE(destination.imports, 0);
    QCOMPARE(fake.record().connections.load(), 0);
}

// One UpdateTransfer does both fetches. The first ends with an error after 9 of 100 announced
// bytes; neither that error nor those bytes may show up in the second.
void tst_UpdateTransfer::reusableAfterAFailure()
{
    FakeTransferHost broken(replying(100, "cut short", true));
    FakeTransferHost sound(replying(Record.size(), Record));
    Destination destination;
    destination.transfer.setPort(broken.listen());
    QCOMPARE(destination.fetch(u"127.0.0.1"_s), Closed);
    destination.transfer.setPort(sound.listen());
    QCOMPARE(destination.fetch(u"127.0.0.1"_s), QString());
    QCOMPARE(destination.fileContent(), Record);
    QCOMPARE(sound.record().connections.load(), 1);
}

void tst_UpdateTransfer::twoHostsFetchedInTurn()
{
    FakeTransferHost first(replying(5, "first"));
    FakeTransferHost second(replying(6, "second"));
    const quint16 port = first.listen(QHostAddress(u"127.0.0.1"_s));
    QVERIFY(port != 0);
    // Both hosts need the same port, because the transfer has a single port setting and only the
    // address in the notification picks the host.
    if (second.listen(QHostAddress(u"127.0.0.2"_s), port) == 0)
        QSKIP("No second loopback address to listen on.");

    Destination destination;
    destination.transfer.setPort(port);
    // The queue reaches the transfer through these two callbacks alone: the first tells whether a
    // fetch is running, the second starts one.
    UpdateQueue queue(
        QLocale(QLocale::English, QLocale::UnitedStates),
        [&destination] { return destination.transfer.TransferBusy(); },
        [&destination](const QString &text) { destination.transfer.fetch(text, destination.updateFile); });
    // Added as 2, then 1, but fetched as 1, then 2, so the imports below arrive as "second",
    // "first".
    queue.add(u"UPDATE|2|Pool-A|1|127.0.0.1"_s, u"127.0.0.1"_s);
    queue.add(u"UPDATE|1|Pool-B|1|127.0.0.2"_s, u"127.0.0.2"_s);
    QSignalSpy ended(&destination.transfer, &UpdateTransfer::finished);
    queue.switchTimerOn();
    queue.tick();
    queue.tick(); // busy: nothing
    QVERIFY(ended.wait());
    QCOMPARE(destination.imported, QList{"second"_ba});
    QCOMPARE(first.record().connections.load(), 0);
    queue.tick();
    QVERIFY(ended.wait());
    QCOMPARE(destination.imported, (QList{"second"_ba, "first"_ba}));
    QCOMPARE(first.record().connections.load(), 1);
    QCOMPARE(second.record().connections.load(), 1);
    // Nothing is left to fetch, so this tick switches the timer off.
    queue.tick();
    QVERIFY(!queue.timer().isActive());
}

void tst_UpdateTransfer::eventLoopTurnsMeanwhile_data()
{
    QTest::addColumn<Peer>("peer");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("error");
    QTest::newRow("silent after the connect") << Peer::Listening << u"127.0.0.1"_s << ReadTimedOut;
    QTest::newRow("connect not answered") << Peer::BacklogFull << u"127.0.0.1"_s << ConnectTimedOut;
    // The lookup counts against the connect's bound.
    QTest::newRow("name lookup not answered") << Peer::Listening << u"silent-resolver.example"_s << ConnectTimedOut;
}

void tst_UpdateTransfer::eventLoopTurnsMeanwhile()
{
    QFETCH(Peer, peer);
    QFETCH(QString, host);
    QFETCH(QString, error);
    // Declared before the resolver, so the folder is deleted after the resolver is gone.
    QTemporaryDir resolverDir;
    std::unique_ptr<OwnMounts::SilentResolver> resolver;
    // The row with a name needs a resolver that gives no answer. The rows with a numeric address
    // do without it and so run without the private mounts.
    if (!host.startsWith(u"127."_s)) {
        if (!g_ownMountsProblem.isEmpty())
            QSKIP(qPrintable(u"the silent resolver needs namespaces of the test's own: "_s + g_ownMountsProblem));
        resolver = std::make_unique<OwnMounts::SilentResolver>(resolverDir.filePath(u"resolv.conf"_s));
        if (!resolver->problem().isEmpty())
            QSKIP(qPrintable(resolver->problem()));
    }
    FakeTransferHost silent(HostScript{});
    FullBacklog backlog;
    const quint16 port = peer == Peer::Listening ? silent.listen() : backlog.start();
    if (port == 0)
        QSKIP("This machine answers every connect; no way to make one go unanswered.");

    Destination destination;
    destination.transfer.setPort(port);
    int ticksWhileBusy = 0;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    // Counts the timer events delivered in this thread during the fetch. About 200 are due in two
    // seconds, so asking for more than 20 leaves room for a loaded machine.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        if (destination.transfer.TransferBusy())
            ++ticksWhileBusy;
    });
    heartbeat.start();
    QCOMPARE(destination.fetch(host), error);
    QVERIFY(destination.returnedAtOnce);
    // Two seconds at the least, at 10 ms a beat: a blocked loop would count none.
    QVERIFY2(ticksWhileBusy > 20, qPrintable(QString::number(ticksWhileBusy)));
    QVERIFY(!destination.transfer.TransferBusy());
    QCOMPARE(destination.imports, 0);
    QVERIFY(!QFile::exists(destination.updateFile));
}

void tst_UpdateTransfer::datagramDuringATransferIsFetchedAfter()
{
    // The 500 ms keep the first fetch running while the second datagram comes in. The wait of
    // three queue intervals below has to fit into them too, or the check for 0 imports fails.
    FakeTransferHost host(replying(Record.size(), Record, false, 500));
    Destination destination;
    destination.transfer.setPort(host.listen());
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QStringList started;
    UpdateQueue queue(english, [&destination] { return destination.transfer.TransferBusy(); }, [&](const QString &text) {
        started.append(text);
        destination.transfer.fetch(text, destination.updateFile);
    });
    DatagramHandler handler(english,
                            [&queue](const QString &text, const QString &sender) { queue.add(text, sender); });
    const QHostAddress sender(QHostAddress::LocalHost);
    // Here the real timer drives the queue, where twoHostsFetchedInTurn() calls tick() by hand.
    QObject::connect(&queue.timer(), &QTimer::timeout, [&queue] { queue.tick(); });

    handler.handle("UPDATE|1|Pool-A|1|127.0.0.1|^", sender);
    QTRY_VERIFY(destination.transfer.TransferBusy());
    // Handled while the first reply is on its way: queued, not fetched.
    handler.handle("UPDATE|2|Pool-A|1|127.0.0.1|^", sender);
    // The first notification left the queue when its fetch started, so the second one is pending
    // alone, without the closing "|^" of the datagram.
    QCOMPARE(queue.PendingUpdates().entries(), QStringList{u"UPDATE|2|Pool-A|1|127.0.0.1"_s});
    QVERIFY(queue.timer().isActive());
    QTest::qWait(3 * UpdateQueue::IntervalMs); // ticks that find the transfer busy
    QCOMPARE(started.size(), 1);
    QCOMPARE(destination.imports, 0);

    QTRY_COMPARE_WITH_TIMEOUT(destination.imports, 2, 5000);
    QCOMPARE(started, (QStringList{u"UPDATE|1|Pool-A|1|127.0.0.1"_s, u"UPDATE|2|Pool-A|1|127.0.0.1"_s}));
    QCOMPARE(host.record().connections.load(), 2);
    QVERIFY(destination.busyDuringImport);
    QTRY_VERIFY(!queue.timer().isActive());
}

void tst_UpdateTransfer::plantedLinksAreNotFollowed_data()
{
    QTest::addColumn<HostScript>("script");
    QTest::addColumn<QString>("error");
    QTest::newRow("the fetch goes through") << replying(Record.size(), Record) << QString();
    QTest::newRow("the host closes half-way") << replying(100, "cut short", true) << Closed;
}

void tst_UpdateTransfer::plantedLinksAreNotFollowed()
{
    QFETCH(HostScript, script);
    QFETCH(QString, error);
    FakeTransferHost host(script);
    Destination destination;
    destination.transfer.setPort(host.listen());
    // Every planted link points to this file, so writing through one of them would change its
    // content.
    const QString victim = destination.dataDir.filePath(u"victim.txt"_s);
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the victim's own");
    }
    // The update file itself and every name a writer beside it might pick.
    QVERIFY(QFile::remove(destination.updateFile));
    const QStringList planted{u"Update.txt"_s, u"Update.txt.part"_s, u"Update.txt.tmp"_s, u"Update.txt.new"_s,
                              u"Update.txt~"_s, u"Update.txt.bak"_s, u"Update.tmp"_s};
    const QDir xfer(QFileInfo(destination.updateFile).path());
    // QFile::link() does not replace an existing name, which is why the earlier update had to be
    // removed first.
    for (const QString &name : planted)
        QVERIFY(QFile::link(victim, xfer.filePath(name)));

    QCOMPARE(destination.fetch(u"127.0.0.1"_s), error);

    QFile file(victim);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), "the victim's own"_ba);
    // exists() follows a link to its target, while isSymLink() looks at the name itself. The
    // failure case checks both, because a dangling link counts as not existing.
    const QFileInfo update(destination.updateFile);
    if (error.isEmpty()) {
        QVERIFY(!update.isSymLink());
        QCOMPARE(destination.fileContent(), Record);
    } else {
        QVERIFY(!update.exists() && !update.isSymLink());
    }
    // Nothing left behind: only the links planted, less the one replaced.
    QStringList expected = planted.mid(1);
    // After a success six links and a plain Update.txt remain, after a failure the six links
    // alone.
    if (error.isEmpty())
        expected.append(u"Update.txt"_s);
    expected.sort();
    // Hidden and system entries are listed too, so a leftover temporary file with a leading dot
    // would show up.
    QCOMPARE(xfer.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), expected);
}

void tst_UpdateTransfer::failedWriteSaysWhatTheSystemSaid_data()
{
    QTest::addColumn<int>("replyBytes");
    // A negative number means that no filler file is written, because the reply alone is more than
    // the file system holds.
    QTest::addColumn<int>("freeBytes");
    QTest::newRow("a reply larger than the file system") << 512 * 1024 << -1;
    // Small enough to sit in the file's buffer until the flush.
    QTest::newRow("a small reply, room for part of it") << 8 * 1024 << 4096;
}

void tst_UpdateTransfer::failedWriteSaysWhatTheSystemSaid()
{
    QFETCH(int, replyBytes);
    QFETCH(int, freeBytes);
    if (!g_ownMountsProblem.isEmpty())
        QSKIP(qPrintable(u"a full file system needs a mount namespace of the test's own: "_s + g_ownMountsProblem));
    const QByteArray big(replyBytes, 'r');
    FakeTransferHost host(replying(big.size(), big));
    Destination destination;
    destination.transfer.setPort(host.listen());
    const QString xfer = QFileInfo(destination.updateFile).path();
    // The mount covers the Xfer folder and hides the earlier update, so the link made further down
    // can take the name Update.txt.
    const QString mounted = OwnMounts::mountTiny(xfer, 64);
    if (!mounted.isEmpty())
        QSKIP(qPrintable(u"no tmpfs: "_s + mounted));
    // Declared after destination, so the unmount comes before the temporary folder is deleted. The
    // files declared later are closed before the unmount, also when a check returns early.
    const auto unmount = qScopeGuard([&] { OwnMounts::unmount(xfer); });
    QFile filler(QDir(xfer).filePath(u"filler"_s));
    if (freeBytes >= 0) {
        // Full to the last page, then that much given back.
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray page(4096, 'f');
        // Without a buffer each write reaches the file system at once, and the first that fails
        // ends the loop. Cutting 4096 bytes off the filler then leaves room for half of the
        // 8192-byte reply.
        while (filler.write(page) == page.size()) {
        }
        QVERIFY(filler.resize(std::max<qint64>(0, filler.size() - freeBytes)));
        filler.close();
    }
    const QString victim = destination.dataDir.filePath(u"victim.txt"_s);
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the victim's own");
    }
    QVERIFY(QFile::link(victim, destination.updateFile));

    QCOMPARE(destination.fetch(u"127.0.0.1"_s), u"No space left on device"_s);
    QCOMPARE(destination.imports, 0);
    QFile file(victim);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), "the victim's own"_ba);
    // The update file went before the transfer, as always; nothing half-written came in its place.
    QVERIFY(!QFileInfo(destination.updateFile).exists() && !QFileInfo(destination.updateFile).isSymLink());
    QCOMPARE(QDir(xfer).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             freeBytes >= 0 ? QStringList{u"filler"_s} : QStringList());

    // With room again, the next fetch goes through.
    if (freeBytes >= 0)
        QVERIFY(filler.remove());
    // The same transfer object is used again, so a failed write must not keep it from fetching.
    FakeTransferHost small(replying(Record.size(), Record));
    destination.transfer.setPort(small.listen());
    QCOMPARE(destination.fetch(u"127.0.0.1"_s), QString());
    QCOMPARE(destination.fileContent(), Record);
}

int main(int argc, char *argv[])
{
    g_ownNetworkProblem = OwnNetwork::enter();
    // If the network could not be entered, the mounts are not tried and take over its text, so the
    // skip messages name the first cause.
    g_ownMountsProblem = g_ownNetworkProblem.isEmpty() ? OwnMounts::enter() : g_ownNetworkProblem;
    QCoreApplication app(argc, argv);
    tst_UpdateTransfer test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_updatetransfer.moc"
