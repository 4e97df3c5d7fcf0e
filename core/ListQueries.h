#pragma once

#include "core/TempResultQuery.h"
#include "update/DisplayDispatch.h"

#include <QChar>
#include <QString>

// The queries the three list windows show.
namespace ListQueries {

using Range = DisplayDispatch::Range;

// StartOrder, Name, TCode in start order, rows `rows`.
TempResultQuery startList(Range rows);

// Place, Score, Name, TCode, rows `rows`. Ranked: by the score's value,
// highest first, then rows without a numeric score; ties by Place, Name and
// StartOrder. Not ranked (byName): in name order. `decimalSeparator` is the
// one the scores were stored with.
TempResultQuery rankList(bool byName, Range rows, QChar decimalSeparator);

// TCode, Name in start order, every row.
TempResultQuery judgePanel();

// The ranked order as SQL text, the separator in a quoted literal of our own.
QString rankOrder(QChar decimalSeparator);

} // namespace ListQueries
