#include "overlays/Result.h"

#include "core/ListQueries.h"
#include "core/OverlayTexts.h"
#include "core/ScoreStore.h"
#include "overlays/ListGrid.h"
#include "overlays/OverlayContext.h"

#include <QLabel>

TfrmResult::TfrmResult(OverlayContext &dm, QWidget *owner)
    : ListWindow(dm, owner, designOf(QStringLiteral("rank"), Section))
{
    setObjectName(QStringLiteral("frmResult"));
}

void TfrmResult::FormShow()
{
    ListWindow::FormShow();
    // Shown again, by a record or the operator, it stays on the page the
    // other list and the pages show.
    if (m_dm.store().hasScoreB() && !shownAgain())
        m_dm.TopOfList();
}

void TfrmResult::DoUpdate()
{
    const ScoreStore &store = m_dm.store();
    const bool byName = store.scoreBValue(ScoreBField::DoNotRank).toBool();
    // Fixed texts: the design title alone is translated.
    title()->setText(OverlayTexts::rankListTitle(byName));
    const auto rows = m_dm.listRange();
    showRowsOf(ListQueries::rankList(byName, rows, m_dm.LocalDecimalSeparator()));
}
