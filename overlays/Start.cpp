#include "overlays/Start.h"

#include "core/ListQueries.h"
#include "core/ScoreStore.h"
#include "overlays/ListGrid.h"
#include "overlays/OverlayContext.h"

using Content = GridColumn::Content;

TfrmStart::TfrmStart(OverlayContext &dm, QWidget *owner)
    : ListWindow(dm, owner, Design{QStringLiteral("Start List"), QSize(354, 430), QSize(370, 469), Section, QStringLiteral("TfrmStart")},
                 Layout{"lblStartList", QStringLiteral("Start List"), QRect(8, 8, 338, 24), QRect(8, 40, 338, 24),
                        "DBGridStart", QRect(8, 62, 361, 360),
                        {{Content::Value, 32, Qt::AlignHCenter},
                         {Content::Value, 209, Qt::AlignLeft},
                         {Content::Value, 92, Qt::AlignLeft}}})
{
    setObjectName(QStringLiteral("frmStart"));
}

void TfrmStart::FormShow()
{
    ListWindow::FormShow();
    if (m_dm.store().hasScoreB())
        m_dm.TopOfList();
}

void TfrmStart::DoUpdate()
{
    grid()->closeQuery();
    const ScoreStore &store = m_dm.store();
    const auto rows = m_dm.listRange();
    grid()->showRows(ListQueries::startList(rows).run(store.database()));
}
