#include "overlays/Judges.h"

#include "core/ListQueries.h"
#include "core/ScoreStore.h"
#include "overlays/ListGrid.h"
#include "overlays/OverlayContext.h"

using Content = GridColumn::Content;

TfrmJudges::TfrmJudges(OverlayContext &dm, QWidget *owner)
    : ListWindow(dm, owner, Design{QStringLiteral("Judges"), QSize(354, 430), QSize(370, 469), Section, QStringLiteral("TfrmJudges")},
                 Layout{"lblJudgePanel", QStringLiteral("Judging Panel"), QRect(8, 8, 338, 24),
                        QRect(8, 38, 338, 24), "DBGridJudges", QRect(8, 68, 361, 360),
                        {{Content::Value, 64, Qt::AlignRight},
                         {Content::Spacer, 10, Qt::AlignLeft},
                         {Content::Value, 259, Qt::AlignLeft}}})
{
    setObjectName(QStringLiteral("frmJudges"));
}

void TfrmJudges::FormShow()
{
    ListWindow::FormShow();
    grid()->setColumnWidth(0, 64);
}

void TfrmJudges::DoUpdate()
{
    grid()->closeQuery();
    grid()->showRows(ListQueries::judgePanel().run(m_dm.store().database()));
}
