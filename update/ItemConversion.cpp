/*
 * Turns one text item into the value for its column. Text is cut to the column's size; integers
 * and booleans are parsed as written, then once more with points replaced by the decimal
 * separator, and an item that fails both raises AppError.
 */
#include "update/ItemConversion.h"

#include "core/AppError.h"
#include "update/WholeNumber.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// An invalid QVariant means that parsing failed. A parsed 0 or false is still a valid QVariant, so
// callers must test isValid(), not the value.
QVariant parsed(const QString &item, ColumnKind kind)
{
    if (kind == ColumnKind::Integer) {
        if (const auto value = WholeNumber::parse(item))
            return *value;
    } else if (const auto value = ItemConversion::parseBoolean(item)) {
        return *value;
    }
    return QVariant();
}

// word in lower case; only ASCII letters match regardless of case, so that
// no other script's case folding turns a stray letter into one of these.
bool isStartOf(QStringView item, QLatin1StringView word)
{
    // Any non-empty beginning counts: "F", "fal" and "false" match "false", while "falsey" is too
    // long.
    if (item.isEmpty() || item.size() > word.size())
        return false;
    for (qsizetype i = 0; i < item.size(); ++i) {
        const char16_t c = item[i].unicode();
        const char16_t lower = c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
        if (lower != char16_t(word[i].unicode()))
            return false;
    }
    return true;
}

} // namespace

QString ItemConversion::cutToSize(const QString &text, int size)
{
    qsizetype length = qMin(text.size(), qsizetype(qMax(size, 0)));
    // Keeps a surrogate pair whole. Four letters and an emoji take 6 units; cut to 5, the text
    // would end in half a pair, so the length drops to 4.
    if (length > 0 && length < text.size() && text[length - 1].isHighSurrogate() && text[length].isLowSurrogate())
        --length;
    if (length == 0)
        return QString(u""_s);
    return length == text.size() ? text : text.first(length);
}

std::optional<bool> ItemConversion::parseBoolean(QStringView item)
{
    if (isStartOf(item, "false"_L1))
        return false;
    if (isStartOf(item, "true"_L1))
        return true;
    return std::nullopt;
}

QVariant ItemConversion::toColumn(const QString &item, const ColumnDef &column, const QString &decimalSeparator)
{
    if (column.kind == ColumnKind::Text)
        return cutToSize(item, column.size);
    // An empty number or boolean is a null value, not an error.
    if (item.isEmpty())
        return QVariant();
    if (QVariant value = parsed(item, column.kind); value.isValid())
        return value;
    // The error message quotes this changed text, so with a comma as separator a rejected "1.x" is
    // reported as '1,x'.
    const QString second = QString(item).replace(u'.', decimalSeparator);
    if (QVariant value = parsed(second, column.kind); value.isValid())
        return value;
    const QString message = column.kind == ColumnKind::Integer
                                ? QStringLiteral("'%1' is not a valid integer value for field '%2'")
                                : QStringLiteral("'%1' is not a valid boolean value for field '%2'");
    throw AppError(message.arg(second, QString(column.name)));
}
