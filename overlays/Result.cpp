#include "overlays/Result.h"

#include "core/DiveDM.h"
#include "core/ListQueries.h"
#include "core/OverlayTexts.h"
#include "overlays/ListGrid.h"

#include <QLabel>

TfrmResult::TfrmResult(TDM &dm, QWidget *owner)
    : ListWindow(dm, owner, designOf(QStringLiteral("rank"), Section))
{
    setObjectName(QStringLiteral("frmResult"));
}

void TfrmResult::FormShow()
{
    ListWindow::FormShow();
    if (m_dm.store().hasScoreB())
        m_dm.dispatch().TopOfList();
}

void TfrmResult::DoUpdate()
{
    ScoreStore &store = m_dm.store();
    const bool byName = store.scoreBValue(ScoreBField::DoNotRank).toBool();
    // Fixed texts: the design title alone is translated.
    title()->setText(OverlayTexts::rankListTitle(byName));
    const auto rows = m_dm.dispatch().listRange();
    showRowsOf(ListQueries::rankList(byName, rows, m_dm.LocalDecimalSeparator));
}
