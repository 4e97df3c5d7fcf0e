#pragma once

#include "update/DisplayDispatch.h"

#include <QChar>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

class QSqlDatabase;

// The read-only SELECT on TempResult that one list window shows, with the
// values bound into it. Row ranges are 1-based and inclusive; a range that
// ends before it begins selects no rows.
class ListQuery
{
public:
    using Range = DisplayDispatch::Range;

    // StartOrder, Name, TCode in start order.
    static ListQuery startList(Range rows);
    // Place, Score, Name, TCode. Ranked: by the score's value, highest first,
    // rows without a numeric score after all others. Not ranked: by Name.
    // `decimalSeparator` is the one the scores were stored with.
    static ListQuery rankList(bool byName, Range rows, QChar decimalSeparator);
    // TCode, Name in start order, every row.
    static ListQuery judgePanel();

    const QString &text() const { return m_text; }
    const QVariantList &values() const { return m_values; }

    // Prepared, bound and run on `db`, positioned before its first row.
    // Raises AppError with the engine's text when it fails.
    QSqlQuery exec(const QSqlDatabase &db) const;

private:
    ListQuery(QString text, QVariantList values) : m_text(std::move(text)), m_values(std::move(values)) {}
    static void appendRange(QString &text, QVariantList &values, Range rows);

    QString m_text;
    QVariantList m_values;
};
