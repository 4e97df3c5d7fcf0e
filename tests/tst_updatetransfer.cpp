#include "support/FakeTransferHost.h"

#include "core/AppError.h"
#include "core/SortedTextList.h"
#include "link/UpdateQueue.h"
#include "link/UpdateTransfer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

enum class Peer { Listening, NothingListening, BacklogFull };

QByteArray lengthBytes(qint32 length)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(length, bytes.data());
    return bytes;
}

HostScript sending(const QByteArray &bytes, bool closeAfter, int byteIntervalMs = 0)
{
    HostScript script;
    script.reply = bytes;
    script.closeAfterReply = closeAfter;
    script.byteIntervalMs = byteIntervalMs;
    return script;
}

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
const QString Closed = u"The remote host closed the connection"_s;
const QString ConnectTimedOut = u"Socket operation timed out"_s;
const QString ReadTimedOut = u"Network operation timed out"_s;
const QString TooLong = u"The host's reply is longer than 16777216 bytes"_s;
constexpr qint32 Limit = qint32(UpdateTransfer::MaxReplyBytes);

QString notificationFor(const QString &host)
{
    return u"UPDATE|7|Pool-A|1|"_s + host + u"|x"_s;
}

// The resolver is asked only where its question cannot leave the machine.
bool onlyLoopback()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    return std::all_of(interfaces.cbegin(), interfaces.cend(), [](const QNetworkInterface &i) {
        return i.flags().testFlag(QNetworkInterface::IsLoopBack);
    });
}

// A listener whose accept queue is full, so the next connect gets no answer.
struct FullBacklog
{
    QTcpServer server;
    std::vector<std::unique_ptr<QTcpSocket>> fillers;

    quint16 start()
    {
        server.setListenBacklogSize(0);
        if (!server.listen(QHostAddress::LocalHost))
            return 0;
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
    QTemporaryDir dataDir;
    QString updateFile = dataDir.filePath(u"Xfer/Update.txt"_s);
    bool transferBusy = false;
    bool importFails = false;
    int imports = 0;
    bool busyDuringImport = false;
    QList<QByteArray> imported;
    UpdateTransfer transfer{transferBusy, [this] {
                                ++imports;
                                busyDuringImport = transferBusy;
                                QFile file(updateFile);
                                imported.append(file.open(QIODevice::ReadOnly) ? file.readAll() : "(no file)");
                                if (importFails)
                                    throw AppError(u"Import failed"_s);
                            }};

    explicit Destination(bool withXferFolder = true)
    {
        if (withXferFolder) {
            QDir(dataDir.path()).mkdir(u"Xfer"_s);
            QFile earlier(updateFile);
            if (earlier.open(QIODevice::WriteOnly))
                earlier.write("an earlier update");
        }
    }

    // The error text, empty when the fetch went through.
    QString fetch(const QString &host)
    {
        try {
            transfer.fetch(notificationFor(host), updateFile);
        } catch (const AppError &error) {
            return error.message();
        }
        return QString();
    }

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
    auto succeeds = [&](const char *name, const HostScript &script, const QByteArray &content,
                        const QString &host = u"127.0.0.1"_s) {
        QTest::newRow(name) << Peer::Listening << script << host << true << false << true << content << true
                            << QString();
    };
    auto fails = [&](const char *name, Peer peer, const HostScript &script, const QString &error) {
        QTest::newRow(name) << peer << script << local << true << false << false << QByteArray() << false << error;
    };

    succeeds("length then content", replying(Record.size(), Record), Record);
    succeeds("length 0: empty file, import runs", replying(0, {}), QByteArray());
    succeeds("negative length: content up to the close", replying(-1, Record, true), Record);
    succeeds("negative length and at once the close: empty file", replying(-1, {}, true), QByteArray());
    succeeds("more bytes than announced: only those announced", replying(5, "HelloWorld"), "Hello");
    succeeds("more bytes than announced, then the close", replying(5, "HelloWorld", true), "Hello");
    succeeds("content as long as the limit", replying(Limit, atLimit), atLimit);
    succeeds("negative length: content as long as the limit", replying(-1, atLimit, true), atLimit);
    succeeds("reply delayed within the bound", replying(Record.size(), Record, false, 1000), Record);
    succeeds("host given by name", replying(Record.size(), Record), Record, u"localhost"_s);

    fails("nothing listening", Peer::NothingListening, {}, u"Connection refused"_s);
    fails("connect not answered", Peer::BacklogFull, {}, ConnectTimedOut);
    fails("closed at once", Peer::Listening, closingAtOnce(), Closed);
    fails("silent after the connect", Peer::Listening, HostScript{}, ReadTimedOut);
    HostScript lateAndShort = sending("\0\0"_ba, false);
    lateAndShort.delayMs = 3000;
    fails("silent after late first bytes", Peer::Listening, lateAndShort, ReadTimedOut);
    // Each byte comes well within a single wait; the whole reply does not.
    fails("reply trickling in past the bound", Peer::Listening,
          sending(lengthBytes(-1) + QByteArray(20, 'r'), true, 300), ReadTimedOut);
    fails("closed before four length bytes", Peer::Listening, sending("\0\0"_ba, true), Closed);
    fails("closed before the announced content", Peer::Listening, replying(100, QByteArray(50, 'r'), true),
          Closed);
    fails("announced length over the limit", Peer::Listening, replying(Limit + 1, "abc"), TooLong);
    fails("announced length of 2 GiB", Peer::Listening, replying(0x7fffffff, "abc"), TooLong);
    fails("negative length: more than the limit", Peer::Listening, replying(-1, overLimit), TooLong);

    QTest::newRow("Xfer folder missing") << Peer::Listening << replying(Record.size(), Record) << local << false
                                         << false << false << QByteArray() << false << u"No such file or directory"_s;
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

    QVERIFY(!destination.transferBusy);
    QCOMPARE(QFile::exists(destination.updateFile), fileAfter);
    QCOMPARE(destination.fileContent(), content);
    QCOMPARE(destination.imports, importRan ? 1 : 0);
    if (importRan) {
        QVERIFY(destination.busyDuringImport);
        QCOMPARE(destination.imported.first(), content);
    }
    // Every wait is bounded, the reply's as a whole; nothing waits for the
    // system's own time-outs.
    QVERIFY2(tookMs < UpdateTransfer::ConnectTimeoutMs + UpdateTransfer::ReplyTimeoutMs,
             qPrintable(QString::number(tookMs)));
    if (peer == Peer::Listening) {
        // One connection, closed when the transfer ends, carrying the request alone.
        QCOMPARE(fake.record().connections.load(), 1);
        QTRY_COMPARE(fake.record().closed.load(), 1);
        if (!script.closeOnAccept)
            QCOMPARE(fake.record().request(), Request);
    }
}

void tst_UpdateTransfer::unresolvableHostFails_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("error"); // empty: the resolver's own text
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
        error = QHostInfo::fromName(host).errorString();
        QVERIFY(!error.isEmpty());
    }
    FakeTransferHost fake(replying(Record.size(), Record));
    Destination destination;
    destination.transfer.setPort(fake.listen(QHostAddress::AnyIPv6));
    QCOMPARE(destination.fetch(host), error);
    QVERIFY(!destination.transferBusy);
    QVERIFY(!QFile::exists(destination.updateFile));
    QCOMPARE(destination.imports, 0);
    QCOMPARE(fake.record().connections.load(), 0);
}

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
    if (second.listen(QHostAddress(u"127.0.0.2"_s), port) == 0)
        QSKIP("No second loopback address to listen on.");

    Destination destination;
    destination.transfer.setPort(port);
    SortedTextList pending(QLocale(QLocale::English, QLocale::UnitedStates));
    UpdateQueue queue(pending, destination.transferBusy, [&destination](const QString &text) {
        destination.transfer.fetch(text, destination.updateFile);
    });
    pending.add(u"UPDATE|2|Pool-A|1|127.0.0.1"_s);
    pending.add(u"UPDATE|1|Pool-B|1|127.0.0.2"_s);
    queue.switchTimerOn();
    queue.tick();
    QCOMPARE(destination.imported, QList{"second"_ba});
    QCOMPARE(first.record().connections.load(), 0);
    queue.tick();
    QCOMPARE(destination.imported, (QList{"second"_ba, "first"_ba}));
    QCOMPARE(first.record().connections.load(), 1);
    QCOMPARE(second.record().connections.load(), 1);
    queue.tick();
    QVERIFY(!queue.timer().isActive());
}

QTEST_GUILESS_MAIN(tst_UpdateTransfer)
#include "tst_updatetransfer.moc"
