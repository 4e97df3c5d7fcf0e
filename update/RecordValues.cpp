#include "update/RecordValues.h"

#include "update/ItemConversion.h"
#include "update/WholeNumber.h"

#include <algorithm>

namespace {

enum EntryOffset { PlaceItem, ScoreItem, RoundItem, NameItem, StartOrderItem, TeamCodeItem };

} // namespace

ScoreBValues RecordValues::scoreB(const UpdateRecord &record) const
{
    ScoreBValues values;
    for (int i = 0; i < ScoreTables::ScoreBColumnCount; ++i) {
        const QString &item = record.item(UpdateRecord::FirstColumnPosition + i);
        values[i] = ItemConversion::toColumn(item, ScoreTables::ScoreB[i], m_decimalSeparator);
    }
    return values;
}

TempResultValues RecordValues::entry(const UpdateRecord &record, qsizetype k, bool doNotRank) const
{
    const qsizetype at = UpdateRecord::entryPosition(k);
    const auto item = [&](EntryOffset offset) -> const QString & { return record.item(at + offset); };

    const QString &placeItem = item(PlaceItem);
    const qint32 place = placeItem.isEmpty() || doNotRank ? NoPlace : WholeNumber::require(placeItem);
    const QString &scoreItem = item(ScoreItem);
    const QString score = scoreItem.isEmpty() || scoreItem == NoScore
                              ? NoScore
                              : QString(scoreItem).replace(u'.', m_decimalSeparator);
    const qint32 round = WholeNumber::require(item(RoundItem));
    const qint32 startOrder = WholeNumber::require(item(StartOrderItem));

    using ScoreTables::column;
    const QVariant scoreValue = ItemConversion::cutToSize(score, column(TempResultField::Score).size);
    TempResultValues values;
    if (place == NoPlace) {
        values[int(TempResultField::Place)] = QVariant();
        values[int(TempResultField::Score)] = scoreValue;
    } else {
        values[int(TempResultField::Place)] = place;
        values[int(TempResultField::Score)] = score == NoScore ? QVariant() : scoreValue;
    }
    values[int(TempResultField::StartOrder)] = startOrder;
    values[int(TempResultField::Round)] = round;
    values[int(TempResultField::Name)] = ItemConversion::cutToSize(item(NameItem), column(TempResultField::Name).size);
    values[int(TempResultField::TCode)] = ItemConversion::cutToSize(item(TeamCodeItem), column(TempResultField::TCode).size);
    return values;
}

void RecordValues::adjust(ScoreBValues &values, bool doNotRank) const
{
    const auto at = [&values](ScoreBField field) -> QVariant & { return values[static_cast<int>(field)]; };
    QString place = at(ScoreBField::Place).toString();
    if (doNotRank)
        place.clear();
    else if (place.startsWith(QLatin1Char('P')))
        place.remove(0, 1);
    at(ScoreBField::Place) = place;

    if (m_decimalSeparator != QLatin1String(".")) {
        for (ScoreBField field : {ScoreBField::Tariff, ScoreBField::Points, ScoreBField::CumPoints}) {
            QVariant &value = at(field);
            if (!value.isNull())
                value = value.toString().replace(QLatin1Char('.'), m_decimalSeparator);
        }
    }

    // A host marks guests and the like after " --"; only the name goes on air.
    for (ScoreBField field : {ScoreBField::DiverA, ScoreBField::DiverB}) {
        const QString name = at(field).toString();
        if (name.contains(QLatin1String("--")))
            at(field) = name.left(std::max<qsizetype>(name.indexOf(QLatin1String(" --")), 0));
    }
}
