// The discovery probe on the wire. The test process runs in a network
// namespace of its own (see main), where the limited broadcast is routed onto
// loopback, so the real broadcast reaches the test's socket and nothing else.
#include "link/DiscoveryProbe.h"
#include "support/OwnNetwork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include <sys/socket.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Empty means that the process is in its own network. It starts with a text, so the tests that
// need the network are skipped unless main() has entered it.
QString g_ownNetworkProblem = u"not entered"_s;

// Has to be a macro: QSKIP returns from the function it stands in, which must be the test itself.
// The do-while makes it a single statement, so it can follow an if without braces.
#define REQUIRE_OWN_NETWORK()                                                                       \
    do {                                                                                            \
        if (!g_ownNetworkProblem.isEmpty())                                                         \
            QSKIP(qPrintable(u"broadcasts are sent only inside a namespace of the test's own, and "_s \
                             + g_ownNetworkProblem));                                               \
    } while (false)

// Waits up to 50 times 20 ms, about one second, for the expected number of datagrams, and stops
// early once they are there. The waiting is done on the socket, so no event loop is needed.
QList<QNetworkDatagram> drain(QUdpSocket &socket, int expected)
{
    QList<QNetworkDatagram> datagrams;
    for (int i = 0; i < 50 && datagrams.size() < expected; ++i) {
        while (socket.hasPendingDatagrams())
            datagrams.append(socket.receiveDatagram());
        if (datagrams.size() < expected)
            socket.waitForReadyRead(20);
    }
    // One more look after the expected number is reached. A surplus datagram already waiting is
    // collected too and makes the caller's size check fail.
    while (socket.hasPendingDatagrams())
        datagrams.append(socket.receiveDatagram());
    return datagrams;
}

} // namespace

class tst_DiscoveryProbe : public QObject
{
    Q_OBJECT
private slots:
    void onTheWire_data();
    void onTheWire();
    void openedOnFirstUseAndKept();
    void refusedProbeIsDroppedQuietly();
    void pausesLeaveTheEventLoopTurning_data();
    void pausesLeaveTheEventLoopTurning();
};

void tst_DiscoveryProbe::onTheWire_data()
{
    QTest::addColumn<bool>("broadcast");
    QTest::newRow("limited broadcast to port 58092") << true;
    QTest::newRow("unicast to a port of the test's") << false;
}

void tst_DiscoveryProbe::onTheWire()
{
    QFETCH(bool, broadcast);
    if (broadcast)
        REQUIRE_OWN_NETWORK();

    QUdpSocket receiver;
    // A broadcast goes to a fixed port, and a socket bound to the loopback address would not
    // receive it, hence the wildcard address. For unicast, port 0 lets the system pick a free one,
    // which the seams then take over.
    QVERIFY(receiver.bind(broadcast ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(QHostAddress::LocalHost),
                          broadcast ? DiscoveryProbe::DefaultPort : 0));

    DiscoveryProbe::Seams seams;
    if (!broadcast) {
        seams.destination = QHostAddress::LocalHost;
        seams.port = receiver.localPort();
    }
    QList<int> pauses;
    QList<bool> permittedInPause;
    // The pause callback is handed over before the probe exists, so it reaches the probe through
    // this pointer, which is filled in after construction and before sendProbes().
    DiscoveryProbe *probeSeen = nullptr;
    // Resumes at once, so the three probes go out within the call to sendProbes() and the test
    // needs no event loop. The state of the permission is noted before resuming, that is, between
    // two writes.
    seams.pause = [&](int ms, const std::function<void()> &resume) {
        pauses.append(ms);
        permittedInPause.append(probeSeen->broadcastPermitted());
        resume();
    };
    DiscoveryProbe probe(seams);
    probeSeen = &probe;
    if (broadcast) { // the program's own destination
        QCOMPARE(seams.destination, QHostAddress(QHostAddress::Broadcast));
        QCOMPARE(seams.port, quint16(58092));
    }
    probe.sendProbes();

    const QList<QNetworkDatagram> datagrams = drain(receiver, 3);
    QCOMPARE(datagrams.size(), 3);
    for (const QNetworkDatagram &datagram : datagrams) {
        QCOMPARE(datagram.data(), QByteArray("HELLO"));
        QCOMPARE(datagram.senderPort(), int(probe.localPort()));
        // The system may not report the destination of a datagram. A null address says nothing and
        // is passed over.
        if (broadcast && !datagram.destinationAddress().isNull())
            QCOMPARE(datagram.destinationAddress(), QHostAddress(QHostAddress::Broadcast));
    }
    // Three pauses for three probes: the last probe is followed by a pause as well.
    QCOMPARE(pauses, (QList<int>{50, 50, 50}));
    // Permission only while writing: off again in every pause and afterwards.
    QCOMPARE(permittedInPause, (QList<bool>{false, false, false}));
    QVERIFY(!probe.broadcastPermitted());

    if (broadcast) {
        // Without the permission the system refuses the broadcast: the
        // datagrams above went out because the probe switched it on.
        QUdpSocket plain;
        QVERIFY(plain.bind(QHostAddress::AnyIPv4, 0));
        const int off = 0;
        // Switched off explicitly, because a UDP socket made by Qt may already have the
        // permission. Without this the comparison would prove nothing.
        QCOMPARE(::setsockopt(int(plain.socketDescriptor()), SOL_SOCKET, SO_BROADCAST, &off, sizeof off), 0);
        QCOMPARE(plain.writeDatagram("HELLO", QHostAddress::Broadcast, DiscoveryProbe::DefaultPort), qint64(-1));
    }
}

void tst_DiscoveryProbe::openedOnFirstUseAndKept()
{
    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));
    DiscoveryProbe::Seams seams;
    seams.destination = QHostAddress::LocalHost;
    seams.port = receiver.localPort();
    seams.pause = [](int, const std::function<void()> &resume) { resume(); };
    DiscoveryProbe probe(seams);
    QVERIFY(!probe.isOpen());
    // Before the first probe there is no socket, and -1 stands for the missing descriptor.
    QCOMPARE(probe.socketDescriptor(), qintptr(-1));
    QVERIFY(!probe.broadcastPermitted());

    probe.sendProbes();
    QVERIFY(probe.isOpen());
    const quint16 port = probe.localPort();
    const qintptr descriptor = probe.socketDescriptor();
    QVERIFY(port != 0);
    probe.sendProbes();
    // Same port and same descriptor: the second scan reuses the socket and does not open a new
    // one.
    QCOMPARE(probe.localPort(), port);
    QCOMPARE(probe.socketDescriptor(), descriptor);

    // Two scans of three probes. They wait in the receiver's buffer until they are collected here.
    const QList<QNetworkDatagram> datagrams = drain(receiver, 6);
    QCOMPARE(datagrams.size(), 6);
    for (const QNetworkDatagram &datagram : datagrams)
        QCOMPARE(datagram.senderPort(), int(port));
}

void tst_DiscoveryProbe::refusedProbeIsDroppedQuietly()
{
    // With only loopback there is no route to this address, so every send fails.
    REQUIRE_OWN_NETWORK();
    DiscoveryProbe::Seams seams;
    seams.destination = QHostAddress(u"192.0.2.1"_s);
    int pauses = 0;
    seams.pause = [&](int, const std::function<void()> &resume) {
        ++pauses;
        resume();
    };
    DiscoveryProbe probe(seams);
    // A single send() reports the failure in its result and makes no pause, so the count of 3
    // below belongs to sendProbes() alone. It also shows that a failed probe does not cut the scan
    // short.
    QVERIFY(!probe.send());
    probe.sendProbes();
    QCOMPARE(pauses, 3);
    QVERIFY(probe.isOpen());
    QVERIFY(!probe.broadcastPermitted());
}

void tst_DiscoveryProbe::pausesLeaveTheEventLoopTurning_data()
{
    QTest::addColumn<int>("calls");
    QTest::newRow("one scan") << 1;
    // A second scan while the first one's probes are still due: three more after them.
    QTest::newRow("a second scan during the pauses") << 2;
}

void tst_DiscoveryProbe::pausesLeaveTheEventLoopTurning()
{
    QFETCH(int, calls);
    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));
    QElapsedTimer clock;
    QList<qint64> arrivals;
    connect(&receiver, &QUdpSocket::readyRead, &receiver, [&] {
        while (receiver.hasPendingDatagrams()) {
            receiver.receiveDatagram();
            arrivals.append(clock.elapsed());
        }
    });
    // No pause callback is set here, in contrast to the other tests, so real time passes between
    // the probes.
    DiscoveryProbe::Seams seams; // the program's own pauses
    seams.destination = QHostAddress::LocalHost;
    seams.port = receiver.localPort();
    DiscoveryProbe probe(seams);

    clock.start();
    for (int i = 0; i < calls; ++i)
        probe.sendProbes();
    // Back at once: one probe out, the others waiting on the event loop.
    QVERIFY(probe.isSending());
    // One probe has left, whatever the number of scans: 3 * 1 - 1 = 2 are due after one scan and 3
    // * 2 - 1 = 5 after two. The second call adds its probes to the end and sends none itself.
    QCOMPARE(probe.probesDue(), 3 * calls - 1);
    int dueWhenTheLoopTurned = -1;
    // A timer of 0 ms fires on the first turn of the event loop, well before a pause is over. It
    // must find the number of due probes unchanged, which shows that the pauses do not block the
    // loop.
    QTimer::singleShot(0, &receiver, [&] { dueWhenTheLoopTurned = probe.probesDue(); });
    QTRY_COMPARE(arrivals.size(), 3 * calls);
    QCOMPARE(dueWhenTheLoopTurned, 3 * calls - 1);
    // The last probe has arrived by now, but isSending() stays true until the pause after it has
    // ended.
    QTRY_VERIFY(!probe.isSending()); // the last probe's pause
    QCOMPARE(probe.probesDue(), 0);
    // With two scans this also covers the gap between the third and the fourth probe, so the
    // second scan keeps the same distance as the probes within one.
    for (qsizetype i = 1; i < arrivals.size(); ++i) {
        // Timers never fire early; a millisecond of rounding aside.
        QVERIFY2(arrivals[i] - arrivals[i - 1] >= DiscoveryProbe::PauseMs - 1,
                 qPrintable(u"probe %1 came %2 ms after the one before"_s.arg(i).arg(arrivals[i] - arrivals[i - 1])));
    }
    QVERIFY(!probe.broadcastPermitted());
}

int main(int argc, char *argv[])
{
    // Done before the application object and the sockets are made, because a socket belongs to the
    // network namespace in which it was created.
    g_ownNetworkProblem = OwnNetwork::enter();
    QCoreApplication app(argc, argv);
    tst_DiscoveryProbe test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_discoveryprobe.moc"
