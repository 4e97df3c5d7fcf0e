/*
 * Runs a UDP listener over loopback to pin down when it takes its port, what it hands on and when
 * it gives the port back. Before each test function and data row, init() picks a port, kept in
 * m_port, on which the listener and the tests' own sockets meet. Datagrams leave through a plain
 * QUdpSocket and come back as datagramReceived signals carrying the payload and the sender's
 * address. Delivery needs a running event loop, hence spy.wait() and the QTRY macros.
 */
#include "core/AppError.h"
#include "link/UpdateListener.h"

#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

using namespace Qt::Literals::StringLiterals;

namespace {

bool hasIPv6()
{
    QUdpSocket probe;
    return probe.bind(QHostAddress::LocalHostIPv6, 0);
}

// A port free on both wildcard addresses right now.
quint16 freePort()
{
    // The system picks a number on IPv4, and the same number is then tried on IPv6; if it is taken
    // there, a new round starts with new sockets. Both sockets close on return, so another program
    // could still take the port before the test binds it. After 20 failed rounds the result is 0,
    // which init() rejects.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QUdpSocket v4;
        QUdpSocket v6;
        if (!v4.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress))
            continue;
        const quint16 port = v4.localPort();
        if (!hasIPv6() || v6.bind(QHostAddress::AnyIPv6, port, QAbstractSocket::DontShareAddress))
            return port;
    }
    return 0;
}

QList<QByteArray> received(const QSignalSpy &spy)
{
    QList<QByteArray> datagrams;
    for (const QList<QVariant> &arguments : spy)
        datagrams.append(arguments.at(0).toByteArray());
    return datagrams;
}

void send(const QHostAddress &to, quint16 port, const QByteArray &datagram)
{
    QUdpSocket sender;
    QCOMPARE(sender.writeDatagram(datagram, to, port), qint64(datagram.size()));
}

} // namespace

class tst_UpdateListener : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void receivesOnLoopback_data();
    void receivesOnLoopback();
    void handsOnEveryDatagramInOrder();
    void readsDatagramsWhole_data();
    void readsDatagramsWhole();
    void heldPortFailsActivation_data();
    void heldPortFailsActivation();
    void deactivationFreesThePort();

private:
    quint16 m_port = 0;
};

void tst_UpdateListener::init()
{
    m_port = freePort();
    QVERIFY(m_port != 0);
}

void tst_UpdateListener::receivesOnLoopback_data()
{
    QTest::addColumn<QHostAddress>("to");
    QTest::addColumn<QHostAddress>("from");
    QTest::newRow("IPv4") << QHostAddress(QHostAddress::LocalHost) << QHostAddress(QHostAddress::LocalHost);
    QTest::newRow("IPv4 from a second address")
        << QHostAddress(QHostAddress::LocalHost) << QHostAddress(u"127.0.0.2"_s);
    QTest::newRow("IPv6") << QHostAddress(QHostAddress::LocalHostIPv6) << QHostAddress(QHostAddress::LocalHostIPv6);
}

void tst_UpdateListener::receivesOnLoopback()
{
    QFETCH(QHostAddress, to);
    QFETCH(QHostAddress, from);
    if (to.protocol() == QAbstractSocket::IPv6Protocol && !hasIPv6())
        QSKIP("This machine has no IPv6.");
    QUdpSocket sender;
    if (!sender.bind(from, 0))
        QSKIP(qPrintable(u"Cannot send from %1: %2"_s.arg(from.toString(), sender.errorString())));
    UpdateListener listener;
    listener.setPort(m_port);
    QSignalSpy spy(&listener, &UpdateListener::datagramReceived);
    listener.activate();
    QVERIFY(listener.isActive());
    // The explicit length of 31 keeps the final NUL: 28 characters up to the caret, then CR, LF
    // and NUL. Without a length the constructor would stop before the NUL, and its arrival would
    // go untested.
    const QByteArray datagram("UPDATE|1|Pool-A|1|10.0.0.5|^\r\n\0", 31);
    QCOMPARE(sender.writeDatagram(datagram, to, m_port), qint64(datagram.size()));
    QVERIFY(spy.wait());
    QCOMPARE(received(spy), QList{datagram});
    // The address the datagram came from, whatever it says of itself.
    QCOMPARE(spy.first().at(1).value<QHostAddress>(), from);
}

void tst_UpdateListener::handsOnEveryDatagramInOrder()
{
    UpdateListener listener;
    listener.setPort(m_port);
    QList<QByteArray> seen;
    bool inside = false;
    bool overlapped = false;
    // Listener and test live in one thread, so this runs inside the emission. A second emission
    // starting before the first has returned would find inside still set and leave overlapped true
    // for good.
    connect(&listener, &UpdateListener::datagramReceived, this, [&](const QByteArray &datagram) {
        overlapped = overlapped || inside;
        inside = true;
        seen.append(datagram);
        inside = false;
    });
    listener.activate();
    // All sent before the listener gets a turn, so they wait in the socket
    // together and take several wake-ups to read.
    QList<QByteArray> sent;
    QUdpSocket sender;
    for (int i = 0; i < 200; ++i) {
        sent.append("TARNWELL|host-" + QByteArray::number(i) + "|^");
        QCOMPARE(sender.writeDatagram(sent.last(), QHostAddress::LocalHost, m_port), qint64(sent.last().size()));
    }
    QTRY_COMPARE(seen.size(), sent.size());
    QCOMPARE(seen, sent);
    QVERIFY(!overlapped);
}

void tst_UpdateListener::readsDatagramsWhole_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("handedOn");
    QTest::newRow("empty") << 0 << true;
    // The limit lies between this row and the next: 8192 bytes are handed on, while one byte more
    // gets the datagram dropped whole, not shortened.
    QTest::newRow("8192 bytes") << 8192 << true;
    QTest::newRow("8193 bytes") << 8193 << false;
    QTest::newRow("60000 bytes") << 60000 << false;
}

void tst_UpdateListener::readsDatagramsWhole()
{
    QFETCH(int, size);
    QFETCH(bool, handedOn);
    UpdateListener listener;
    listener.setPort(m_port);
    QSignalSpy spy(&listener, &UpdateListener::datagramReceived);
    listener.activate();
    QByteArray datagram(size, 'x');
    if (size >= 2)
        datagram.replace(size - 2, 2, "|^");
    // Serves as a marker: once it has come through, the datagram before it has been dealt with, so
    // a missing first one was dropped and is not merely late. It also shows that reading goes on
    // after an oversized datagram.
    const QByteArray after = "TARNWELL|after|^";
    QUdpSocket sender;
    QCOMPARE(sender.writeDatagram(datagram, QHostAddress::LocalHost, m_port), qint64(size));
    QCOMPARE(sender.writeDatagram(after, QHostAddress::LocalHost, m_port), qint64(after.size()));
    QTRY_VERIFY(!spy.isEmpty() && spy.last().at(0).toByteArray() == after);
    QCOMPARE(received(spy), (handedOn ? QList{datagram, after} : QList{after}));
}

void tst_UpdateListener::heldPortFailsActivation_data()
{
    QTest::addColumn<QHostAddress>("heldOn");
    QTest::addColumn<QAbstractSocket::BindMode>("holderMode");
    QTest::newRow("IPv4 held") << QHostAddress(QHostAddress::AnyIPv4)
                               << QAbstractSocket::BindMode(QAbstractSocket::DontShareAddress);
    QTest::newRow("IPv4 held by a program that would share it")
        << QHostAddress(QHostAddress::AnyIPv4) << QAbstractSocket::BindMode(QAbstractSocket::ShareAddress);
    QTest::newRow("IPv6 held") << QHostAddress(QHostAddress::AnyIPv6)
                               << QAbstractSocket::BindMode(QAbstractSocket::DontShareAddress);
}

void tst_UpdateListener::heldPortFailsActivation()
{
    QFETCH(QHostAddress, heldOn);
    QFETCH(QAbstractSocket::BindMode, holderMode);
    if (heldOn.protocol() == QAbstractSocket::IPv6Protocol && !hasIPv6())
        QSKIP("This machine has no IPv6.");
    QUdpSocket holder;
    QVERIFY(holder.bind(heldOn, m_port, holderMode));
    QUdpSocket second;
    // Confirms that the port is held against an exclusive bind, and leaves in second.errorString()
    // the system's own wording, which the listener's AppError has to carry unchanged.
    QVERIFY(!second.bind(heldOn, m_port, QAbstractSocket::DontShareAddress));

    UpdateListener listener;
    listener.setPort(m_port);
    try {
        listener.activate();
        QFAIL("activation went through on a held port");
    } catch (const AppError &error) {
        QCOMPARE(error.message(), second.errorString());
    }
    QVERIFY(!listener.isActive());
    // Nothing of the failed activation keeps the other address's port.
    holder.close();
    // Tells most in the IPv6 row, where IPv4 was free during activation: an IPv4 socket left open
    // by the listener would make this bind fail. In the IPv4 rows the holder itself had to close
    // first.
    QUdpSocket v4;
    QVERIFY(v4.bind(QHostAddress::AnyIPv4, m_port, QAbstractSocket::DontShareAddress));
}

void tst_UpdateListener::deactivationFreesThePort()
{
    UpdateListener listener;
    listener.setPort(m_port);
    QSignalSpy spy(&listener, &UpdateListener::datagramReceived);
    listener.activate();
    listener.activate(); // already active: nothing happens
    QVERIFY(listener.isActive());
    listener.deactivate();
    QVERIFY(!listener.isActive());
    for (const QHostAddress &wildcard : {QHostAddress(QHostAddress::AnyIPv4), QHostAddress(QHostAddress::AnyIPv6)}) {
        if (wildcard.protocol() == QAbstractSocket::IPv6Protocol && !hasIPv6())
            continue;
        // Declared inside the loop so that it closes after each round; a probe still open would
        // block the activation that follows.
        QUdpSocket probe;
        QVERIFY2(probe.bind(wildcard, m_port, QAbstractSocket::DontShareAddress), qPrintable(probe.errorString()));
    }
    listener.activate();
    send(QHostAddress::LocalHost, m_port, "TARNWELL|again|^");
    QVERIFY(spy.wait());
    // Exactly one datagram is expected, so neither the doubled activation nor the restart may make
    // the listener report it twice.
    QCOMPARE(received(spy), QList{"TARNWELL|again|^"_ba});
}

QTEST_GUILESS_MAIN(tst_UpdateListener)
#include "tst_updatelistener.moc"
