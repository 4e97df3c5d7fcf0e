// Who holds the pages' connections at the cap: the oldest that completed no
// request makes room, one that did never does, and off loopback an address
// keeps to its share.
#include "web/ConnectionSlots.h"

#include <QTest>

#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

class tst_ConnectionSlots : public QObject
{
    Q_OBJECT
private slots:
    void aNewcomerAtTheCap_data();
    void aNewcomerAtTheCap();
};

void tst_ConnectionSlots::aNewcomerAtTheCap_data()
{
    QTest::addColumn<int>("most");
    QTest::addColumn<int>("perAddress");
    // Oldest first; "*" after an address: that connection completed a request.
    QTest::addColumn<QStringList>("holding");
    QTest::addColumn<QString>("newcomer");
    QTest::addColumn<bool>("admitted");
    QTest::addColumn<int>("displaced"); // which of `holding`, -1 none

    const QString local = u"127.0.0.1"_s;
    QTest::newRow("room left") << 3 << 3 << QStringList{local, local} << local << true << -1;
    QTest::newRow("full: the oldest without a request goes")
        << 3 << 3 << QStringList{local + u'*', local, local} << local << true << 1;
    QTest::newRow("full of requests answered: refused") << 2 << 2 << QStringList{local + u'*', u"::1*"_s} << local << false << -1;
    QTest::newRow("loopback keeps to no share") << 10 << 2 << QStringList{local, u"127.0.0.2"_s, local} << local << true << -1;
    QTest::newRow("an address past its share puts out its own oldest")
        << 10 << 2 << QStringList{u"10.0.0.2"_s, u"10.0.0.1"_s, u"10.0.0.1"_s} << u"10.0.0.1"_s << true << 1;
    QTest::newRow("an address whose share all completed requests: refused, room or not")
        << 10 << 2 << QStringList{u"10.0.0.1*"_s, u"10.0.0.1*"_s} << u"10.0.0.1"_s << false << -1;
    QTest::newRow("another address still gets in")
        << 10 << 2 << QStringList{u"10.0.0.1*"_s, u"10.0.0.1*"_s} << u"10.0.0.2"_s << true << -1;
    QTest::newRow("by IPv6 a mapped IPv4 address is that address")
        << 10 << 2 << QStringList{u"::ffff:10.0.0.1"_s, u"10.0.0.1"_s} << u"::ffff:10.0.0.1"_s << true << 0;
    QTest::newRow("at the cap another's oldest goes")
        << 3 << 2 << QStringList{u"10.0.0.1*"_s, u"10.0.0.2"_s, u"10.0.0.3"_s} << u"10.0.0.4"_s << true << 1;
}

void tst_ConnectionSlots::aNewcomerAtTheCap()
{
    QFETCH(int, most);
    QFETCH(int, perAddress);
    QFETCH(QStringList, holding);
    QFETCH(QString, newcomer);
    QFETCH(bool, admitted);
    QFETCH(int, displaced);

    ConnectionSlots places(most, perAddress);
    std::vector<std::unique_ptr<QObject>> connections;
    for (QString peer : std::as_const(holding)) {
        const bool kept = peer.endsWith(u'*');
        if (kept)
            peer.chop(1);
        connections.push_back(std::make_unique<QObject>());
        const ConnectionSlots::Admission admission = places.admit(connections.back().get(), QHostAddress(peer));
        QVERIFY(admission.admitted && !admission.displaced);
        if (kept)
            places.keep(connections.back().get());
    }

    QObject arrival;
    const ConnectionSlots::Admission admission = places.admit(&arrival, QHostAddress(newcomer));
    QCOMPARE(admission.admitted, admitted);
    QCOMPARE(admission.displaced, displaced < 0 ? nullptr : connections[size_t(displaced)].get());
    QCOMPARE(places.size(), int(holding.size()) + (admitted && displaced < 0 ? 1 : 0));

    // A place given back is free at once; one put out was given back already.
    for (const auto &connection : connections)
        places.release(connection.get());
    places.release(&arrival);
    QCOMPARE(places.size(), 0);
}

QTEST_GUILESS_MAIN(tst_ConnectionSlots)
#include "tst_connectionslots.moc"
