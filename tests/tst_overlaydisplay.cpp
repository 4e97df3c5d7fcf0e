#include "core/SettingsFile.h"
#include "core/WindowsColour.h"
#include "overlays/DiveFrame.h"
#include "overlays/Individual.h"
#include "overlays/Judges.h"
#include "overlays/ListGrid.h"
#include "overlays/OverlayDisplay.h"
#include "overlays/Result.h"
#include "overlays/Start.h"
#include "overlays/Synchro.h"
#include "support/OverlayFixture.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSqlQueryModel>

#include <memory>

using namespace Qt::Literals::StringLiterals;

// The overlay windows driven the way an import drives them: through the
// data module's display step.
class tst_OverlayDisplay : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void emptyDiveWindowFromTheStart();
    void movedEmptyDiveWindowKeepsItsPlace_data();
    void movedEmptyDiveWindowKeepsItsPlace();
    void closedListsReturnWithTheirNextRebuild();
    void showOverlaysBringsBackWhatWasClosed();
    void diveRecordShowsItsWindowAndRebuildsBothLists();
    void otherVariantOpensWhereTheOldOneWas();
    void closedDiveWindowReturnsWithTheNextDive();
    void switchingKeepsTheOneNativeWindow();
    void newEventTitleEmptiesEveryList();
    void pageDownButtonFollowsThePage();
    void coloursReachEveryOverlay();
    void endingTheDisplayWritesTheDivePosition();

private:
    // One import: the record, `entries` rows, then the display step.
    void import(int mode, bool synch, int entries, int round = 1, int penalty = 0,
                const QString &title = u"Women 1m"_s);

    // Declared in the order of creation. Should cleanup() not get to its resets, the members are
    // still destroyed in reverse, with the display before the lists it refers to and the fixture
    // last.
    std::unique_ptr<OverlayFixture> m_fixture;
    std::unique_ptr<QWidget> m_owner;
    std::unique_ptr<TfrmResult> m_rank;
    std::unique_ptr<TfrmStart> m_start;
    std::unique_ptr<TfrmJudges> m_judges;
    std::unique_ptr<OverlayDisplay> m_display;
};

void tst_OverlayDisplay::init()
{
    m_fixture = std::make_unique<OverlayFixture>();
    TDM &dm = m_fixture->dm();
    QVERIFY(dm.startedUp());
    m_owner = std::make_unique<QWidget>();
    // The program's order: rank list, start list, judge panel, each shown at once.
    m_rank = std::make_unique<TfrmResult>(dm, m_owner.get());
    m_rank->show();
    m_start = std::make_unique<TfrmStart>(dm, m_owner.get());
    m_start->show();
    m_judges = std::make_unique<TfrmJudges>(dm, m_owner.get());
    m_judges->show();
    // The display receives the three lists by reference, so they have to exist before it and
    // outlive it.
    m_display = std::make_unique<OverlayDisplay>(dm, m_owner.get(), *m_rank, *m_start, *m_judges);
    dm.dispatch().setDisplay(m_display.get());
}

void tst_OverlayDisplay::cleanup()
{
    QVERIFY2(m_fixture->reports().isEmpty(), qPrintable(m_fixture->reports().value(0).text));
    // The dispatcher holds a bare pointer to the display, so it is unregistered before the display
    // is destroyed.
    m_fixture->dm().dispatch().setDisplay(nullptr);
    // Newest first, as the program ends.
    m_display.reset();
    m_judges.reset();
    m_start.reset();
    m_rank.reset();
    m_owner.reset();
    m_fixture.reset();
}

void tst_OverlayDisplay::import(int mode, bool synch, int entries, int round, int penalty, const QString &title)
{
    // The display step below is passed only the round, so the record, the rows and the update
    // state have to be in place before it runs.
    m_fixture->save({{ScoreBField::SBMode, mode},       {ScoreBField::Synch, synch},
                     {ScoreBField::Penalty, penalty},   {ScoreBField::EventTitle, title},
                     {ScoreBField::SurnameA, u"Aho"_s}, {ScoreBField::SurnameB, u"Berg"_s},
                     {ScoreBField::Board, u"1"_s}});
    m_fixture->store().clearTempResult();
    // Entry 3, for example, gets 197.00 points, rank 3, the name Diver 03 and the team T3. Points
    // fall as the number rises, so the order of the rows is unambiguous.
    for (int i = 1; i <= entries; ++i)
        m_fixture->entry(i, u"%1.00"_s.arg(200 - i), i, u"Diver %1"_s.arg(i, 2, 10, QChar(u'0')), u"T%1"_s.arg(i));
    TDM &dm = m_fixture->dm();
    // Works on a copy of the current state and hands it back, so fields not set here keep their
    // values.
    UpdateState update = dm.Update();
    update.CurrentMode = RecordMode{mode};
    update.SynchFlag = synch;
    update.EntryCount = entries;
    dm.import().setState(update);
    // Without entries the step gets round 0 in place of the caller's round.
    dm.dispatch().displayStep(entries > 0 ? round : 0);
}

// A capture by caption or id finds the dive window before the first dive:
// empty, in the background colour, at the dive window's place and size.
void tst_OverlayDisplay::emptyDiveWindowFromTheStart()
{
    TDM &dm = m_fixture->dm();
    m_fixture->dm().dispatch().setDisplay(nullptr);
    m_display.reset();
    dm.settingsFile()->writeInteger(u"Dive"_s, u"Top"_s, 40);
    dm.settingsFile()->writeInteger(u"Dive"_s, u"Left"_s, 60);
    dm.setColour(OverlayColour::Back, 0x00FFFF); // yellow
    m_display = std::make_unique<OverlayDisplay>(dm, m_owner.get(), *m_rank, *m_start, *m_judges);
    dm.dispatch().setDisplay(m_display.get());

    DiveFrame *frame = m_display->diveFrame();
    QVERIFY(frame);
    QVERIFY(!m_display->diveWindow());
    QVERIFY(frame->isVisible());
    QVERIFY(frame->testAttribute(Qt::WA_ShowWithoutActivating));
    QCOMPARE(frame->windowTitle(), u"Dive"_s);
    QCOMPARE(frame->parentWidget(), m_owner.get());
    QCOMPARE(frame->pos(), QPoint(60, 40));
    QCOMPARE(frame->size(), QSize(298, 153));
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    const WId id = frame->winId();
    QCOMPARE(frame->grab().toImage().pixelColor(150, 75), QColor(0xFF, 0xFF, 0));
    // It follows a colour change as every overlay does.
    dm.setColour(OverlayColour::Back, 0xFF0000); // blue
    m_display->DoColours();
    QCOMPARE(frame->grab().toImage().pixelColor(150, 75), QColor(0, 0, 0xFF));

    // The first dive fills the same window, where it stands.
    import(1, false, 4);
    QCOMPARE(m_display->diveFrame(), frame);
    QCOMPARE(frame->winId(), id);
    QCOMPARE(m_display->individual()->window(), frame);
    QCOMPARE(frame->pos(), QPoint(60, 40));
}

// The empty window that never held a dive leaves [Dive] as it found it,
// unless the operator moved it: then that place is kept, and the first dive
// opens there.
void tst_OverlayDisplay::movedEmptyDiveWindowKeepsItsPlace_data()
{
    QTest::addColumn<bool>("moved");
    QTest::addColumn<bool>("dive");
    QTest::newRow("left alone, no dive") << false << false;
    QTest::newRow("moved, no dive") << true << false;
    QTest::newRow("moved, then a dive") << true << true;
}

void tst_OverlayDisplay::movedEmptyDiveWindowKeepsItsPlace()
{
    QFETCH(bool, moved);
    QFETCH(bool, dive);
    SettingsFile &file = *m_fixture->dm().settingsFile();
    DiveFrame *frame = m_display->diveFrame();
    QCOMPARE(frame->pos(), QPoint(100, 100));
    if (moved)
        frame->move(321, 123);
    if (dive) {
        import(1, false, 4);
        QCOMPARE(m_display->individual()->window()->pos(), QPoint(321, 123));
    }
    m_fixture->dm().dispatch().setDisplay(nullptr);
    m_display.reset();
    QCOMPARE(file.valueExists(u"Dive"_s, u"Top"_s), moved);
    QCOMPARE(file.valueExists(u"Dive"_s, u"Left"_s), moved);
    if (moved) {
        QCOMPARE(file.readInteger(u"Dive"_s, u"Top"_s, -1), 123);
        QCOMPARE(file.readInteger(u"Dive"_s, u"Left"_s, -1), 321);
    }
}

// A list window the operator closed comes back with the next rebuild of its
// list, on the same native window, at the page the record asks for.
void tst_OverlayDisplay::closedListsReturnWithTheirNextRebuild()
{
    TDM &dm = m_fixture->dm();
    dm.setShowStartList(true);
    dm.setShowJudgePanel(true);
    for (ListWindow *list : {static_cast<ListWindow *>(m_rank.get()), static_cast<ListWindow *>(m_start.get()),
                             static_cast<ListWindow *>(m_judges.get())})
        QVERIFY(QTest::qWaitForWindowExposed(list));
    const WId rank = m_rank->winId(), start = m_start->winId(), judges = m_judges->winId();
    QVERIFY(m_rank->close());
    QVERIFY(m_start->close());
    QVERIFY(m_judges->close());

    // The start list's record brings back the start list alone.
    import(6, false, 20);
    QVERIFY(m_start->isVisible());
    QCOMPARE(m_start->winId(), start);
    QVERIFY(m_rank->isHidden());
    QVERIFY(m_judges->isHidden());
    // The last round's start list is on its last page, shown again or not.
    QVERIFY(m_start->close());
    import(6, false, 20, 103);
    QVERIFY(m_start->isVisible());
    QCOMPARE(dm.Page().PageFirst, 5);
    QCOMPARE(m_start->grid()->model()->rowCount(), 16);
    // A dive rebuilds both lists, so both come back; the panel waits for its own.
    import(1, false, 20);
    QVERIFY(m_rank->isVisible());
    QCOMPARE(m_rank->winId(), rank);
    QVERIFY(m_judges->isHidden());
    import(7, false, 5);
    QVERIFY(m_judges->isVisible());
    QCOMPARE(m_judges->winId(), judges);
}

void tst_OverlayDisplay::showOverlaysBringsBackWhatWasClosed()
{
    import(1, false, 4);
    DiveFrame *frame = m_display->diveFrame();
    QVERIFY(frame->close());
    QVERIFY(m_judges->close());
    QVERIFY(frame->isHidden());
    m_display->showOverlays();
    QVERIFY(frame->isVisible());
    QVERIFY(m_judges->isVisible());
    QVERIFY(m_rank->isVisible());
    QVERIFY(m_start->isVisible());
    QVERIFY(m_display->individual()->isVisible());
}

void tst_OverlayDisplay::diveRecordShowsItsWindowAndRebuildsBothLists()
{
    QVERIFY(!m_display->diveWindow());
    import(1, false, 20, 1, 1);
    TfrmIndividual *individual = m_display->individual();
    QVERIFY(individual);
    QVERIFY(!m_display->synchro());
    QVERIFY(individual->isVisible());
    // The variant fills the one dive window, which the owner keeps in front of it.
    QWidget *window = individual->window();
    QCOMPARE(window, m_display->diveFrame());
    QCOMPARE(window->windowTitle(), u"Dive"_s);
    QCOMPARE(window->parentWidget(), m_owner.get());
    QCOMPARE(window->size(), QSize(298, 153));
    // The variant is a child that fills the frame completely, so its size is the frame's size.
    QCOMPARE(individual->geometry(), window->rect());
    QCOMPARE(individual->banner()->text(), u"Failed dive"_s);
    QVERIFY(!individual->banner()->isHidden());
    QVERIFY(!individual->findChild<QLabel *>(u"lblHeight"_s)->isHidden());
    // Both lists follow a dive whatever the toggles say; the panel does not.
    QCOMPARE(m_rank->grid()->model()->rowCount(), 16);
    // 20 entries were imported, but a page holds 16 rows; the other 4 come with the next page.
    QCOMPARE(m_start->grid()->model()->rowCount(), 16);
    QVERIFY(!m_judges->grid()->isOpen());

    // The next dive reuses the window.
    import(1, false, 20, 1, 0);
    QCOMPARE(m_display->individual(), individual);
    QVERIFY(individual->banner()->isHidden());
}

void tst_OverlayDisplay::otherVariantOpensWhereTheOldOneWas()
{
    SettingsFile &file = *m_fixture->dm().settingsFile();
    import(1, false, 4);
    // A QPointer turns null when its object is destroyed, which is how the test later sees that
    // the old variant is gone.
    QPointer<TfrmIndividual> individual = m_display->individual();
    individual->window()->move(333, 222);

    import(1, true, 4, 1, 4);
    QVERIFY(!individual);
    TfrmSynchro *synchro = m_display->synchro();
    QVERIFY(synchro);
    QCOMPARE(m_display->diveWindow(), synchro);
    // The position is stored when the old variant goes, before the new one is placed from it. Top
    // is the y value 222 and Left the x value 333.
    QCOMPARE(file.readInteger(u"Dive"_s, u"Top"_s, -1), 222);
    QCOMPARE(file.readInteger(u"Dive"_s, u"Left"_s, -1), 333);
    QCOMPARE(synchro->window()->pos(), QPoint(333, 222));
    QVERIFY(synchro->isVisible());
    QCOMPARE(synchro->findChild<QLabel *>(u"lblDivers"_s)->text(), u"Aho + Berg"_s);
    QCOMPARE(synchro->banner()->text(), u"Arm position Max 4\u00BD points"_s);

    // And back again.
    QPointer<TfrmSynchro> old = synchro;
    synchro->window()->move(40, 50);
    import(1, false, 4);
    QVERIFY(!old);
    QVERIFY(m_display->individual());
    QCOMPARE(m_display->individual()->window()->pos(), QPoint(40, 50));
}

void tst_OverlayDisplay::closedDiveWindowReturnsWithTheNextDive()
{
    import(1, true, 2);
    TfrmSynchro *synchro = m_display->synchro();
    // Closing hides the window and does not destroy it, so the pointer stays usable and the same
    // variant can be shown again.
    QVERIFY(synchro->window()->close());
    QVERIFY(synchro->window()->isHidden());
    QVERIFY(!synchro->isVisible());
    // List records leave it as it is.
    m_fixture->dm().setShowRankList(true);
    import(2, false, 2);
    QVERIFY(synchro->window()->isHidden());
    import(1, true, 2);
    QCOMPARE(m_display->synchro(), synchro);
    QVERIFY(synchro->isVisible());
}

void tst_OverlayDisplay::switchingKeepsTheOneNativeWindow()
{
    TDM &dm = m_fixture->dm();
    SettingsFile &file = *dm.settingsFile();
    // Colours are stored with red in the lowest byte: 0x00FFFF is red plus green, and 0xFF0000 is
    // blue.
    dm.setColour(OverlayColour::Back, 0x00FFFF); // yellow
    dm.setColour(OverlayColour::Text, 0xFF0000); // blue
    import(1, false, 4, 1, 1);
    DiveFrame *frame = m_display->diveFrame();
    QVERIFY(frame);
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    // The native id is the measure here: a frame that was destroyed and built again, or had its
    // native window recreated, would be expected to get another one.
    const WId id = frame->winId();
    QVERIFY(id != 0);

    struct Step
    {
        bool synchro;
        int penalty;
        QPoint place; // where the operator leaves the window before the record
    };
    // The window starts out as individual, so each of the three steps changes the variant. Both
    // directions are covered, and synchro is entered once with a penalty and once without.
    const Step steps[] = {{true, 4, {333, 222}}, {false, 0, {40, 50}}, {true, 0, {120, 130}}};
    for (const Step &step : steps) {
        const QString where = step.synchro ? u"to synchro"_s : u"to individual"_s;
        frame->move(step.place);
        // Resized by hand: the new variant comes in its own size, as a new window would.
        frame->resize(400, 300);
        QPointer<DiveWindow> old = m_display->diveWindow();
        import(1, step.synchro, 4, 1, step.penalty);

        QVERIFY2(!old, qPrintable(where));
        QCOMPARE(m_display->diveFrame(), frame);
        QCOMPARE(frame->winId(), id);
        QVERIFY(frame->isVisible());
        QCOMPARE(frame->windowTitle(), u"Dive"_s);
        // The position is written on every change of variant, not just when the display ends.
        QCOMPARE(file.readInteger(u"Dive"_s, u"Top"_s, -1), step.place.y());
        QCOMPARE(file.readInteger(u"Dive"_s, u"Left"_s, -1), step.place.x());
        QCOMPARE(frame->pos(), step.place);
        QCOMPARE(frame->size(), QSize(298, 153));

        DiveWindow *dive = m_display->diveWindow();
        QVERIFY(dive);
        QCOMPARE(dive->window(), frame);
        QCOMPARE(frame->content(), dive);
        QCOMPARE(dive->objectName(), step.synchro ? u"frmSynchro"_s : u"frmIndividual"_s);
        QCOMPARE(dive->geometry(), frame->rect());
        QVERIFY(dive->isVisible());
        // Nothing of the other variant is left in the window.
        QCOMPARE(frame->findChildren<DiveWindow *>().size(), 1);
        // lblDivers belongs to synchro and DiverAName to individual, so a leftover or doubled
        // child of either variant changes these counts.
        QCOMPARE(frame->findChildren<QLabel *>(u"lblDivers"_s).size(), step.synchro ? 1 : 0);
        QCOMPARE(frame->findChildren<QLabel *>(u"DiverAName"_s).size(), step.synchro ? 0 : 1);
        QCOMPARE(frame->findChildren<QLabel *>(u"lblPenalty"_s).size(), 1);
        QCOMPARE(dive->findChild<QLabel *>(u"lblStart"_s)->text(), step.synchro ? u"Team:"_s : u"Diver:"_s);
        if (step.synchro)
            QCOMPARE(dive->findChild<QLabel *>(u"lblDivers"_s)->text(), u"Aho + Berg"_s);
        QCOMPARE(dive->banner()->isHidden(), step.penalty == 0);

        // What goes on air: the window in the operator's colours.
        const QImage image = frame->grab().toImage();
        // The image has the size of the window as long as the screen uses a device pixel ratio of
        // 1.
        QCOMPARE(image.size(), QSize(298, 153));
        QCOMPARE(image.pixelColor(1, 1), QColor(0xFF, 0xFF, 0));
        // The label's geometry serves as image coordinates, which works because the variant fills
        // the frame from its top left corner. One pixel in pure text colour is enough, since
        // smoothed glyph edges carry mixed colours.
        const QRect start = dive->findChild<QLabel *>(u"lblStart"_s)->geometry();
        bool text = false;
        for (int y = start.top(); y <= start.bottom() && !text; ++y)
            for (int x = start.left(); x <= start.right() && !text; ++x)
                text = image.pixelColor(x, y) == QColor(0, 0, 0xFF);
        QVERIFY2(text, qPrintable(where));
    }

    // Closed by the operator, the window keeps its id and returns with the next dive.
    QVERIFY(frame->close());
    QVERIFY(frame->isHidden());
    import(1, false, 4);
    // The closed window held synchro, so this record changes the variant as well as showing the
    // frame again, and the id has to survive both.
    QCOMPARE(m_display->diveFrame(), frame);
    QCOMPARE(frame->winId(), id);
    QVERIFY(m_display->individual()->isVisible());
}

void tst_OverlayDisplay::newEventTitleEmptiesEveryList()
{
    TDM &dm = m_fixture->dm();
    dm.setShowJudgePanel(true);
    // The panel's record is the first of the event: it sees the new title.
    import(7, false, 5, 1, 0, u"Event A"_s);
    import(1, false, 5, 1, 0, u"Event A"_s);
    QVERIFY(m_rank->grid()->isOpen());
    QVERIFY(m_start->grid()->isOpen());
    QVERIFY(m_judges->grid()->isOpen());
    QCOMPARE(m_judges->grid()->model()->rowCount(), 5);

    // Not followed, yet a new event empties all three lists.
    dm.setShowRankList(false);
    import(2, false, 5, 1, 0, u"Event B"_s);
    // Event B brings 5 entries, so the empty lists come from the new title and not from missing
    // rows.
    for (ListWindow *list : {static_cast<ListWindow *>(m_rank.get()), static_cast<ListWindow *>(m_start.get()),
                             static_cast<ListWindow *>(m_judges.get())}) {
        QVERIFY(!list->grid()->isOpen());
        QCOMPARE(list->grid()->model()->rowCount(), 0);
    }
}

void tst_OverlayDisplay::pageDownButtonFollowsThePage()
{
    TDM &dm = m_fixture->dm();
    dm.setShowJudgePanel(true);
    // As the program hands it the main window's operation: the window may go first.
    auto button = std::make_unique<QPushButton>();
    button->setEnabled(false);
    m_display->setNextPageSink([target = QPointer<QPushButton>(button.get())](bool enabled) {
        if (target)
            target->setEnabled(enabled);
    });

    import(1, false, 20);
    QVERIFY(button->isEnabled());
    dm.dispatch().NextPageOfList();
    QVERIFY(!button->isEnabled());
    QCOMPARE(m_start->grid()->model()->rowCount(), 4);
    dm.dispatch().TopOfList();
    QVERIFY(button->isEnabled());
    import(7, false, 20);
    QVERIFY(!button->isEnabled());

    // The button may go before the display does.
    button.reset();
    import(1, false, 20);
}

void tst_OverlayDisplay::coloursReachEveryOverlay()
{
    TDM &dm = m_fixture->dm();
    // No dive window yet: nothing to recolour there; the next one uses the new colours.
    dm.setColour(OverlayColour::Back, 0x112233);
    dm.setColour(OverlayColour::Text, 0x445566);
    m_display->DoColours();
    const QColor back = fromWindowsColour(0x112233);
    const QColor text = fromWindowsColour(0x445566);
    for (QWidget *list : {static_cast<QWidget *>(m_rank.get()), static_cast<QWidget *>(m_start.get()),
                          static_cast<QWidget *>(m_judges.get())}) {
        QCOMPARE(list->palette().color(QPalette::Window), back);
        QCOMPARE(list->palette().color(QPalette::WindowText), text);
    }
    import(1, false, 3);
    // Built after DoColours() ran, so the new window has to take the stored colours by itself.
    QCOMPARE(m_display->individual()->palette().color(QPalette::Window), back);

    dm.setColour(OverlayColour::Back, 0x00FF00);
    dm.setColour(OverlayColour::Penalty, 0x0000FF);
    // setColour() is followed by DoColours() so that windows already open take the change, the
    // dive window and its penalty banner included.
    m_display->DoColours();
    QCOMPARE(m_display->individual()->palette().color(QPalette::Window), QColor(0, 0xFF, 0));
    QCOMPARE(m_display->individual()->banner()->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));
    QCOMPARE(m_judges->palette().color(QPalette::Window), QColor(0, 0xFF, 0));
    const QImage cells = m_start->grid()->grab().toImage();
    // Looks at the painted cells as well, because a right palette on the list window does not
    // prove that its grid draws with it.
    QCOMPARE(cells.pixelColor(1, 0), QColor(0, 0xFF, 0));
}

void tst_OverlayDisplay::endingTheDisplayWritesTheDivePosition()
{
    import(1, false, 1);
    QPointer<TfrmIndividual> individual = m_display->individual();
    individual->window()->move(77, 88);
    // Same order as in cleanup(): unregister, then destroy. cleanup() repeats both afterwards, and
    // resetting an empty pointer does nothing.
    m_fixture->dm().dispatch().setDisplay(nullptr);
    m_display.reset();
    QVERIFY(!individual);
    SettingsFile &file = *m_fixture->dm().settingsFile();
    // Destroying the display is enough to store the position: y 88 as Top and x 77 as Left. No
    // further record is needed.
    QCOMPARE(file.readInteger(u"Dive"_s, u"Top"_s, -1), 88);
    QCOMPARE(file.readInteger(u"Dive"_s, u"Left"_s, -1), 77);
}

QTEST_MAIN(tst_OverlayDisplay)
#include "tst_overlaydisplay.moc"
