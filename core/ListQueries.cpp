#include "core/ListQueries.h"

using namespace Qt::Literals::StringLiterals;

namespace ListQueries {

TempResultQuery startList(Range rows)
{
    TempResultQuery query({TempResultField::StartOrder, TempResultField::Name, TempResultField::TCode},
                          TempResultField::StartOrder);
    query.setRange(rows.first, rows.last);
    return query;
}

QString rankOrder(QChar decimalSeparator)
{
    QString separator(decimalSeparator);
    separator.replace(u"'"_s, u"''"_s);
    // Score is text written with the local separator. Only a text of digits,
    // points and signs with at least one digit has a value; "NoScore" and
    // NULL have none and go after every scored row.
    const QString number = u"REPLACE(TRIM(\"Score\"), '%1', '.')"_s.arg(separator);
    const QString isNumber = u"(%1 GLOB '*[0-9]*' AND %1 NOT GLOB '*[^0-9.+-]*')"_s.arg(number);
    return u"CASE WHEN %1 THEN 0 ELSE 1 END ASC, CASE WHEN %1 THEN CAST(%2 AS REAL) END DESC, "
           u"\"Place\" IS NULL ASC, \"Place\" ASC, \"Name\" ASC, \"StartOrder\""_s.arg(isNumber, number);
}

TempResultQuery rankList(bool byName, Range rows, QChar decimalSeparator)
{
    const QList<TempResultField> columns{TempResultField::Place, TempResultField::Score, TempResultField::Name,
                                         TempResultField::TCode};
    TempResultQuery query = byName ? TempResultQuery(columns, TempResultField::Name)
                                   : TempResultQuery(columns, rankOrder(decimalSeparator));
    query.setRange(rows.first, rows.last);
    return query;
}

TempResultQuery judgePanel()
{
    return TempResultQuery({TempResultField::TCode, TempResultField::Name}, TempResultField::StartOrder);
}

} // namespace ListQueries
