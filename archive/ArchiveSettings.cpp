/*
 * Hands readInteger each field's default, then clamps the answer, so enabled() and maxBytes() can
 * count on days >= 0 and maxMB >= 1.
 */
#include "archive/ArchiveSettings.h"

#include "core/SettingsFile.h"

#include <algorithm>

ArchiveSettings ArchiveSettings::read(const SettingsFile &file)
{
    ArchiveSettings settings;
    settings.days = std::max(0, file.readInteger(Section, QStringLiteral("Days"), settings.days));
    settings.maxMB = std::max(1, file.readInteger(Section, QStringLiteral("MaxMB"), settings.maxMB));
    return settings;
}
