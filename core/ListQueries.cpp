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
    // points and signs with at least one digit has a value (score_number
    // gives it with a point, or NULL); "NoScore" and NULL have none, sort
    // as NULL does, last when descending, so after every scored row.
    return u"CAST(score_number(\"Score\", '%1') AS REAL) DESC, "
           u"\"Place\" IS NULL ASC, \"Place\" ASC, \"Name\" ASC, \"StartOrder\""_s.arg(separator);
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
