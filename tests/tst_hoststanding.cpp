// A host's standing from its transfers' outcomes, on a clock of the test's own.
#include "link/HostStanding.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(TransferOutcome)

namespace {
using Standing = HostStanding::Standing;
constexpr qint64 Hour = HostStanding::GoodForMs;

struct Event
{
    qint64 at;
    TransferOutcome outcome;
};
} // namespace
Q_DECLARE_METATYPE(QList<Event>)

class tst_HostStanding : public QObject
{
    Q_OBJECT
private slots:
    void standing_data();
    void standing();
    void keyOf_data();
    void keyOf();
    void boundedKeepingTheGoodOnes();
};

void tst_HostStanding::standing_data()
{
    QTest::addColumn<QList<Event>>("events"); // of one host, times in ms
    QTest::addColumn<qint64>("askedAt");
    QTest::addColumn<Standing>("expected");
    QTest::addColumn<qint64>("backOffLeft");

    using O = TransferOutcome;
    QTest::newRow("never fetched") << QList<Event>{} << qint64(0) << Standing::Unknown << qint64(0);
    QTest::newRow("delivered") << QList<Event>{{0, O::Delivered}} << qint64(1000) << Standing::Good << qint64(0);
    QTest::newRow("good for an hour") << QList<Event>{{0, O::Delivered}} << Hour - 1 << Standing::Good << qint64(0);
    QTest::newRow("then no longer") << QList<Event>{{0, O::Delivered}} << Hour << Standing::Unknown << qint64(0);
    QTest::newRow("a later delivery renews it")
        << QList<Event>{{0, O::Delivered}, {Hour - 1, O::Delivered}} << Hour + 10 << Standing::Good << qint64(0);
    QTest::newRow("one failure: backed off 5 s") << QList<Event>{{0, O::HostFailed}} << qint64(4999)
                                                 << Standing::BackedOff << qint64(1);
    QTest::newRow("and free again after") << QList<Event>{{0, O::HostFailed}} << qint64(5000) << Standing::Unknown
                                          << qint64(0);
    QTest::newRow("doubling: 5, 10, 20 s")
        << QList<Event>{{0, O::HostFailed}, {5000, O::HostFailed}, {15000, O::HostFailed}} << qint64(15000)
        << Standing::BackedOff << qint64(20000);
    QList<Event> many;
    for (int i = 0; i < 8; ++i)
        many.append({i * 100000, O::HostFailed});
    QTest::newRow("at most a minute") << many << qint64(700000) << Standing::BackedOff << qint64(60000);
    QTest::newRow("a delivery starts the doubling afresh")
        << QList<Event>{{0, O::HostFailed}, {5000, O::HostFailed}, {20000, O::Delivered}, {21000, O::HostFailed}}
        << qint64(21000) << Standing::BackedOff << qint64(5000);
    QTest::newRow("a failure ends good standing")
        << QList<Event>{{0, O::Delivered}, {1000, O::HostFailed}} << qint64(6000) << Standing::Unknown << qint64(0);
    QTest::newRow("a reply not imported changes nothing")
        << QList<Event>{{0, O::Delivered}, {1000, O::NotImported}} << qint64(2000) << Standing::Good << qint64(0);
    QTest::newRow("nor does giving way")
        << QList<Event>{{0, O::HostFailed}, {1000, O::GaveWay}} << qint64(2000) << Standing::BackedOff
        << qint64(3000);
}

void tst_HostStanding::standing()
{
    QFETCH(QList<Event>, events);
    QFETCH(qint64, askedAt);
    QFETCH(Standing, expected);
    QFETCH(qint64, backOffLeft);
    qint64 now = 0;
    HostStanding standing([&now] { return now; });
    const QString host = u"10.0.0.5"_s;
    for (const Event &event : std::as_const(events)) {
        now = event.at;
        standing.note(host, event.outcome);
    }
    now = askedAt;
    QCOMPARE(standing.standing(host), expected);
    QCOMPARE(standing.backOffLeftMs(host), backOffLeft);
    QCOMPARE(standing.standing(u"10.0.0.6"_s), Standing::Unknown); // others are not touched
}

void tst_HostStanding::keyOf_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("key");
    QTest::newRow("an IPv4 address") << u"10.0.0.5"_s << u"10.0.0.5"_s;
    QTest::newRow("a name, letter case ignored") << u"Pool-A.Example"_s << u"pool-a.example"_s;
    QTest::newRow("not an address: a name") << u"10.0.0.256"_s << u"10.0.0.256"_s;
}

void tst_HostStanding::keyOf()
{
    QFETCH(QString, address);
    QFETCH(QString, key);
    QCOMPARE(HostStanding::keyOf(address), key);
}

void tst_HostStanding::boundedKeepingTheGoodOnes()
{
    qint64 now = 0;
    HostStanding standing([&now] { return now; });
    standing.note(u"10.0.0.5"_s, TransferOutcome::Delivered);
    // Forged notifications naming a new address each, every one failing.
    for (int i = 0; i < 20 * HostStanding::MaxHosts; ++i) {
        now += 10;
        standing.note(u"10.%1.%2.%3"_s.arg(i / 65536 + 1).arg(i / 256 % 256).arg(i % 256), TransferOutcome::HostFailed);
        QVERIFY(standing.knownHosts() <= HostStanding::MaxHosts);
    }
    QCOMPARE(standing.standing(u"10.0.0.5"_s), Standing::Good);
    // The newest are still known, and backed off.
    QCOMPARE(standing.standing(u"10.1.79.255"_s), Standing::BackedOff);
}

QTEST_GUILESS_MAIN(tst_HostStanding)
#include "tst_hoststanding.moc"
