#pragma once

#include "core/ScoreTables.h"

#include <QString>
#include <QVariant>

class ScoreStore;

// The texts the overlay windows show, worked out from the store's values.
namespace OverlayTexts {

// A column's display text: integers in plain decimal, texts as stored,
// NULL as nothing.
QString columnText(ColumnKind kind, const QVariant &value);
// The same for a column of the current ScoreB record; nothing without a record.
QString scoreBText(const ScoreStore &store, ScoreBField field);

// A list place in the display format "##;(##)": digits when positive,
// nothing for 0 and NULL, digits in parentheses when negative.
QString placeText(const QVariant &place);

// "SurnameA + SurnameB". A NULL surname leaves the other alone, both NULL nothing.
QString pairLabel(const QVariant &surnameA, const QVariant &surnameB);

// The index into PenaltyTexts the banner shows: the record's Penalty when it
// is 1 to 4. 0 (no banner) without a record and for 0, NULL or anything
// else, which the table has no entry for.
int bannerIndex(const ScoreStore &store);

inline constexpr int PenaltyCount = 5;

// Whether the individual dive window shows the "m" behind the board height:
// only while the current record has a Board value.
bool showsBoardUnit(const ScoreStore &store);

// The rank list's title after a rebuild; fixed English texts, as the list
// is ordered by name (not ranked) or by score.
QString rankListTitle(bool byName);

} // namespace OverlayTexts
