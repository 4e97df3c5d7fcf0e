#include "update/RecordValues.h"

#include "update/ItemConversion.h"
#include "update/WholeNumber.h"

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
