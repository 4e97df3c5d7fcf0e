#include "overlays/Start.h"

#include "core/DiveDM.h"
#include "core/ListQueries.h"
#include "overlays/ListGrid.h"

TfrmStart::TfrmStart(TDM &dm, QWidget *owner)
    : ListWindow(dm, owner, designOf(QStringLiteral("start"), Section))
{
    setObjectName(QStringLiteral("frmStart"));
}

void TfrmStart::FormShow()
{
    ListWindow::FormShow();
    if (m_dm.store().hasScoreB())
        m_dm.dispatch().TopOfList();
}

void TfrmStart::DoUpdate()
{
    const auto rows = m_dm.dispatch().listRange();
    showRowsOf(ListQueries::startList(rows));
}
