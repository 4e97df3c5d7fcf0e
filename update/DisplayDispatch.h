#pragma once

#include "update/PageState.h"
#include "update/UpdateState.h"

class ScoreDisplay;
class ScoreStore;
struct OperatorSettings;

// Which overlay follows each imported record, and the paging of the lists.
class DisplayDispatch
{
public:
    // `update` is what the import left; `toggles` the operator's list switches.
    DisplayDispatch(const UpdateState &update, const OperatorSettings &toggles, const ScoreStore &store);

    // PageFirst, PageLast, LastRound and LastEventTitle.
    const PageState &page() const { return m_page; }
    // Puts the lists on a page without a record or a click, for a caller that restores one.
    void setPage(const PageState &page) { m_page = page; }

    void setDisplay(ScoreDisplay *display) { m_display = display; }
    ScoreDisplay *display() const { return m_display; }

    // The last step of an import: `round` is that of the record's last entry, 0 without entries.
    void displayStep(qint32 round);

    void DoVisibility1();
    void DoVisibility2();
    void DoVisibility6();
    void DoVisibility7();

    // The main window's First Page and Page Down.
    void TopOfList();
    void NextPageOfList();

    // The rows the start and rank lists show now, PageFirst to PageLast; they
    // read it as they rebuild.
    struct Range
    {
        qint32 first;
        qint32 last;
    };
    Range listRange() const { return {m_page.PageFirst, m_page.PageLast}; }

    // A record of round 103 for `list` (the rank or the start list) takes the
    // page to that list's last rows. Applied before the list is rebuilt, so
    // every display of the list reads the same page.
    void applyLastPageRule(RecordMode list);
    void applyPageDownRule();

private:
    void refreshListsAfterPaging();

    PageState m_page;
    const UpdateState &m_update;
    const OperatorSettings &m_toggles;
    const ScoreStore &m_store;
    ScoreDisplay *m_display = nullptr;
};
