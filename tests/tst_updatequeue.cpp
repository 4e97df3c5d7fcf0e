#include "core/AppError.h"
#include "core/SortedTextList.h"
#include "link/DatagramHandler.h"
#include "link/UpdateQueue.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
const QLocale English(QLocale::English, QLocale::UnitedStates);
const QHostAddress HostA(u"10.0.0.5"_s);

// Notification `number` of a series tagged `tag`: the texts sort by tag (letter
// case ignored), then by number, and each names a host address of its own,
// the same for tags that differ only in letter case.
QString entry(const QString &tag, int number)
{
    const int series = tag.toLower().at(0).unicode() % 250;
    return u"UPDATE|%1%2|Pool|1|10.%3.%4.%5"_s.arg(tag)
        .arg(number, 6, 10, QLatin1Char('0'))
        .arg(series)
        .arg(number / 250)
        .arg(number % 250 + 1);
}

// Receiving side and queue wired as the data module wires them, with a fetch
// that records what it was given and fails for the texts it is told to. A
// held transfer runs until the test ends it with finish(), as a real one
// runs on after the tick.
struct Link
{
    bool transferBusy = false;
    bool holdTransfers = false;
    qint64 now = 1'000'000;
    QStringList fetched;
    QStringList failing;
    int gaveWay = 0;
    UpdateQueue queue{English, [this] { return transferBusy; },
                      [this](const QString &text) {
                          fetched.append(text);
                          if (failing.contains(text))
                              throw AppError(u"Connection refused"_s);
                          transferBusy = holdTransfers;
                      },
                      [this] {
                          ++gaveWay;
                          finish(TransferOutcome::GaveWay);
                      },
                      [this] { return now; }};
    DatagramHandler handler{English, [this](const QString &text, const QString &sender) { queue.add(text, sender); }};

    void receive(const QByteArray &datagram, const QHostAddress &from = HostA) { handler.handle(datagram, from); }
    // `count` distinct notifications from `sender`, for as many hosts.
    void send(const QString &sender, const QString &tag, int count, int from = 0)
    {
        for (int i = from; i < from + count; ++i)
            queue.add(entry(tag, i), sender);
    }
    void finish(TransferOutcome outcome)
    {
        transferBusy = false;
        queue.transferEnded(outcome);
    }
    // A transfer of `text` from `sender` that ended as told, so its host has a standing.
    void fetchOnce(const QString &text, TransferOutcome outcome, const QString &sender = u"10.0.0.5"_s)
    {
        const bool held = std::exchange(holdTransfers, true);
        queue.add(text, sender);
        queue.tick();
        QCOMPARE(fetched.last(), text);
        finish(outcome);
        holdTransfers = held;
    }
    // Ticks until the queue switches its timer off; the fetch must not fail.
    void drain()
    {
        for (int i = 0; i < 100 && queue.timer().isActive(); ++i)
            queue.tick();
    }
};
} // namespace

class tst_UpdateQueue : public QObject
{
    Q_OBJECT
private slots:
    void startsIdle();
    void duplicatesFetchedOnce();
    void fetchedInTextOrderOnePerTick();
    void nothingWhileTransferBusy();
    void timerOffWhenEmptyAndOnAgain();
    void failedFetchCostsOnlyItsEntry();
    void hostFilterChangeKeepsQueuedEntries();
    void switchingOnKeepsTheTimersPhase();
    void timerDrivesTheTicks();
    void nothingChangesUpToTheBound();
    void fullQueue_data();
    void fullQueue();
    void otherHostsFetchedFirstDuringAFlood_data();
    void otherHostsFetchedFirstDuringAFlood();
    void backInTextOrderOnceTheFloodDrained();
    void dropsLoggedOnceThenPerInterval();

    void oneEntryPerHost_data();
    void oneEntryPerHost();
    void standingOrdersTheQueue_data();
    void standingOrdersTheQueue();
    void backedOffHostWaitsUntilItsTime();
    void runningTransferGivesWay_data();
    void runningTransferGivesWay();
    void fullQueueKeepsAGoodHostsEntry();
    void behavingVenueServedAsBefore_data();
    void behavingVenueServedAsBefore();
};

void tst_UpdateQueue::startsIdle()
{
    Link link;
    QVERIFY(!link.queue.timer().isActive());
    QCOMPARE(link.queue.timer().interval(), 70);
    QVERIFY(!link.queue.timer().isSingleShot());
}

void tst_UpdateQueue::duplicatesFetchedOnce()
{
    Link link;
    for (int i = 0; i < 3; ++i)
        link.receive("UPDATE|1|Pool-A|1|10.0.0.5|^\r\n");
    link.drain();
    QCOMPARE(link.fetched, QStringList{u"UPDATE|1|Pool-A|1|10.0.0.5"_s});
}

void tst_UpdateQueue::fetchedInTextOrderOnePerTick()
{
    Link link;
    link.receive("UPDATE|b|Pool-B|1|10.0.0.6|^");
    link.receive("UPDATE|C|Pool-C|1|10.0.0.7|^");
    link.receive("UPDATE|a|Pool-A|1|10.0.0.5|^");
    link.queue.tick();
    QCOMPARE(link.fetched, QStringList{u"UPDATE|a|Pool-A|1|10.0.0.5"_s});
    QCOMPARE(link.queue.PendingUpdates().count(), 2);
    link.queue.tick();
    link.queue.tick();
    QCOMPARE(link.fetched, (QStringList{u"UPDATE|a|Pool-A|1|10.0.0.5"_s, u"UPDATE|b|Pool-B|1|10.0.0.6"_s,
                                        u"UPDATE|C|Pool-C|1|10.0.0.7"_s}));
    QVERIFY(link.queue.timer().isActive()); // switched off only by a tick that finds nothing
    link.queue.tick();
    QVERIFY(!link.queue.timer().isActive());
    QCOMPARE(link.fetched.size(), 3);
}

void tst_UpdateQueue::nothingWhileTransferBusy()
{
    Link link;
    link.receive("UPDATE|1|Pool-A|1|10.0.0.5|^");
    link.transferBusy = true;
    link.queue.tick();
    link.queue.tick();
    QVERIFY(link.fetched.isEmpty());
    QCOMPARE(link.queue.PendingUpdates().count(), 1);
    QVERIFY(link.queue.timer().isActive());

    // Busy with an empty queue: the timer is not switched off either.
    UpdateQueue idle(English, [] { return true; }, [](const QString &) {});
    idle.switchTimerOn();
    idle.tick();
    QVERIFY(idle.timer().isActive());

    link.transferBusy = false;
    link.queue.tick();
    QCOMPARE(link.fetched, QStringList{u"UPDATE|1|Pool-A|1|10.0.0.5"_s});
}

void tst_UpdateQueue::timerOffWhenEmptyAndOnAgain()
{
    Link link;
    link.receive("UPDATE|1|Pool-A|1|10.0.0.5|^");
    QVERIFY(link.queue.timer().isActive());
    link.drain();
    QVERIFY(!link.queue.timer().isActive());
    link.queue.tick(); // a stray tick on an empty queue
    QVERIFY(!link.queue.timer().isActive());
    link.receive("UPDATE|2|Pool-B|1|10.0.0.6|^");
    QVERIFY(link.queue.timer().isActive());
    link.receive("UPDATE|1|Pool-A|1|10.0.0.5|^"); // fetched before: queued afresh
    link.drain();
    QCOMPARE(link.fetched, (QStringList{u"UPDATE|1|Pool-A|1|10.0.0.5"_s, u"UPDATE|1|Pool-A|1|10.0.0.5"_s,
                                        u"UPDATE|2|Pool-B|1|10.0.0.6"_s}));
}

void tst_UpdateQueue::failedFetchCostsOnlyItsEntry()
{
    Link link;
    link.failing = QStringList{u"UPDATE|1|Pool-A|1|10.0.0.5"_s};
    link.receive("UPDATE|1|Pool-A|1|10.0.0.5|^");
    link.receive("UPDATE|2|Pool-B|1|10.0.0.6|^");
    QVERIFY_THROWS_EXCEPTION(AppError, link.queue.tick());
    QCOMPARE(link.queue.PendingUpdates().entries(), QStringList{u"UPDATE|2|Pool-B|1|10.0.0.6"_s});
    QVERIFY(link.queue.timer().isActive());
    link.queue.tick();
    QCOMPARE(link.fetched, (QStringList{u"UPDATE|1|Pool-A|1|10.0.0.5"_s, u"UPDATE|2|Pool-B|1|10.0.0.6"_s}));
    QVERIFY(link.queue.PendingUpdates().isEmpty());
    // The host that failed is backed off; the other one is not.
    QVERIFY(link.queue.standing().isBackedOff(u"10.0.0.5"_s));
    QVERIFY(!link.queue.standing().isBackedOff(u"10.0.0.6"_s));
}

void tst_UpdateQueue::hostFilterChangeKeepsQueuedEntries()
{
    Link link;
    link.receive("UPDATE|1|Pool-A|1|10.0.0.5|^");
    link.handler.setHostFilter(u"Pool-B"_s);
    link.receive("UPDATE|2|Pool-A|1|10.0.0.5|^"); // refused now
    link.drain();
    QCOMPARE(link.fetched, QStringList{u"UPDATE|1|Pool-A|1|10.0.0.5"_s});
}

void tst_UpdateQueue::switchingOnKeepsTheTimersPhase()
{
    Link link;
    link.queue.switchTimerOn();
    QTest::qSleep(40); // no events run: the timer stays in its first interval or overdue
    link.receive("UPDATE|1|Pool-A|1|10.0.0.5|^");
    // A restarted timer would have about its whole interval ahead again.
    QVERIFY2(link.queue.timer().remainingTime() < UpdateQueue::IntervalMs - 20,
             qPrintable(QString::number(link.queue.timer().remainingTime())));
}

void tst_UpdateQueue::timerDrivesTheTicks()
{
    Link link;
    QObject::connect(&link.queue.timer(), &QTimer::timeout, [&link] { link.queue.tick(); });
    link.receive("UPDATE|2|Pool-B|1|10.0.0.6|^");
    link.receive("UPDATE|1|Pool-A|1|10.0.0.5|^");
    QTRY_COMPARE(link.fetched.size(), 2);
    QTRY_VERIFY(!link.queue.timer().isActive());
    QCOMPARE(link.fetched.first(), u"UPDATE|1|Pool-A|1|10.0.0.5"_s);
}

void tst_UpdateQueue::nothingChangesUpToTheBound()
{
    Link link;
    // Two hosts fill it exactly, interleaved: one list in text order.
    for (int i = 0; i < UpdateQueue::MaxPending / 2; ++i) {
        link.queue.add(entry(u"b"_s, i), u"10.0.0.6"_s);
        link.queue.add(entry(u"a"_s, i), u"10.0.0.5"_s);
        link.queue.add(entry(u"A"_s, i), u"10.0.0.7"_s); // a duplicate, whoever sends it
    }
    QCOMPARE(link.queue.PendingUpdates().count(), UpdateQueue::MaxPending);
    QVERIFY(link.queue.flooding().isEmpty());
    QCOMPARE(link.queue.senderOf(entry(u"a"_s, 0)), u"10.0.0.5"_s);
    link.drain();
    QCOMPARE(link.fetched.size(), UpdateQueue::MaxPending);
    QCOMPARE(link.fetched.first(), entry(u"a"_s, 0));
    QCOMPARE(link.fetched.at(UpdateQueue::MaxPending / 2), entry(u"b"_s, 0));
    QCOMPARE(link.fetched.last(), entry(u"b"_s, UpdateQueue::MaxPending / 2 - 1));
}

void tst_UpdateQueue::fullQueue_data()
{
    QTest::addColumn<int>("heldByA");
    QTest::addColumn<int>("heldByB");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("newcomer");
    QTest::addColumn<bool>("queued");
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<QStringList>("flooding");

    const int full = UpdateQueue::MaxPending;
    const QString last = u"UPDATE|9|Pool|1|10.0.0.5"_s;
    const QString first = u"UPDATE|0|Pool|1|10.0.0.5"_s;
    QTest::newRow("the fullest sender's newcomer is dropped")
        << full << 0 << u"A"_s << last << false << last << QStringList{u"A"_s};
    QTest::newRow("another host's takes the place of the fullest's last entry")
        << full << 0 << u"B"_s << last << true << entry(u"a"_s, full - 1) << QStringList{u"A"_s};
    QTest::newRow("it gets in wherever it sorts")
        << full << 0 << u"C"_s << first << true << entry(u"a"_s, full - 1) << QStringList{u"A"_s};
    QTest::newRow("a sender level with the fullest is dropped")
        << full / 2 << full / 2 << u"B"_s << last << false << last << QStringList{u"B"_s};
    QTest::newRow("the fullest pays, not the newcomer's own sender")
        << full - 24 << 24 << u"B"_s << last << true << entry(u"a"_s, full - 25) << QStringList{u"A"_s};
    QTest::newRow("of senders level, the one with the last entry pays")
        << full / 2 << full / 2 << u"C"_s << first << true << entry(u"b"_s, full / 2 - 1) << QStringList{u"B"_s};
    QTest::newRow("a duplicate changes nothing")
        << full << 0 << u"B"_s << entry(u"A"_s, 3) << true << QString() << QStringList();
}

void tst_UpdateQueue::fullQueue()
{
    QFETCH(int, heldByA);
    QFETCH(int, heldByB);
    QFETCH(QString, sender);
    QFETCH(QString, newcomer);
    QFETCH(bool, queued);
    QFETCH(QString, dropped);
    QFETCH(QStringList, flooding);
    Link link;
    link.send(u"A"_s, u"a"_s, heldByA);
    link.send(u"B"_s, u"b"_s, heldByB);
    QVERIFY(link.queue.flooding().isEmpty());
    link.queue.add(newcomer, sender);
    QCOMPARE(link.queue.PendingUpdates().count(), UpdateQueue::MaxPending);
    QCOMPARE(link.queue.PendingUpdates().contains(newcomer), queued);
    if (!dropped.isEmpty())
        QVERIFY(!link.queue.PendingUpdates().contains(dropped));
    QCOMPARE(link.queue.flooding(), QSet<QString>(flooding.cbegin(), flooding.cend()));
    if (queued && !dropped.isEmpty())
        QCOMPARE(link.queue.senderOf(newcomer), sender);
    QVERIFY(link.queue.timer().isActive());
}

void tst_UpdateQueue::otherHostsFetchedFirstDuringAFlood_data()
{
    QTest::addColumn<int>("floodBefore");
    QTest::addColumn<QStringList>("fromB");
    QTest::addColumn<QStringList>("fromC");
    QTest::addColumn<QStringList>("order");

    // The flood's texts sort before "UPDATE|1" and after "UPDATE|0|".
    const QString b1 = u"UPDATE|1|Pool-B|1|10.0.0.8"_s;
    const QString b3 = u"UPDATE|3|Pool-B|1|10.0.0.6"_s;
    const QString c2 = u"UPDATE|2|Pool-C|1|10.0.0.7"_s;
    const QString c0 = u"UPDATE|0|Pool-C|1|10.0.0.7"_s;
    QTest::newRow("one, sorting after every flood entry") << 500 << QStringList{b3} << QStringList()
                                                          << QStringList{b3};
    QTest::newRow("one, sorting before them") << 500 << QStringList() << QStringList{c0} << QStringList{c0};
    QTest::newRow("three from two senders, in text order")
        << 500 << QStringList{b3, b1} << QStringList{c2} << QStringList{b1, c2, b3};
    QTest::newRow("arriving while the flood still fills the queue")
        << 20 << QStringList{b3} << QStringList() << QStringList{b3};
}

// The promise: once a sender overfills the queue, each tick with no transfer
// running fetches another host's notification if one waits, in text order.
void tst_UpdateQueue::otherHostsFetchedFirstDuringAFlood()
{
    QFETCH(int, floodBefore);
    QFETCH(QStringList, fromB);
    QFETCH(QStringList, fromC);
    QFETCH(QStringList, order);
    Link link;
    int flooded = 0;
    const auto flood = [&](int count) {
        link.send(u"10.9.9.9"_s, u"0"_s, count, flooded);
        flooded += count;
    };
    flood(floodBefore);
    for (const QString &text : fromB)
        link.queue.add(text, u"10.0.0.6"_s);
    for (const QString &text : fromC)
        link.queue.add(text, u"10.0.0.7"_s);
    for (int tick = 0; tick < order.size(); ++tick) {
        flood(100); // and the flood goes on between the ticks
        QCOMPARE(link.queue.PendingUpdates().count(), UpdateQueue::MaxPending);
        link.queue.tick();
    }
    QCOMPARE(link.fetched, order);
    // Only then is the flood fetched, in its own order.
    flood(100);
    link.queue.tick();
    QCOMPARE(link.fetched.size(), order.size() + 1);
    QVERIFY(link.fetched.last().startsWith("UPDATE|0"_L1));
}

void tst_UpdateQueue::backInTextOrderOnceTheFloodDrained()
{
    Link link;
    link.send(u"A"_s, u"a"_s, UpdateQueue::MaxPending + 10);
    link.queue.tick();
    QCOMPARE(link.fetched, QStringList{entry(u"a"_s, 0)}); // nobody else waits
    QCOMPARE(link.queue.flooding(), QSet<QString>{u"A"_s});

    // The flood stops; its entries drain, and another host's go first still.
    for (int i = 0; i < 10; ++i)
        link.queue.tick();
    link.queue.add(u"UPDATE|z|Pool-B|1|10.0.0.6"_s, u"B"_s);
    link.queue.tick();
    QCOMPARE(link.fetched.last(), u"UPDATE|z|Pool-B|1|10.0.0.6"_s);
    while (link.queue.PendingUpdates().count() > 1)
        link.queue.tick();
    QCOMPARE(link.queue.flooding(), QSet<QString>{u"A"_s});
    link.queue.tick();
    QVERIFY(link.queue.PendingUpdates().isEmpty());
    QVERIFY(link.queue.flooding().isEmpty());
    QCOMPARE(link.fetched.size(), UpdateQueue::MaxPending + 1);

    // No longer held back: text order again, whoever sent it.
    link.queue.add(u"UPDATE|2|Pool-B|1|10.0.0.6"_s, u"B"_s);
    link.queue.add(u"UPDATE|1|Pool|1|10.0.0.5"_s, u"A"_s);
    link.queue.tick();
    QCOMPARE(link.fetched.last(), u"UPDATE|1|Pool|1|10.0.0.5"_s);
}

namespace {
QList<QPair<QtMsgType, QString>> g_linkMessages;

void recordLinkMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (qstrcmp(context.category, "quorvane.link") == 0)
        g_linkMessages.append({type, text});
}

qsizetype countOf(QtMsgType type)
{
    return std::count_if(g_linkMessages.cbegin(), g_linkMessages.cend(),
                         [type](const auto &message) { return message.first == type; });
}
} // namespace

void tst_UpdateQueue::dropsLoggedOnceThenPerInterval()
{
    g_linkMessages.clear();
    QLoggingCategory::setFilterRules(u"quorvane.link.debug=true"_s);
    const QtMessageHandler previous = qInstallMessageHandler(recordLinkMessage);
    const auto restore = qScopeGuard([previous] {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    });

    Link link;
    link.send(u"10.9.9.9"_s, u"a"_s, UpdateQueue::MaxPending);
    QVERIFY(g_linkMessages.isEmpty());
    link.send(u"10.9.9.9"_s, u"a"_s, 1000, UpdateQueue::MaxPending);
    link.queue.add(u"UPDATE|z|Pool-B|1|10.0.0.6"_s, u"10.0.0.6"_s); // costs the flood one more
    QCOMPARE(countOf(QtDebugMsg), 1001);
    QVERIFY2(g_linkMessages.first().second.contains(entry(u"a"_s, UpdateQueue::MaxPending)),
             qPrintable(g_linkMessages.first().second));
    QVERIFY(g_linkMessages.last().second.contains("to make room for one from 10.0.0.6"_L1));
    // One warning at once, the rest held back.
    QCOMPARE(countOf(QtWarningMsg), 1);
    QVERIFY(link.queue.dropWarningTimer().isActive());
    QCOMPARE(link.queue.dropWarningTimer().interval(), UpdateQueue::DropWarningIntervalMs);

    g_linkMessages.clear();
    link.queue.reportDrops(); // the interval is over
    QCOMPARE(g_linkMessages.size(), 1);
    QCOMPARE(g_linkMessages.first().first, QtWarningMsg);
    QVERIFY2(g_linkMessages.first().second.contains("1000 notification(s) dropped, the last from 10.9.9.9"_L1),
             qPrintable(g_linkMessages.first().second));
    link.queue.reportDrops(); // a quiet interval: nothing, and the next drop warns at once
    QCOMPARE(g_linkMessages.size(), 1);
    QVERIFY(!link.queue.dropWarningTimer().isActive());
    link.send(u"10.9.9.9"_s, u"a"_s, 1, 5000);
    QCOMPARE(countOf(QtWarningMsg), 2);
}

void tst_UpdateQueue::oneEntryPerHost_data()
{
    QTest::addColumn<QStringList>("notifications"); // in order of arrival, each from its own sender
    QTest::addColumn<QStringList>("queued");

    const QString real = u"UPDATE|5|Pool-A|1|10.0.0.5"_s;
    QTest::newRow("a text sorting ahead for a queued host adds nothing")
        << QStringList{real, u"UPDATE|0|Forged|0|10.0.0.5"_s} << QStringList{real};
    QTest::newRow("the same for fields 2 and 3 alike")
        << QStringList{real, u"UPDATE|6|Pool-A|1|10.0.0.5"_s} << QStringList{real};
    QTest::newRow("a host name in other letter case is the same host")
        << QStringList{u"UPDATE|1|A|1|pool-a.example"_s, u"UPDATE|0|A|1|POOL-A.example"_s}
        << QStringList{u"UPDATE|1|A|1|pool-a.example"_s};
    QTest::newRow("another address is another host")
        << QStringList{real, u"UPDATE|0|Forged|0|10.0.0.50"_s} << QStringList{u"UPDATE|0|Forged|0|10.0.0.50"_s, real};
}

void tst_UpdateQueue::oneEntryPerHost()
{
    QFETCH(QStringList, notifications);
    QFETCH(QStringList, queued);
    Link link;
    for (qsizetype i = 0; i < notifications.size(); ++i)
        link.queue.add(notifications[i], u"10.9.0.%1"_s.arg(i + 1));
    QCOMPARE(link.queue.PendingUpdates().entries(), queued);
    link.drain();
    QCOMPARE(link.fetched, queued);
}

void tst_UpdateQueue::standingOrdersTheQueue_data()
{
    QTest::addColumn<QStringList>("delivered"); // hosts whose last transfer delivered, in this order
    QTest::addColumn<QStringList>("failed");    // then hosts whose transfer failed
    QTest::addColumn<QStringList>("queued");    // each from a sender of its own
    QTest::addColumn<QStringList>("order");     // fetched by the ticks that follow

    const QString pool = u"UPDATE|9|Pool|1|10.0.0.5"_s;
    const QString forgedX = u"UPDATE|0|X|0|10.0.0.66"_s;
    const QString forgedY = u"UPDATE|0|Y|0|10.0.0.67"_s;
    QTest::newRow("a host in good standing goes before texts sorting ahead")
        << QStringList{u"10.0.0.5"_s} << QStringList() << QStringList{forgedX, forgedY, pool}
        << QStringList{pool, forgedX, forgedY};
    QTest::newRow("hosts in good standing among themselves: text order")
        << QStringList{u"10.0.0.6"_s, u"10.0.0.5"_s} << QStringList()
        << QStringList{u"UPDATE|2|B|1|10.0.0.6"_s, u"UPDATE|1|A|1|10.0.0.5"_s, forgedX}
        << QStringList{u"UPDATE|1|A|1|10.0.0.5"_s, u"UPDATE|2|B|1|10.0.0.6"_s, forgedX};
    QTest::newRow("a backed-off host waits while others are served")
        << QStringList() << QStringList{u"10.0.0.66"_s} << QStringList{forgedX, u"UPDATE|5|N|1|10.0.0.7"_s}
        << QStringList{u"UPDATE|5|N|1|10.0.0.7"_s};
    QTest::newRow("a host that failed after delivering has lost its place")
        << QStringList{u"10.0.0.5"_s} << QStringList{u"10.0.0.5"_s} << QStringList{pool, forgedX}
        << QStringList{forgedX};
    QTest::newRow("good standing of a name, whatever its letter case")
        << QStringList{u"pool.example"_s} << QStringList() << QStringList{forgedX, u"UPDATE|9|P|1|Pool.Example"_s}
        << QStringList{u"UPDATE|9|P|1|Pool.Example"_s, forgedX};
}

void tst_UpdateQueue::standingOrdersTheQueue()
{
    QFETCH(QStringList, delivered);
    QFETCH(QStringList, failed);
    QFETCH(QStringList, queued);
    QFETCH(QStringList, order);
    Link link;
    for (const QString &host : std::as_const(delivered))
        link.fetchOnce(u"UPDATE|seed|H|1|%1"_s.arg(host), TransferOutcome::Delivered);
    for (const QString &host : std::as_const(failed))
        link.fetchOnce(u"UPDATE|seed|H|1|%1"_s.arg(host), TransferOutcome::HostFailed);
    link.fetched.clear();
    for (qsizetype i = 0; i < queued.size(); ++i)
        link.queue.add(queued[i], u"10.9.0.%1"_s.arg(i + 1));
    // Each transfer ends teaching nothing of its host, so the order is the
    // one the standing above gives.
    link.holdTransfers = true;
    for (qsizetype i = 0; i <= order.size(); ++i) {
        link.queue.tick();
        if (link.transferBusy)
            link.finish(TransferOutcome::NotImported);
    }
    QCOMPARE(link.fetched, order);
}

void tst_UpdateQueue::backedOffHostWaitsUntilItsTime()
{
    Link link;
    const QString silent = u"UPDATE|0|S|0|10.0.0.66"_s;
    qint64 backOff = HostStanding::FirstBackOffMs;
    for (int failure = 0; failure < 3; ++failure) {
        link.fetchOnce(silent, TransferOutcome::HostFailed);
        link.queue.add(silent, u"10.9.0.1"_s); // the flood goes on
        link.now += backOff - 1;
        link.queue.tick();
        QCOMPARE(link.fetched.size(), failure + 1);
        QVERIFY(link.queue.timer().isActive()); // not empty, only waiting
        link.now += 1;
        QCOMPARE(link.queue.standing().backOffLeftMs(u"10.0.0.66"_s), 0);
        QCOMPARE(link.queue.PendingUpdates().entries(), QStringList{silent});
        link.queue.clear(); // fetched again by fetchOnce
        backOff *= 2;
    }
}

void tst_UpdateQueue::runningTransferGivesWay_data()
{
    QTest::addColumn<bool>("runningInGoodStanding");
    QTest::addColumn<QStringList>("order");
    const QString real = u"UPDATE|9|Pool|1|10.0.0.5"_s;
    const QString other = u"UPDATE|0|X|0|10.0.0.66"_s;
    QTest::newRow("a host not known gives way, and is fetched again after")
        << false << QStringList{other, real, other};
    QTest::newRow("a host in good standing runs to its end")
        << true << QStringList{other, real};
}

void tst_UpdateQueue::runningTransferGivesWay()
{
    QFETCH(bool, runningInGoodStanding);
    QFETCH(QStringList, order);
    Link link;
    link.fetchOnce(u"UPDATE|seed|Pool|1|10.0.0.5"_s, TransferOutcome::Delivered);
    if (runningInGoodStanding)
        link.fetchOnce(u"UPDATE|seed|X|1|10.0.0.66"_s, TransferOutcome::Delivered);
    link.fetched.clear();
    link.holdTransfers = true;
    link.queue.add(order.first(), u"10.9.0.1"_s);
    link.queue.tick();
    QVERIFY(link.transferBusy); // and it hangs, as a silent host's does
    link.queue.add(order.at(1), u"10.0.0.5"_s);
    link.queue.tick();
    QCOMPARE(link.gaveWay, runningInGoodStanding ? 0 : 1);
    if (link.transferBusy)
        link.finish(TransferOutcome::Delivered);
    for (int i = 0; i < 3; ++i) {
        link.queue.tick();
        if (link.transferBusy)
            link.finish(TransferOutcome::Delivered);
    }
    QCOMPARE(link.fetched, order);
    // Giving way is no failure.
    QVERIFY(!link.queue.standing().isBackedOff(u"10.0.0.66"_s));
}

void tst_UpdateQueue::fullQueueKeepsAGoodHostsEntry()
{
    Link link;
    link.fetchOnce(u"UPDATE|seed|Pool|1|10.0.0.5"_s, TransferOutcome::Delivered);
    // A forged notification naming the real host, sorting last, from the flooding sender.
    const QString forged = u"UPDATE|zzz|Forged|0|10.0.0.5"_s;
    link.send(u"10.9.9.9"_s, u"a"_s, UpdateQueue::MaxPending - 1);
    link.queue.add(forged, u"10.9.9.9"_s);
    link.send(u"10.9.9.9"_s, u"a"_s, 100, UpdateQueue::MaxPending);
    link.send(u"10.9.9.8"_s, u"b"_s, 100);
    QCOMPARE(link.queue.PendingUpdates().count(), UpdateQueue::MaxPending);
    QVERIFY(link.queue.PendingUpdates().contains(forged));
    link.queue.tick();
    QCOMPARE(link.fetched.last(), forged); // it fetches the real host's file

    // And the real host gets in whoever sends for it, the flood's sender too.
    link.queue.add(u"UPDATE|zzz|Forged|0|10.0.0.5"_s, u"10.9.9.9"_s);
    link.send(u"10.9.9.9"_s, u"a"_s, 100, 1000);
    QVERIFY(link.queue.PendingUpdates().contains(forged));
}

void tst_UpdateQueue::behavingVenueServedAsBefore_data()
{
    // "A1" is a notification of host A (10.0.0.1) with sequence 1, sent by
    // A itself; "t" a tick, whose transfer delivers.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("fetched");
    QTest::newRow("one host, one notification at a time")
        << QStringList{u"A1"_s, u"t"_s, u"A2"_s, u"t"_s, u"A3"_s, u"t"_s} << QStringList{u"A1"_s, u"A2"_s, u"A3"_s};
    QTest::newRow("two hosts alternating")
        << QStringList{u"A1"_s, u"t"_s, u"B1"_s, u"t"_s, u"A2"_s, u"t"_s, u"B2"_s, u"t"_s}
        << QStringList{u"A1"_s, u"B1"_s, u"A2"_s, u"B2"_s};
    QTest::newRow("two hosts at once: text order, first and later")
        << QStringList{u"B1"_s, u"A1"_s, u"t"_s, u"t"_s, u"B2"_s, u"A2"_s, u"t"_s, u"t"_s}
        << QStringList{u"A1"_s, u"B1"_s, u"A2"_s, u"B2"_s};
}

void tst_UpdateQueue::behavingVenueServedAsBefore()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, fetched);
    Link link;
    link.holdTransfers = true;
    const auto text = [](const QString &step) {
        const int host = step.at(0).unicode() - 'A' + 1;
        return u"UPDATE|%1|Pool-%2|1|10.0.0.%3"_s.arg(step.mid(1), step.left(1)).arg(host);
    };
    for (const QString &step : std::as_const(steps)) {
        if (step == u"t"_s) {
            link.queue.tick();
            link.finish(TransferOutcome::Delivered);
            link.now += 20000; // a venue's pace
        } else {
            link.queue.add(text(step), u"10.0.0.%1"_s.arg(step.at(0).unicode() - 'A' + 1));
        }
    }
    QStringList expected;
    for (const QString &step : std::as_const(fetched))
        expected.append(text(step));
    QCOMPARE(link.fetched, expected);
}

QTEST_GUILESS_MAIN(tst_UpdateQueue)
#include "tst_updatequeue.moc"
