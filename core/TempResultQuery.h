#pragma once

#include "core/ScoreTables.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <optional>

// The read-only SELECT a list window shows: chosen columns of TempResult in
// one ordering, optionally only the rows first to last (counted from 1, both
// ends included) of the ordered result. Rows that tie in the ordering keep
// the order they were inserted in, so consecutive pages neither repeat nor
// skip a row.
class TempResultQuery
{
public:
    enum class Direction { Ascending, Descending };

    TempResultQuery(QList<TempResultField> columns, TempResultField orderColumn,
                    Direction direction = Direction::Ascending);
    // For an ordering that one column cannot give. The expression is SQL text
    // written by our own code, never outside input.
    TempResultQuery(QList<TempResultField> columns, const QString &orderExpression,
                    Direction direction = Direction::Ascending);

    // A range whose last row comes before its first holds no rows; a first
    // row below 1 counts as 1.
    void setRange(int first, int last);
    void clearRange();

    // The statement, with placeholders for the row range's numbers.
    QString text() const;
    // The same statement with the same bound numbers: equal queries read equal rows.
    friend bool operator==(const TempResultQuery &, const TempResultQuery &) = default;
    // Where this query's rows lie among the rows `wider` read (`read` of
    // them): the index of the first and how many, when `wider` is the same
    // statement over rows that hold all of this query's.
    struct Slice
    {
        qsizetype first;
        qsizetype count;
    };
    std::optional<Slice> sliceOf(const TempResultQuery &wider, qsizetype read) const;
    // Prepares, binds and runs the statement on db (scrollable, as a
    // QSqlQueryModel wants it); raises AppError when the engine refuses.
    QSqlQuery run(const QSqlDatabase &db) const;
    // The numbers bound: LIMIT and OFFSET, when there is a range.
    struct Limits
    {
        qint64 count;
        qint64 offset;
    };
    std::optional<Limits> limits() const;

private:
    struct Range
    {
        int first;
        int last;
        friend bool operator==(const Range &, const Range &) = default;
    };

    QList<TempResultField> m_columns;
    QString m_order;
    Direction m_direction;
    std::optional<Range> m_range;
};
