#include "overlays/Synchro.h"

#include "core/OverlayTexts.h"
#include "core/ScoreStore.h"
#include "overlays/OverlayContext.h"

#include <QLabel>

namespace {
constexpr Qt::Alignment Left = Qt::AlignLeft;
constexpr Qt::Alignment Right = Qt::AlignRight;
} // namespace

TfrmSynchro::TfrmSynchro(OverlayContext &dm, QWidget *owner) : DiveWindow(dm, owner, QStringLiteral("TfrmSynchro"))
{
    buildControls();
    FormCreate();
}

TfrmSynchro::TfrmSynchro(OverlayContext &dm, DiveFrame &frame) : DiveWindow(dm, frame, QStringLiteral("TfrmSynchro"))
{
    buildControls();
    FormCreate();
}

void TfrmSynchro::buildControls()
{
    setObjectName(QStringLiteral("frmSynchro"));

    addHeaderRow(QStringLiteral("Team:"), {33, 3, 46, 19});

    m_divers = addText("lblDivers", QString(), {8, 28, 219, 19}, Left);
    addBound("TeamA", ScoreBField::TeamCodeA, {233, 28, 57, 19}, Left);

    addBound("DiveNo", ScoreBField::DiveNo, {51, 53, 54, 19}, Right);
    addBound("FlightPos", ScoreBField::Position, {111, 53, 29, 19}, Left);
    addBound("DD", ScoreBField::Tariff, {154, 53, 45, 19}, Left);

    addCaption("lblExec", QStringLiteral("E:"), {8, 78, 15, 19}, Left);
    addJudges(1, {32, 73, 115, 157, 199, 241}, 78);
    addCaption("lblSynch", QStringLiteral("S:"), {8, 103, 15, 19}, Left);
    addJudges(7, {33, 74, 116, 157, 199}, 103);

    addCaption("lblScore", QStringLiteral("Score:"), {34, 128, 45, 19}, Right);
    addBound("DBText1", ScoreBField::Points, {85, 128, 47, 19}, Right);
    addCaption("lblTotal", QStringLiteral("Total:"), {184, 128, 42, 19}, Right);
    addBound("DBText2", ScoreBField::CumPoints, {232, 128, 58, 19}, Right);

    addBanner({8, 53, 282, 24});
}

void TfrmSynchro::FormCreate()
{
    sizeAndPlace();
    m_divers->setText(QString());
    DoColours();
    linkTranslations();
}

void TfrmSynchro::DoUpdate()
{
    const ScoreStore &store = m_dm.store();
    m_divers->setText(OverlayTexts::pairLabel(store.scoreBValue(ScoreBField::SurnameA),
                                              store.scoreBValue(ScoreBField::SurnameB)));
}

void TfrmSynchro::DoVisibility()
{
    refreshBanner();
}
