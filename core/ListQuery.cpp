#include "core/ListQuery.h"

#include "core/AppError.h"

#include <QSqlDatabase>
#include <QSqlError>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {
// rowid breaks the remaining ties, so a list pages the same way every time.
const QString StartOrder = u" ORDER BY \"StartOrder\", rowid"_s;
} // namespace

ListQuery ListQuery::startList(Range rows)
{
    QString text = u"SELECT \"StartOrder\", \"Name\", \"TCode\" FROM \"TempResult\""_s + StartOrder;
    QVariantList values;
    appendRange(text, values, rows);
    return {text, values};
}

ListQuery ListQuery::rankList(bool byName, Range rows, QChar decimalSeparator)
{
    QString text;
    QVariantList values;
    if (byName) {
        text = u"SELECT \"Place\", \"Score\", \"Name\", \"TCode\" FROM \"TempResult\""
               u" ORDER BY \"Name\", rowid"_s;
    } else {
        // Score is text written with the local decimal separator; its value
        // decides the order. A text with a character other than digits, a
        // point or a sign, or without any digit ("NoScore", NULL) has no value.
        text = u"SELECT \"Place\", \"Score\", \"Name\", \"TCode\" FROM"
               u" (SELECT *, rowid AS \"Entry\", REPLACE(TRIM(\"Score\"), ?, '.') AS \"Number\" FROM \"TempResult\")"
               u" ORDER BY"
               u" CASE WHEN \"Number\" GLOB '*[0-9]*' AND \"Number\" NOT GLOB '*[^0-9.+-]*' THEN 0 ELSE 1 END,"
               u" CAST(\"Number\" AS REAL) DESC,"
               u" \"Place\" IS NULL, \"Place\", \"Name\", \"StartOrder\", \"Entry\""_s;
        values << QString(decimalSeparator);
    }
    appendRange(text, values, rows);
    return {text, values};
}

ListQuery ListQuery::judgePanel()
{
    return {u"SELECT \"TCode\", \"Name\" FROM \"TempResult\""_s + StartOrder, {}};
}

void ListQuery::appendRange(QString &text, QVariantList &values, Range rows)
{
    // SQLite reads a negative LIMIT as no limit, so an empty range must be 0.
    const qint64 first = std::max<qint64>(rows.first, 1);
    const qint64 count = std::max<qint64>(qint64(rows.last) - first + 1, 0);
    text += u" LIMIT ? OFFSET ?"_s;
    values << count << first - 1;
}

QSqlQuery ListQuery::exec(const QSqlDatabase &db) const
{
    QSqlQuery query(db);
    if (!query.prepare(m_text))
        throw AppError(query.lastError().text());
    for (const QVariant &value : m_values)
        query.addBindValue(value);
    if (!query.exec())
        throw AppError(query.lastError().text());
    return query;
}
