/*
 * Plays scripted sequences of operator and import actions against DisplayDispatch and checks the
 * outcome of each action. A data row is a list of Step values, which sequences() runs on one
 * dispatch joined to an in-memory ScoreStore and a FakeDisplay that logs the calls it receives.
 * Dispatch and fake point at each other, because the fake asks for the row range while it is being
 * refreshed. Page, last round and log are compared exactly, so the order of the calls counts too.
 * State carries over from step to step but starts afresh with each data row.
 */
#include "core/OperatorSettings.h"
#include "core/ScoreStore.h"
#include "support/TestData.h"
#include "update/ScoreDisplay.h"
#include "update/DisplayDispatch.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
// Records what the display step asks of the windows, in order. Lists rebuild
// the way the real windows do: asking the dispatch for their rows.
struct FakeDisplay : ScoreDisplay
{
    // Must be set before a list refresh arrives, since both list refreshes read their range
    // through it.
    DisplayDispatch *dispatch = nullptr;
    QStringList calls;
    int nextPage = -1; // -1: never set

    QString range(DisplayDispatch::Range r) { return QStringLiteral("%1-%2").arg(r.first).arg(r.last); }

    void showDiveWindow(bool synchro) override { calls << (synchro ? u"show:S"_s : u"show:I"_s); }
    void updateSynchroPair() override { calls << u"pair"_s; }
    void refreshDiveVisibility(bool synchro) override { calls << (synchro ? u"vis:S"_s : u"vis:I"_s); }
    void refreshRankList() override
    {
        // The range is read inside the callback, so the log also shows that the page had moved
        // before the refresh was issued. After a Page Down from the top it must read 17-32, not
        // 1-16.
        calls << u"rank "_s + range(dispatch->listRange());
    }
    void refreshStartList() override
    {
        calls << u"start "_s + range(dispatch->listRange());
    }
    void refreshJudgePanel() override { calls << u"judges"_s; }
    void closeListQueries() override { calls << u"close"_s; }
    void setNextPageEnabled(bool enabled) override { nextPage = enabled ? 1 : 0; }
};

// One operator or host action and what must hold right after it.
struct Step
{
    // Toggles only changes settings and has no expectations; the other three kinds are checked
    // after they run.
    enum Kind { Import, Top, Next, Toggles };
    explicit Step(Kind k) : kind(k) {}
    Kind kind;
    // In the rows below, 1 stands for a dive record, 2 for the rank list, 6 for the start list and
    // 7 for the judge panel.
    qint32 mode = 0;
    qint32 round = 0;
    int entries = 0;
    QString title;
    bool synch = false;
    QString toggles; // for Toggles: any of "s", "r", "j"
    // Expected afterwards.
    QString page;
    qint32 lastRound = 0;
    // The logged calls joined by commas, in call order; an empty string demands that no call was
    // logged.
    QString calls;
    int nextPage = -1; // -1: not checked
};

// The default title matters: a list record is expected to log a close when its title differs from
// the last one recorded, so rows that keep the default close once at most.
Step imp(qint32 mode, qint32 round, int entries, const QString &title = u"Women 1m"_s, bool synch = false)
{
    Step s(Step::Import);
    s.mode = mode;
    s.round = round;
    s.entries = entries;
    s.title = title;
    s.synch = synch;
    return s;
}
Step top() { return Step(Step::Top); }
Step next() { return Step(Step::Next); }
Step toggles(const QString &which)
{
    Step s(Step::Toggles);
    s.toggles = which;
    return s;
}
// Takes the step by value and returns it completed, so that a row can wrap an action in place.
Step expect(Step s, const QString &page, qint32 lastRound, const QString &calls, int nextPage = -1)
{
    s.page = page;
    s.lastRound = lastRound;
    s.calls = calls;
    s.nextPage = nextPage;
    return s;
}
} // namespace

// The macro specialises a Qt template and therefore has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(QList<Step>)

class tst_DisplayDispatch : public QObject
{
    Q_OBJECT
private slots:
    void sequences_data();
    void sequences();
};

void tst_DisplayDispatch::sequences_data()
{
    QTest::addColumn<QList<Step>>("steps");
    const QString t = u"Women 1m"_s;

    // Paging sets the last round to 0, so the record that follows with round 0 counts as the same
    // round and leaves the page at 17-32.
    QTest::newRow("same round twice keeps the page")
        << QList<Step>{toggles(u"r"_s),
                       expect(imp(2, 3, 40), u"1-16"_s, 3, u"close,rank 1-16"_s, 1),
                       expect(next(), u"17-32"_s, 0, u"rank 17-32"_s, 1),
                       expect(imp(2, 0, 40), u"17-32"_s, 0, u"rank 17-32"_s, 1)};
    // Here the record repeats round 3, but Page Down has already replaced that with 0. The rounds
    // differ, so the page returns to 1-16.
    QTest::newRow("page down then a new round goes back to the top")
        << QList<Step>{toggles(u"r"_s), expect(imp(2, 3, 40), u"1-16"_s, 3, u"close,rank 1-16"_s, 1),
                       expect(next(), u"17-32"_s, 0, u"rank 17-32"_s, 1),
                       expect(imp(2, 3, 40), u"1-16"_s, 3, u"rank 1-16"_s, 1)};
    // The last page is the final 16 entries, not the next multiple of 16: 40 - 15 = 25, hence
    // 25-40.
    QTest::newRow("round 103 shows the last page of 40")
        << QList<Step>{toggles(u"r"_s), expect(imp(2, 103, 40), u"25-40"_s, 103, u"close,rank 25-40"_s, 0)};
    // With fewer than 16 entries the first row stays at 1 and only the end shrinks, giving 1-10.
    QTest::newRow("round 103 with 10 entries after a round change")
        << QList<Step>{toggles(u"r"_s), expect(imp(2, 2, 30), u"1-16"_s, 2, u"close,rank 1-16"_s, 1),
                       expect(imp(2, 103, 10), u"1-10"_s, 103, u"rank 1-10"_s, 0)};
    // An empty range is expressed as first 1, last 0. The Page Down beforehand makes sure the
    // range is really recomputed.
    QTest::newRow("round 103 with no entries shows no rows")
        << QList<Step>{toggles(u"r"_s), expect(next(), u"17-32"_s, 0, {}, 0),
                       expect(imp(2, 103, 0), u"1-0"_s, 103, u"close,rank 1-0"_s, 0)};
    // A dive record takes the ordinary reset to 1-16 even for round 103; Page Down is enabled
    // because 16 is below 40.
    QTest::newRow("round 103 in a dive record: no last page")
        << QList<Step>{expect(imp(1, 103, 40), u"1-16"_s, 103, u"show:I,vis:I,rank 1-16,start 1-16"_s, 1)};
    QTest::newRow("round 103 start list not followed: page reset, nothing refreshed")
        << QList<Step>{expect(next(), u"17-32"_s, 0, {}, 0),
                       expect(imp(6, 103, 40), u"1-16"_s, 103, u"close"_s, -1)};
    // 20 entries give 20 - 15 = 5 as the first row, so this page overlaps the ordinary first page.
    QTest::newRow("start list follows its own round 103")
        << QList<Step>{toggles(u"s"_s), expect(imp(6, 103, 20), u"5-20"_s, 103, u"close,start 5-20"_s, 0)};
    QTest::newRow("start list round 103 with 12 entries keeps its first row")
        << QList<Step>{toggles(u"s"_s), expect(imp(6, 1, 12), u"1-16"_s, 1, u"close,start 1-16"_s, 0),
                       expect(imp(6, 103, 12), u"1-12"_s, 103, u"start 1-12"_s, 0)};
    // The 40 entries would allow another page, yet the judge panel turns Page Down off. First Page
    // applies the plain rule again, 16 < 40, without refreshing a list.
    QTest::newRow("judge panel disables Page Down; First Page enables it again")
        << QList<Step>{toggles(u"j"_s), expect(imp(7, 1, 40), u"1-16"_s, 1, u"close,judges"_s, 0),
                       expect(top(), u"1-16"_s, 0, {}, 1)};
    QTest::newRow("judge panel not followed: nothing")
        << QList<Step>{expect(imp(7, 1, 40), u"1-16"_s, 1, u"close"_s, -1)};
    QTest::newRow("new title with the rank list off closes all lists")
        << QList<Step>{toggles(u"r"_s), expect(imp(2, 1, 20), u"1-16"_s, 1, u"close,rank 1-16"_s, 1),
                       toggles(QString()), expect(imp(2, 1, 20, u"Men 3m"_s), u"1-16"_s, 1, u"close"_s, -1)};
    // The middle record carries the new title but logs no close. The third one does, which shows
    // that the title was still held as the old one until a list record brought it.
    QTest::newRow("a dive record does not record a new title")
        << QList<Step>{toggles(u"r"_s), expect(imp(2, 1, 20, t), u"1-16"_s, 1, u"close,rank 1-16"_s, 1),
                       expect(imp(1, 1, 20, u"Men 3m"_s), u"1-16"_s, 1, u"show:I,vis:I,rank 1-16,start 1-16"_s, 1),
                       expect(imp(2, 1, 20, u"Men 3m"_s), u"1-16"_s, 1, u"close,rank 1-16"_s, 1)};
    QTest::newRow("synchro after individual")
        << QList<Step>{expect(imp(1, 1, 8), u"1-16"_s, 1, u"show:I,vis:I,rank 1-16,start 1-16"_s, 0),
                       expect(imp(1, 1, 8, t, true), u"1-16"_s, 1, u"show:S,pair,vis:S,rank 1-16,start 1-16"_s, 0)};
    // The order differs by path: a dive record refreshes rank before start, while paging refreshes
    // start before rank.
    QTest::newRow("dive records rebuild both lists whatever the toggles")
        << QList<Step>{expect(imp(1, 2, 20), u"1-16"_s, 2, u"show:I,vis:I,rank 1-16,start 1-16"_s, 1),
                       expect(next(), u"17-32"_s, 0, u"start 17-32,rank 17-32"_s, 0)};
    // The title is recorded even though the list is off, so the second record with the same title
    // no longer logs a close.
    QTest::newRow("unticked start list ignores start-list records")
        << QList<Step>{expect(imp(6, 1, 20), u"1-16"_s, 1, u"close"_s, -1),
                       expect(imp(6, 1, 20), u"1-16"_s, 1, {}, -1)};
    QTest::newRow("paging in a mode the import does not process refreshes nothing")
        << QList<Step>{toggles(u"sr"_s), expect(imp(3, 1, 20), u"1-16"_s, 0, {}, -1),
                       expect(top(), u"1-16"_s, 0, {}, 0)};
    // The page moves to 17-32 although there are 20 entries; Page Down goes off because 32 is not
    // below 20.
    QTest::newRow("page down past the end keeps going; the rule disables it")
        << QList<Step>{toggles(u"r"_s), expect(imp(2, 1, 20), u"1-16"_s, 1, u"close,rank 1-16"_s, 1),
                       expect(next(), u"17-32"_s, 0, u"rank 17-32"_s, 0)};
    QTest::newRow("at most one page of entries never enables Page Down")
        << QList<Step>{toggles(u"srj"_s), expect(imp(1, 1, 16), u"1-16"_s, 1, u"show:I,vis:I,rank 1-16,start 1-16"_s, 0),
                       expect(imp(2, 1, 16), u"1-16"_s, 1, u"close,rank 1-16"_s, 0)};
}

void tst_DisplayDispatch::sequences()
{
    QFETCH(QList<Step>, steps);

    ScoreStore store;
    store.bringUpInMemory(TestData::sqlDir());
    UpdateState update;
    OperatorSettings toggles;
    // The settings and update state are changed between steps after this point, and the expected
    // logs depend on the dispatch seeing those changes.
    DisplayDispatch dispatch(update, toggles, store);
    FakeDisplay display;
    display.dispatch = &dispatch;
    dispatch.setDisplay(&display);

    int index = 0;
    for (const Step &step : steps) {
        // Both are cleared for each step so that an expectation covers only what that step caused.
        display.calls.clear();
        display.nextPage = -1;
        switch (step.kind) {
        case Step::Toggles:
            toggles.ShowStartList = step.toggles.contains(QLatin1Char('s'));
            toggles.ShowRankList = step.toggles.contains(QLatin1Char('r'));
            toggles.ShowJudgePanel = step.toggles.contains(QLatin1Char('j'));
            // Toggles steps are counted as well, which keeps the number in a failure message equal
            // to the zero-based position in the row's list.
            ++index;
            continue;
        case Step::Import: {
            // What the import leaves behind: the record, the rows, the shared values.
            ScoreBValues record;
            // The title has to be in the store before displayStep() runs, because the expected
            // close depends on it.
            record[static_cast<int>(ScoreBField::EventTitle)] = step.title;
            store.saveScoreB(record);
            // Without this, rows from an earlier import would remain beside the new ones.
            store.clearTempResult();
            for (int i = 0; i < step.entries; ++i)
                store.insertTempResult({i + 1, u"1.00"_s, i + 1, step.round, u"Diver"_s, u"HDC"_s});
            // The mode changes even for records that are not processed further, which is why First
            // Page after mode 3 is expected to refresh nothing.
            update.CurrentMode = RecordMode{step.mode};
            // Other modes leave the entry count, synchro flag and last round as they were.
            if (step.mode == 1 || step.mode == 2 || step.mode == 6 || step.mode == 7) {
                update.EntryCount = step.entries;
                update.SynchFlag = step.synch;
                dispatch.displayStep(step.round);
            }
            break;
        }
        case Step::Top: dispatch.TopOfList(); break;
        case Step::Next: dispatch.NextPageOfList(); break;
        }
        const QString where = QStringLiteral("step %1").arg(index++);
        QVERIFY2(QStringLiteral("%1-%2").arg(dispatch.page().PageFirst).arg(dispatch.page().PageLast) == step.page,
                 qPrintable(where + u": page "_s + QString::number(dispatch.page().PageFirst) + u'-' + QString::number(dispatch.page().PageLast)));
        QVERIFY2(dispatch.page().LastRound == step.lastRound, qPrintable(where + u": LastRound "_s + QString::number(dispatch.page().LastRound)));
        QVERIFY2(display.calls.join(QLatin1Char(',')) == step.calls,
                 qPrintable(where + u": calls "_s + display.calls.join(QLatin1Char(','))));
        // Skipped at -1, so such a step says nothing about whether Page Down was set.
        if (step.nextPage != -1)
            QVERIFY2(display.nextPage == step.nextPage,
                     qPrintable(where + u": Page Down "_s + QString::number(display.nextPage)));
    }
}

// The fake replaces the real windows, so no GUI application object is needed.
QTEST_GUILESS_MAIN(tst_DisplayDispatch)
#include "tst_displaydispatch.moc"
