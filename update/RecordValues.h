#pragma once

#include "core/ScoreStore.h"
#include "update/UpdateRecord.h"

#include <QString>

// An update record's typed values: the ScoreB row and each entry's
// TempResult row, for a locale with the given decimal separator.
class RecordValues
{
public:
    // The place an entry without one stands for, and the score text of an
    // entry without a score.
    static constexpr qint32 NoPlace = 1000;
    static inline const QString NoScore = QStringLiteral("NoScore");

    explicit RecordValues(QString decimalSeparator) : m_decimalSeparator(std::move(decimalSeparator)) {}

    const QString &decimalSeparator() const { return m_decimalSeparator; }
    // Items 4 to 72 as ScoreB's columns, as they are to be saved before any
    // adjustment. Raises AppError at the first item rejected twice (or
    // missing), so a failure leaves nothing half-built.
    ScoreBValues scoreB(const UpdateRecord &record) const;
    // Entry k (items 73 + 6k to 78 + 6k) as a TempResult row in its column
    // order. doNotRank is the record's DoNotRank. Raises AppError for a place
    // (when one counts), round or start order that is not a whole number.
    TempResultValues entry(const UpdateRecord &record, qsizetype k, bool doNotRank) const;

    // Place, the localised numbers and the diver names, as the record is shown.
    void adjust(ScoreBValues &values, bool doNotRank) const;

private:
    QString m_decimalSeparator;
};
