/*
 * Looks a ScoreB column up by name with a linear scan of the table, so the index returned is also
 * the column's ScoreBField value.
 */
#include "core/ScoreTables.h"

#include <QString>

namespace ScoreTables {

int scoreBIndex(QLatin1StringView name)
{
    for (int i = 0; i < ScoreBColumnCount; ++i) {
        if (ScoreB[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int scoreBIndex(const QString &name)
{
    for (int i = 0; i < ScoreBColumnCount; ++i) {
        if (name.compare(ScoreB[i].name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace ScoreTables
