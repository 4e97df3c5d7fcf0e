#pragma once

#include "core/ScoreTables.h"

#include <QLabel>

class ScoreStore;

// A label showing one column of the current ScoreB record, refreshed by
// itself every time the store saves the record.
class BoundLabel : public QLabel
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
