/*
 * Turns stored score values into the words and numbers the overlays show. Functions that take a
 * QVariant work on that value alone; those that take the store read its current ScoreB record and
 * first check that there is one. NULL is tested before any conversion, because a null QVariant
 * would otherwise convert to 0 or false and look like real data.
 */
#include "core/OverlayTexts.h"

#include "core/ScoreStore.h"

namespace OverlayTexts {

QString columnText(ColumnKind kind, const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (kind) {
    case ColumnKind::Integer: {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        // A value that does not convert is shown as stored instead of as 0.
        return ok ? QString::number(number) : value.toString();
    }
    case ColumnKind::Boolean:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case ColumnKind::Text:
        break;
    }
    return value.toString();
}

QString scoreBText(const ScoreStore &store, ScoreBField field)
{
    if (!store.hasScoreB())
        return {};
    return columnText(ScoreTables::column(field).kind, store.scoreBValue(field));
}

QString placeText(const QVariant &place)
{
    if (place.isNull())
        return {};
    bool ok = false;
    const qlonglong value = place.toLongLong(&ok);
    if (!ok || value == 0)
        return {};
    // The parentheses replace the minus sign: -3 becomes "(3)".
    if (value < 0)
        return QLatin1Char('(') + QString::number(-value) + QLatin1Char(')');
    return QString::number(value);
}

QString pairLabel(const QVariant &surnameA, const QVariant &surnameB)
{
    if (surnameA.isNull())
        return surnameB.toString();
    if (surnameB.isNull())
        return surnameA.toString();
    return surnameA.toString() + QStringLiteral(" + ") + surnameB.toString();
}

int bannerIndex(const ScoreStore &store)
{
    if (!store.hasScoreB())
        return 0;
    const QVariant penalty = store.scoreBValue(ScoreBField::Penalty);
    if (penalty.isNull())
        return 0;
    bool ok = false;
    const int index = penalty.toInt(&ok);
    // The upper bound keeps the result inside a table of PenaltyCount entries: 4 stays 4, while 5
    // and -1 become 0.
    return ok && index > 0 && index < PenaltyCount ? index : 0;
}

bool showsBoardUnit(const ScoreStore &store)
{
    return store.hasScoreB() && !store.scoreBValue(ScoreBField::Board).isNull();
}

QString rankListTitle(bool byName)
{
    return byName ? QStringLiteral("Scores") : QStringLiteral("Ranking");
}

} // namespace OverlayTexts
