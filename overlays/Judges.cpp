/*
 * Fills a list window with the rows of the judgePanel() query.
 */
#include "overlays/Judges.h"

#include "core/ListQueries.h"
#include "core/ScoreStore.h"
#include "overlays/ListGrid.h"
#include "overlays/OverlayContext.h"

TfrmJudges::TfrmJudges(OverlayContext &dm, QWidget *owner)
    : ListWindow(dm, owner, designOf(QStringLiteral("judges"), Section))
{
    setObjectName(QStringLiteral("frmJudges"));
}

void TfrmJudges::FormShow()
{
    ListWindow::FormShow();
    // Set after the base's FormShow(), so that the layout's width for column 0 is applied last.
    grid()->setColumnWidth(0, layout().control(QStringLiteral("DBGridJudges")).columns.at(0).width);
}

void TfrmJudges::DoUpdate()
{
    showRowsOf(ListQueries::judgePanel());
}
