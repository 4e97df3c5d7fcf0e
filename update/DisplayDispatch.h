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
    DisplayDispatch(PageState &page, const UpdateState &update, const OperatorSettings &toggles,
                    const ScoreStore &store);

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

    // The rows a list shows now, after the last-page rule; the start and rank
    // lists call these as they rebuild. `rowCount` is TempResult's.
    struct Range
    {
        qint32 first;
        qint32 last;
    };
    Range startListRange(qint32 rowCount) { return rangeFor(6, rowCount); }
    Range rankListRange(qint32 rowCount) { return rangeFor(2, rowCount); }

    void applyPageDownRule();

private:
    Range rangeFor(qint32 listMode, qint32 rowCount);
    void refreshListsAfterPaging();

    PageState &m_page;
    const UpdateState &m_update;
    const OperatorSettings &m_toggles;
    const ScoreStore &m_store;
    ScoreDisplay *m_display = nullptr;
};
