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

ScoreBValues individualDive();
ScoreBValues synchroDive();
// A list record of `mode` (2 rank list, 6 start list, 7 judge panel).
ScoreBValues listRecord(int mode);

// Writes the record and entries as an import would, then runs the display step.
void import(TDM &dm, const ScoreBValues &record, const QList<Entry> &entries, int round);

} // namespace SampleCompetition
