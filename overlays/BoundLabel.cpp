/*
 * Shows one ScoreB field as text: the constructor fills it in once, and each scoreBSaved signal
 * reads it again from the store.
 */
#include "overlays/BoundLabel.h"

#include "core/OverlayTexts.h"
#include "core/ScoreStore.h"

BoundLabel::BoundLabel(const ScoreStore &store, ScoreBField field, QWidget *parent)
    : DesignLabel(parent), m_store(store), m_field(field)
{
    connect(&store, &ScoreStore::scoreBSaved, this, &BoundLabel::refresh);
    refresh();
}

void BoundLabel::refresh()
{
    setText(OverlayTexts::scoreBText(m_store, m_field));
}
