#include "core/DataFolder.h"

#include <QDir>

QString DataFolder::in(const QString &commonDataFolder)
{
    return commonDataFolder.isEmpty() ? QString() : QDir(commonDataFolder).filePath(QStringLiteral("Orvik/TWUtils/"));
}
