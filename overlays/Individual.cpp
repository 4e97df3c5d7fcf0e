#include "overlays/Individual.h"

#include "core/OverlayTexts.h"
#include "core/ScoreStore.h"
#include "overlays/OverlayContext.h"

#include <QLabel>

namespace {
constexpr Qt::Alignment Left = Qt::AlignLeft;
constexpr Qt::Alignment Right = Qt::AlignRight;
} // namespace

TfrmIndividual::TfrmIndividual(OverlayContext &dm, QWidget *owner) : DiveWindow(dm, owner, QStringLiteral("TfrmIndividual"))
{
    buildControls();
    FormCreate();
}

TfrmIndividual::TfrmIndividual(OverlayContext &dm, DiveFrame &frame) : DiveWindow(dm, frame, QStringLiteral("TfrmIndividual"))
{
    buildControls();
    FormCreate();
}

void TfrmIndividual::buildControls()
{
    setObjectName(QStringLiteral("frmIndividual"));

    addHeaderRow(QStringLiteral("Diver:"), {36, 3, 43, 19});

    addBound("DiverAName", ScoreBField::DiverA, {8, 27, 278, 19}, Left);
    addBound("DiverATeam", ScoreBField::TeamA, {8, 52, 278, 19}, Left);

    addBound("DiveNo", ScoreBField::DiveNo, {59, 78, 40, 19}, Right);
    addBound("FlightPos", ScoreBField::Position, {105, 78, 13, 19}, Left);
    addBound("BHeight", ScoreBField::Board, {126, 78, 25, 19}, Right);
    m_height = addText("lblHeight", QStringLiteral("m"), {152, 78, 14, 19}, Left);
    addBound("DD", ScoreBField::Tariff, {178, 78, 30, 19}, Right);

    addJudges(1, {8, 46, 85, 125, 164, 203, 243}, 106);

    addCaption("lblScore", QStringLiteral("Score:"), {23, 131, 45, 19}, Right);
    addBound("DBText1", ScoreBField::Points, {74, 131, 62, 19}, Right);
    addCaption("lblTotal", QStringLiteral("Total:"), {168, 131, 42, 19}, Right);
    addBound("DBText2", ScoreBField::CumPoints, {216, 131, 62, 19}, Right);

    addBanner({8, 78, 282, 22});
    // Nothing to show for a board until a record says there is one.
    m_height->hide();
}

void TfrmIndividual::FormCreate()
{
    sizeAndPlace();
    banner()->raise();
    DoColours();
    linkTranslations();
}

void TfrmIndividual::DoVisibility()
{
    m_height->setVisible(OverlayTexts::showsBoardUnit(m_dm.store()));
    refreshBanner();
}
