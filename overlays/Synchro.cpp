#include "overlays/Synchro.h"

#include "core/OverlayTexts.h"
#include "core/ScoreStore.h"
#include "overlays/OverlayContext.h"

#include <QLabel>

TfrmSynchro::TfrmSynchro(OverlayContext &dm, QWidget *owner) : DiveWindow(dm, owner, QStringLiteral("dive-synchro"))
{
    buildControls();
    FormCreate();
}

TfrmSynchro::TfrmSynchro(OverlayContext &dm, DiveFrame &frame) : DiveWindow(dm, frame, QStringLiteral("dive-synchro"))
{
    buildControls();
    FormCreate();
}

void TfrmSynchro::buildControls()
{
    setObjectName(QStringLiteral("frmSynchro"));
    addControls();
    m_divers = label(QStringLiteral("lblDivers"));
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
