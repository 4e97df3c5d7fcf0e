#include "overlays/Start.h"

#include "core/ListQueries.h"
#include "core/ScoreStore.h"
#include "overlays/ListGrid.h"
#include "overlays/OverlayContext.h"

TfrmStart::TfrmStart(OverlayContext &dm, QWidget *owner)
    : ListWindow(dm, owner, designOf(QStringLiteral("start"), Section))
{
    setObjectName(QStringLiteral("frmStart"));
}

void TfrmStart::FormShow()
{
    ListWindow::FormShow();
    // Shown again, by a record or the operator, it stays on the page the
    // other list and the pages show.
    if (m_dm.store().hasScoreB() && !shownAgain())
        m_dm.TopOfList();
}

void TfrmStart::DoUpdate()
{
    const auto rows = m_dm.listRange();
    showRowsOf(ListQueries::startList(rows));
}
