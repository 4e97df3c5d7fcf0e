#include "overlays/Result.h"

#include "core/ListQueries.h"
#include "core/OverlayTexts.h"
#include "core/ScoreStore.h"
#include "overlays/ListGrid.h"
#include "overlays/OverlayContext.h"

#include <QLabel>

using Content = GridColumn::Content;

TfrmResult::TfrmResult(OverlayContext &dm, QWidget *owner)
    : ListWindow(dm, owner, Design{QStringLiteral("Result"), QSize(419, 430), QSize(435, 469), Section, QStringLiteral("TfrmResult")},
                 Layout{"lblRankList", QStringLiteral("Ranking"), QRect(8, 8, 403, 24), QRect(8, 40, 403, 24),
                        "DBGridRank", QRect(8, 62, 433, 360),
                        {{Content::Place, 32, Qt::AlignHCenter},
                         {Content::Value, 60, Qt::AlignLeft},
                         {Content::Spacer, 12, Qt::AlignLeft},
                         {Content::Value, 209, Qt::AlignLeft},
                         {Content::Value, 92, Qt::AlignLeft}}})
{
    setObjectName(QStringLiteral("frmResult"));
}

void TfrmResult::FormShow()
{
    ListWindow::FormShow();
    if (m_dm.store().hasScoreB())
        m_dm.TopOfList();
}

void TfrmResult::DoUpdate()
{
    grid()->closeQuery();
    const ScoreStore &store = m_dm.store();
    const bool byName = store.scoreBValue(ScoreBField::DoNotRank).toBool();
    // Fixed texts: the design title alone is translated.
    title()->setText(OverlayTexts::rankListTitle(byName));
    const auto rows = m_dm.listRange();
    grid()->showRows(ListQueries::rankList(byName, rows, m_dm.LocalDecimalSeparator()).run(store.database()));
}
