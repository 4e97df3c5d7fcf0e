/*
 * Turns columns, an ordering and an optional row range into a SELECT, runs it, and works out
 * whether rows another query has read can serve this one. The statement holds only placeholders
 * for the range; their numbers are computed separately from the same stored range, so both sides
 * must change together.
 */
#include "core/TempResultQuery.h"

#include "core/AppError.h"
#include "core/SqlScript.h"

#include <QSqlError>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

QString quotedColumn(TempResultField field)
{
    return SqlScript::quotedIdentifier(QString(ScoreTables::column(field).name));
}

} // namespace

// Stores the column as quoted SQL text, so both constructors leave the same kind of ordering for
// sliceOf() to compare.
TempResultQuery::TempResultQuery(QList<TempResultField> columns, TempResultField orderColumn,
                                 Direction direction)
    : TempResultQuery(std::move(columns), quotedColumn(orderColumn), direction)
{
}

TempResultQuery::TempResultQuery(QList<TempResultField> columns, const QString &orderExpression,
                                 Direction direction)
    : m_columns(std::move(columns)), m_order(orderExpression), m_direction(direction)
{
}

void TempResultQuery::setRange(int first, int last)
{
    m_range = Range{first, last};
}

void TempResultQuery::clearRange()
{
    m_range.reset();
}

QString TempResultQuery::text() const
{
    QStringList names;
    for (TempResultField field : m_columns)
        names.append(quotedColumn(field));
    // The rowid tiebreak stays ascending even when the ordering is DESC.
    QString text = u"SELECT %1 FROM %2 ORDER BY %3 %4, rowid ASC"_s.arg(
        names.join(u", "_s), SqlScript::quotedIdentifier(QString(ScoreTables::TempResultName)), m_order,
        m_direction == Direction::Ascending ? u"ASC"_s : u"DESC"_s);
    if (m_range)
        text += u" LIMIT ? OFFSET ?"_s;
    return text;
}

std::optional<TempResultQuery::Slice> TempResultQuery::sliceOf(const TempResultQuery &wider, qsizetype read) const
{
    // Row numbers can be compared only when both queries list the same columns in the same order.
    if (m_columns != wider.m_columns || m_order != wider.m_order || m_direction != wider.m_direction)
        return std::nullopt;
    // Rows counted from 1 in the ordered list; no range is every row.
    const auto span = [](const std::optional<Range> &range) {
        return range ? std::pair<qint64, qint64>(std::max(range->first, 1), range->last)
                     : std::pair<qint64, qint64>(1, std::numeric_limits<qint64>::max());
    };
    const auto [first, last] = span(m_range);
    const auto [widerFirst, widerLast] = span(wider.m_range);
    // Tested before the bounds, so an empty range fits into whatever the other query read.
    if (last < first)
        return Slice{0, 0};
    if (first < widerFirst || last > widerLast)
        return std::nullopt;
    // The wider read ends early only where the list does.
    const qint64 end = std::min(last, widerFirst + read - 1);
    // If wider covers rows 11 to 50 but read 25, it ended at row 35; rows 31 to 40 then give first
    // 20 and count 5. For a range wholly past that end the count is 0.
    return Slice{qsizetype(first - widerFirst), qsizetype(std::max<qint64>(0, end - first + 1))};
}

std::optional<TempResultQuery::Limits> TempResultQuery::limits() const
{
    if (!m_range)
        return std::nullopt;
    // The engine reads a negative LIMIT as no limit at all, so an empty
    // range must become a LIMIT of 0.
    const qint64 first = std::max(m_range->first, 1);
    // Rows 11 to 20 give LIMIT 10 OFFSET 10.
    return Limits{std::max<qint64>(0, qint64(m_range->last) - first + 1), first - 1};
}

QSqlQuery TempResultQuery::run(const QSqlDatabase &db) const
{
    QSqlQuery query(db);
    if (!query.prepare(text()))
        throw AppError(u"Unable to read TempResult: %1"_s.arg(query.lastError().text()));
    // Bound by position: LIMIT's placeholder comes first in text(), then OFFSET's.
    if (const auto bound = limits()) {
        query.bindValue(0, bound->count);
        query.bindValue(1, bound->offset);
    }
    if (!query.exec())
        throw AppError(u"Unable to read TempResult: %1"_s.arg(query.lastError().text()));
    return query;
}
