#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The update record's whole numbers: leading blanks, an optional sign, then
// decimal digits and nothing else, within the 32-bit signed range.
class WholeNumber
{
public:
    static std::optional<qint32> parse(QStringView item);
    // Raises AppError "'<item>' is not a valid integer value" when parse fails.
    static qint32 require(const QString &item);
};
