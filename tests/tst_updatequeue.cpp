#include "core/AppError.h"
#include "core/SortedTextList.h"
#include "link/DatagramHandler.h"
#include "link/UpdateQueue.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
// Receiving side and queue wired as the data module wires them, with a fetch
// that records what it was given and fails for the texts it is told to.
struct Link
{
    QString hostFilter;
    bool transferBusy = false;
    SortedTextList pendingUpdates{QLocale(QLocale::English, QLocale::UnitedStates)};
    SortedTextList discoveredHosts{QLocale(QLocale::English, QLocale::UnitedStates)};
    QStringList fetched;
    QStringList failing;
    UpdateQueue queue{pendingUpdates, transferBusy, [this](const QString &text) {
                          fetched.append(text);
                          if (failing.contains(text))
                              throw AppError(u"Connection refused"_s);
                      }};
    DatagramHandler handler{hostFilter, pendingUpdates, discoveredHosts, [this] { queue.switchTimerOn(); }};

    void receive(const QByteArray &datagram) { handler.handle(datagram); }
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
    link.receive("UPDATE|b|Pool-A|1|10.0.0.5|^");
    link.receive("UPDATE|C|Pool-A|1|10.0.0.5|^");
    link.receive("UPDATE|a|Pool-A|1|10.0.0.5|^");
    link.queue.tick();
    QCOMPARE(link.fetched, QStringList{u"UPDATE|a|Pool-A|1|10.0.0.5"_s});
    QCOMPARE(link.pendingUpdates.count(), 2);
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
    QCOMPARE(link.pendingUpdates.count(), 1);
    QVERIFY(link.queue.timer().isActive());

    // Busy with an empty queue: the timer is not switched off either.
    SortedTextList empty;
    bool busy = true;
    UpdateQueue idle(empty, busy, [](const QString &) {});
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
    QCOMPARE(link.pendingUpdates.entries(), QStringList{u"UPDATE|2|Pool-A|1|10.0.0.5"_s});
    QVERIFY(link.queue.timer().isActive());
    link.queue.tick();
    QCOMPARE(link.fetched, (QStringList{u"UPDATE|1|Pool-A|1|10.0.0.5"_s, u"UPDATE|2|Pool-A|1|10.0.0.5"_s}));
    QVERIFY(link.pendingUpdates.isEmpty());
}

void tst_UpdateQueue::hostFilterChangeKeepsQueuedEntries()
{
    Link link;
    link.receive("UPDATE|1|Pool-A|1|10.0.0.5|^");
    link.hostFilter = u"Pool-B"_s;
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

QTEST_GUILESS_MAIN(tst_UpdateQueue)
#include "tst_updatequeue.moc"
