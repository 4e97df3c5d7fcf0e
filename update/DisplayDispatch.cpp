#include "update/DisplayDispatch.h"

#include "core/OperatorSettings.h"
#include "core/ScoreStore.h"
#include "update/ScoreDisplay.h"

DisplayDispatch::DisplayDispatch(PageState &page, const UpdateState &update, const OperatorSettings &toggles,
                                 const ScoreStore &store)
    : m_page(page), m_update(update), m_toggles(toggles), m_store(store)
{
}

void DisplayDispatch::displayStep(qint32 round)
{
    if (round != m_page.LastRound) {
        m_page.LastRound = round;
        m_page.reset();
    }

    const QString title = m_store.scoreBValue(ScoreBField::EventTitle).toString();
    // A dive record does not record a new title, so the next list record still sees the change.
    if (title != m_page.LastEventTitle && m_update.CurrentMode > 1) {
        m_page.LastEventTitle = title;
        if (m_display)
            m_display->closeListQueries();
    }

    switch (m_update.CurrentMode) {
    case 1: DoVisibility1(); break;
    case 2: DoVisibility2(); break;
    case 6: DoVisibility6(); break;
    case 7: DoVisibility7(); break;
    default: break;
    }
}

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
    m_display->refreshRankList();
    applyPageDownRule();
}

void DisplayDispatch::DoVisibility6()
{
    if (!m_toggles.ShowStartList || !m_display)
        return;
    m_display->refreshStartList();
    applyPageDownRule();
}

void DisplayDispatch::DoVisibility7()
{
    if (!m_toggles.ShowJudgePanel || !m_display)
        return;
    m_display->refreshJudgePanel();
    m_display->setNextPageEnabled(false);
}

void DisplayDispatch::TopOfList()
{
    m_page.reset();
    m_page.LastRound = 0;
    refreshListsAfterPaging();
}

void DisplayDispatch::NextPageOfList()
{
    m_page.PageFirst += PageState::PageSize;
    m_page.PageLast += PageState::PageSize;
    m_page.LastRound = 0;
    refreshListsAfterPaging();
}

void DisplayDispatch::refreshListsAfterPaging()
{
    const qint32 mode = m_update.CurrentMode;
    if (m_display) {
        if (mode == 1 || (mode == 6 && m_toggles.ShowStartList))
            m_display->refreshStartList();
        if (mode == 1 || (mode == 2 && m_toggles.ShowRankList))
            m_display->refreshRankList();
    }
    applyPageDownRule();
}

void DisplayDispatch::applyPageDownRule()
{
    if (m_display)
        m_display->setNextPageEnabled(m_update.EntryCount > m_page.PageLast);
}

DisplayDispatch::Range DisplayDispatch::rangeFor(qint32 listMode, qint32 rowCount)
{
    if (m_update.CurrentMode == listMode && m_page.LastRound == PageState::LastPageRound) {
        m_page.PageLast = rowCount;
        if (rowCount > PageState::PageSize)
            m_page.PageFirst = rowCount - (PageState::PageSize - 1);
    }
    return {m_page.PageFirst, m_page.PageLast};
}
