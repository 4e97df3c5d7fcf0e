#pragma once

#include "core/ScoreTables.h"

#include <QString>
#include <QStringView>
#include <QVariant>

#include <optional>

// One update-record item into one column, by the column's kind.
class ItemConversion
{
public:
    // At most size UTF-16 units, never half of a surrogate pair; never a null
    // string, so that an empty text is stored as empty text rather than NULL.
    static QString cutToSize(const QString &text, int size);
    // A non-empty start of "False" (tested first) or "True", ASCII letters in
    // either case.
    static std::optional<bool> parseBoolean(QStringView item);
    // text: the item cut to size. integer and Boolean: an empty item is NULL
    // (an invalid QVariant); a rejected item is tried again with every "." as
    // decimalSeparator, and a second rejection raises AppError naming the
    // item as tried then and the column.
    static QVariant toColumn(const QString &item, const ColumnDef &column, const QString &decimalSeparator);
};
