/*
 * Decides after each imported record which overlay is refreshed and which rows the lists show.
 * displayStep() first brings the page state up to date with the round and title, then runs the
 * step for the record's mode; the operator's paging moves the same page state and rebuilds the
 * lists from it. Update state, toggles and store are held by reference and must outlive this
 * object. The display may be null: page state is still kept, but nothing is drawn.
 */
#include "update/DisplayDispatch.h"

#include "core/OperatorSettings.h"
#include "core/ScoreStore.h"
#include "update/ScoreDisplay.h"

DisplayDispatch::DisplayDispatch(const UpdateState &update, const OperatorSettings &toggles, const ScoreStore &store)
    : m_update(update), m_toggles(toggles), m_store(store)
{
}

void DisplayDispatch::displayStep(qint32 round)
{
    // Must come before the mode's step, since the last-page rule reads LastRound and its page
    // would be undone by a later reset. Paging leaves LastRound at 0, so the next record with a
    // nonzero round also resets the page.
    if (round != m_page.LastRound) {
        m_page.LastRound = round;
        m_page.reset();
    }

    const QString title = m_store.scoreBValue(ScoreBField::EventTitle).toString();
    // Only a record of a mode above the dive's records a new title, so the
    // next list record after a dive still sees the change.
    const bool listRecord = static_cast<qint32>(m_update.CurrentMode) > static_cast<qint32>(RecordMode::Dive);
    if (title != m_page.LastEventTitle && listRecord) {
        m_page.LastEventTitle = title;
        // The title is noted even without a display, so one attached later is not told of this
        // change.
        if (m_display)
            m_display->closeListQueries();
    }

    switch (m_update.CurrentMode) {
    case RecordMode::Dive: DoVisibility1(); break;
    case RecordMode::RankList: DoVisibility2(); break;
    case RecordMode::StartList: DoVisibility6(); break;
    case RecordMode::JudgePanel: DoVisibility7(); break;
    default: break;
    }
}

// A dive refreshes both lists here without asking the operator's toggles.
void DisplayDispatch::DoVisibility1()
{
    if (!m_display)
        return;
    const bool synchro = m_update.SynchFlag;
    m_display->showDiveWindow(synchro);
    if (synchro)
        m_display->updateSynchroPair();
    m_display->refreshDiveVisibility(synchro);
    m_display->refreshRankList();
    m_display->refreshStartList();
    applyPageDownRule();
}

void DisplayDispatch::DoVisibility2()
{
    if (!m_toggles.ShowRankList || !m_display)
        return;
    applyLastPageRule(RecordMode::RankList);
    m_display->refreshRankList();
    // Runs after the last-page rule because that may have moved PageLast, which decides whether
    // there is a next page.
    applyPageDownRule();
}

void DisplayDispatch::DoVisibility6()
{
    if (!m_toggles.ShowStartList || !m_display)
        return;
    applyLastPageRule(RecordMode::StartList);
    m_display->refreshStartList();
    applyPageDownRule();
}

void DisplayDispatch::DoVisibility7()
{
    if (!m_toggles.ShowJudgePanel || !m_display)
        return;
    m_display->refreshJudgePanel();
    // The panel is not paged.
    m_display->setNextPageEnabled(false);
}

void DisplayDispatch::TopOfList()
{
    m_page.reset();
    m_page.LastRound = 0;
    refreshListsAfterPaging();
}

// The range moves by a full page and is not clamped to the entry count; the button's state, set
// from PageLast, is what marks the end.
void DisplayDispatch::NextPageOfList()
{
    m_page.PageFirst += PageState::PageSize;
    m_page.PageLast += PageState::PageSize;
    m_page.LastRound = 0;
    refreshListsAfterPaging();
}

void DisplayDispatch::refreshListsAfterPaging()
{
    // Paging has set LastRound to 0, so the last-page rule has nothing to do here.
    const RecordMode mode = m_update.CurrentMode;
    if (m_display) {
        if (mode == RecordMode::Dive || (mode == RecordMode::StartList && m_toggles.ShowStartList))
            m_display->refreshStartList();
        if (mode == RecordMode::Dive || (mode == RecordMode::RankList && m_toggles.ShowRankList))
            m_display->refreshRankList();
    }
    applyPageDownRule();
}

void DisplayDispatch::applyPageDownRule()
{
    // With PageLast at 20, 21 entries enable the button and 20 disable it.
    if (m_display)
        m_display->setNextPageEnabled(m_update.EntryCount > m_page.PageLast);
}

void DisplayDispatch::applyLastPageRule(RecordMode list)
{
    if (m_update.CurrentMode != list || m_page.LastRound != PageState::LastPageRound)
        return;
    const qint32 rowCount = m_store.tempResultCount();
    m_page.PageLast = rowCount;
    // The last page is a full one that may overlap the page before. If a page held 8 rows, 20 rows
    // would give 20 - 7 = 13, so 13 to 20. A shorter list keeps its PageFirst.
    if (rowCount > PageState::PageSize)
        m_page.PageFirst = rowCount - (PageState::PageSize - 1);
}
