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

// Receiving side and queue wired as the data module wires them, with a fetch
// that records what it was given and fails for the texts it is told to.
struct Link
{
    bool transferBusy = false;
    QStringList fetched;
    QStringList failing;
    UpdateQueue queue{English, [this] { return transferBusy; }, [this](const QString &text) {
                          fetched.append(text);
                          if (failing.contains(text))
                              throw AppError(u"Connection refused"_s);
                      }};
    DatagramHandler handler{English, [this](const QString &text, const QString &sender) { queue.add(text, sender); }};

    void receive(const QByteArray &datagram, const QHostAddress &from = HostA) { handler.handle(datagram, from); }
    // `count` distinct notifications from `sender`, tagged so that they sort
    // by tag, then by number.
    void send(const QString &sender, const QString &tag, int count, int from = 0)
    {
        for (int i = from; i < from + count; ++i)
            queue.add(u"UPDATE|%1%2|Pool|1|10.0.0.5"_s.arg(tag).arg(i, 6, 10, QLatin1Char('0')), sender);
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
};

namespace {
QString entry(const QString &tag, int number)
{
    return u"UPDATE|%1%2|Pool|1|10.0.0.5"_s.arg(tag).arg(number, 6, 10, QLatin1Char('0'));
}
} // namespace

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
    link.receive("UPDATE|b|Pool-A|1|10.0.0.5|^");
    link.receive("UPDATE|C|Pool-A|1|10.0.0.5|^");
    link.receive("UPDATE|a|Pool-A|1|10.0.0.5|^");
    link.queue.tick();
    QCOMPARE(link.fetched, QStringList{u"UPDATE|a|Pool-A|1|10.0.0.5"_s});
    QCOMPARE(link.queue.PendingUpdates().count(), 2);
    link.queue.tick();
    link.queue.tick();
    QCOMPARE(link.fetched, (QStringList{u"UPDATE|a|Pool-A|1|10.0.0.5"_s, u"UPDATE|b|Pool-A|1|10.0.0.5"_s,
                                        u"UPDATE|C|Pool-A|1|10.0.0.5"_s}));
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
    link.receive("UPDATE|2|Pool-A|1|10.0.0.5|^");
    QVERIFY(link.queue.timer().isActive());
    link.receive("UPDATE|1|Pool-A|1|10.0.0.5|^"); // fetched before: queued afresh
    link.drain();
    QCOMPARE(link.fetched, (QStringList{u"UPDATE|1|Pool-A|1|10.0.0.5"_s, u"UPDATE|1|Pool-A|1|10.0.0.5"_s,
                                        u"UPDATE|2|Pool-A|1|10.0.0.5"_s}));
}

void tst_UpdateQueue::failedFetchCostsOnlyItsEntry()
{
    Link link;
    link.failing = QStringList{u"UPDATE|1|Pool-A|1|10.0.0.5"_s};
    link.receive("UPDATE|1|Pool-A|1|10.0.0.5|^");
    link.receive("UPDATE|2|Pool-A|1|10.0.0.5|^");
    QVERIFY_THROWS_EXCEPTION(AppError, link.queue.tick());
    QCOMPARE(link.queue.PendingUpdates().entries(), QStringList{u"UPDATE|2|Pool-A|1|10.0.0.5"_s});
    QVERIFY(link.queue.timer().isActive());
    link.queue.tick();
    QCOMPARE(link.fetched, (QStringList{u"UPDATE|1|Pool-A|1|10.0.0.5"_s, u"UPDATE|2|Pool-A|1|10.0.0.5"_s}));
    QVERIFY(link.queue.PendingUpdates().isEmpty());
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
    link.receive("UPDATE|2|Pool-A|1|10.0.0.5|^");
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
    const QString b1 = u"UPDATE|1|Pool-B|1|10.0.0.6"_s;
    const QString b3 = u"UPDATE|3|Pool-B|1|10.0.0.6"_s;
    const QString c2 = u"UPDATE|2|Pool-C|1|10.0.0.7"_s;
    const QString c0 = u"UPDATE|0|Pool-C|1|10.0.0.7"_s;
    QTest::newRow("one, sorting after every flood entry") << 500 << QStringList{b3} << QStringList()
                                                          << QStringList{b3};
    QTest::newRow("one, sorting before them") << 500 << QStringList() << QStringList{c0} << QStringList{c0};
    QTest::newRow("three from two hosts, in text order")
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

QTEST_GUILESS_MAIN(tst_UpdateQueue)
#include "tst_updatequeue.moc"
