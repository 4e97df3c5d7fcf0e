#pragma once

#include "core/ScoreStore.h"

#include <QList>

class TDM;

// A made-up competition: every name, club and code in it is fictitious.
namespace SampleCompetition {

struct Entry
{
    QVariant place;
    QVariant score;
    int startOrder;
    QString name;
    QString code;
};

// 20 divers of one event, in start order, with their running scores.
QList<Entry> divers();
// The judging panel of that event.
QList<Entry> panel();
// 8 pairs of a synchronised event, in start order, some names too long for
// the lists' Name column at full size.
QList<Entry> pairs();

// The individual dive carries a penalty, whose banner covers the dive row;
// `penalty` 0 shows the row (number, position, board and its unit, tariff).
ScoreBValues individualDive(int penalty = 3);
ScoreBValues synchroDive();
// A list record of `mode` (2 rank list, 6 start list, 7 judge panel).
ScoreBValues listRecord(int mode);

// Writes the record and entries as an import would, then runs the display step.
void import(TDM &dm, const ScoreBValues &record, const QList<Entry> &entries, int round);

} // namespace SampleCompetition
