#include "update/WholeNumber.h"

#include "core/AppError.h"

#include <limits>

std::optional<qint32> WholeNumber::parse(QStringView item)
{
    qsizetype i = 0;
    while (i < item.size() && item[i] == u' ')
        ++i;
    bool negative = false;
    if (i < item.size() && (item[i] == u'+' || item[i] == u'-')) {
        negative = item[i] == u'-';
        ++i;
    }
    if (i == item.size())
        return std::nullopt;
    // One past the largest magnitude, so that the loop stops early on a
    // long run of digits.
    constexpr qint64 limit = qint64(std::numeric_limits<qint32>::max()) + 1;
    qint64 magnitude = 0;
    for (; i < item.size(); ++i) {
        const char16_t c = item[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c - u'0');
        if (magnitude > limit)
            return std::nullopt;
    }
    const qint64 value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

qint32 WholeNumber::require(const QString &item)
{
    if (const auto value = parse(item))
        return *value;
    throw AppError(QStringLiteral("'%1' is not a valid integer value").arg(item));
}
