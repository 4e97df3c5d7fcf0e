#include "core/FileVerInf.h"

#include "core/AppError.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace {
QString errorText(int code)
{
    return QStringLiteral("Error #%1 - %2").arg(code).arg(QString::fromLocal8Bit(std::strerror(code)));
}
} // namespace

QString TFileVersionInfo::value(const QString &name) const
{
    const bool ownFile = VerFileName.isEmpty()
        || QFileInfo(VerFileName).canonicalFilePath() == QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    // Only the program itself carries version information on this platform.
    if (!ownFile)
        throw AppError(errorText(QFileInfo::exists(VerFileName) ? ENODATA : ENOENT));
    if (name == QLatin1String("FileVersion"))
        return QStringLiteral(QUORVANE_VERSION_TEXT);
    throw AppError(errorText(ENODATA));
}
