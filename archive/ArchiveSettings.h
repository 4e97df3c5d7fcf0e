#pragma once

#include <QString>
#include <QtGlobal>

class SettingsFile;

// The settings file's [Archive] section, read once at start.
struct ArchiveSettings
{
    static inline const QString Section = QStringLiteral("Archive");

    // Day files kept, today's among them; 0 switches the archive off.
    qint32 days = 30;
    // All day files together at most, in MiB.
    qint32 maxMB = 2048;

    bool enabled() const { return days > 0; }
    qint64 maxBytes() const { return qint64(maxMB) * 1024 * 1024; }

    // A negative number counts as 0; a size below 1 MiB as 1.
    static ArchiveSettings read(const SettingsFile &file);
};
