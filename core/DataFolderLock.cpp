#include "core/DataFolderLock.h"

#include "core/LogCategories.h"

#include <QDir>

#include <cerrno>
#include <cstring>

namespace {
// A lock younger than this counts as held while its process lives; an older one
// only while a process still holds the file open, which covers a killed run
// whose process number went to another Quorvane.
constexpr int StaleAfterMs = 10000;
} // namespace

DataFolderLock::DataFolderLock(const QString &dataDir) : m_dataDir(dataDir), m_lock(lockFile())
{
    m_lock.setStaleLockTime(StaleAfterMs);
}

DataFolderLock::Result DataFolderLock::take()
{
    if (!QDir().mkpath(m_dataDir)) {
        m_errorText = QStringLiteral("Unable to create the folder %1: %2")
                          .arg(QDir::toNativeSeparators(m_dataDir), QString::fromLocal8Bit(std::strerror(errno)));
        qCWarning(lcUi) << m_errorText;
        return Result::Failed;
    }
    if (m_lock.tryLock(0))
        return Result::Taken;
    switch (m_lock.error()) {
    case QLockFile::LockFailedError: {
        QString host, application;
        if (!m_lock.getLockInfo(&m_holderPid, &host, &application))
            m_holderPid = 0;
        qCInfo(lcUi) << "the data folder" << m_dataDir << "is locked by process" << m_holderPid;
        return Result::HeldByRunningProgram;
    }
    case QLockFile::PermissionError:
        m_errorText = QStringLiteral("Permission denied: %1").arg(QDir::toNativeSeparators(lockFile()));
        break;
    case QLockFile::NoError:
    case QLockFile::UnknownError:
        m_errorText = QStringLiteral("Unable to create %1").arg(QDir::toNativeSeparators(lockFile()));
        break;
    }
    qCWarning(lcUi) << m_errorText;
    return Result::Failed;
}
