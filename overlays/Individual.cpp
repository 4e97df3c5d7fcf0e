#include "overlays/Individual.h"

#include "core/OverlayTexts.h"
#include "core/ScoreStore.h"
#include "overlays/OverlayContext.h"

#include <QLabel>

TfrmIndividual::TfrmIndividual(OverlayContext &dm, QWidget *owner) : DiveWindow(dm, owner, QStringLiteral("dive-individual"))
{
    buildControls();
    FormCreate();
}

TfrmIndividual::TfrmIndividual(OverlayContext &dm, DiveFrame &frame) : DiveWindow(dm, frame, QStringLiteral("dive-individual"))
{
    buildControls();
    FormCreate();
}

void TfrmIndividual::buildControls()
{
    setObjectName(QStringLiteral("frmIndividual"));
    addControls();
    m_height = label(QStringLiteral("lblHeight"));
    // Nothing to show for a board until a record says there is one.
    m_height->hide();
    // The height and its unit read as one, "3 m", whatever the reading
    // order: right to left, each would take the other side of its box.
    for (QLabel *part : {label(QStringLiteral("BHeight")), m_height})
        part->setAlignment(part->alignment() | Qt::AlignAbsolute);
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
    // This label does not follow the store by itself as a bound label does, so each call decides
    // its visibility anew.
    m_height->setVisible(OverlayTexts::showsBoardUnit(m_dm.store()));
    refreshBanner();
}
