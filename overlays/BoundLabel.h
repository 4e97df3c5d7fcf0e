#pragma once

#include "core/ScoreTables.h"
#include "overlays/DesignLabel.h"

class ScoreStore;

// A label showing one column of the current ScoreB record, refreshed by
// itself every time the store saves the record.
class BoundLabel : public DesignLabel
{
    Q_OBJECT
public:
    BoundLabel(const ScoreStore &store, ScoreBField field, QWidget *parent);

    ScoreBField field() const { return m_field; }
    void refresh();

private:
    const ScoreStore &m_store;
    ScoreBField m_field;
};
