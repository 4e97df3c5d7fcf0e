#include "core/DataFolderLock.h"

#include "core/LogCategories.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <optional>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// A lock younger than this counts as held while its process lives; an older one
// only while a process still holds the file open, which covers a killed run
// whose process number went to another Quorvane.
constexpr int StaleAfterMs = 10000;

QString systemText(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

#ifndef Q_OS_WIN

// Two starts on one folder take turns in take(), so that neither clears away
// a lock the other has just made. Held until destroyed.
class FolderTurn
{
public:
    explicit FolderTurn(const QString &folder)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            // A file system without flock gives no turns; the lock file still decides.
            m_busy = errno == EWOULDBLOCK;
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderTurn()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderTurn(const FolderTurn &) = delete;
    FolderTurn &operator=(const FolderTurn &) = delete;
    bool busy() const { return m_busy; }

private:
    int m_fd = -1;
    bool m_busy = false;
};

// Something that is not a regular file where the lock belongs (a link, even a
// dangling one, a folder, a pipe) was never made by a lock and holds nobody's
// place. Its name goes, never what it points to. Nothing when the way is now
// clear; otherwise the system's reason.
std::optional<int> clearOddLock(const QString &path, bool *isFolder)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || S_ISREG(st.st_mode))
        return std::nullopt;
    const bool folder = S_ISDIR(st.st_mode);
    if ((folder ? ::rmdir(name.constData()) : ::unlink(name.constData())) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        *isFolder = folder;
        return errno;
    }
    qCWarning(lcUi).noquote() << "removed" << (folder ? "the empty folder" : "the link or special file") << path
                              << "that stood where the lock file belongs";
    return std::nullopt;
}

// A lock file that names no process was left by a run that died while making
// it, unless a process still holds it open and locked.
bool removeIfNobodyHolds(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened {};
    struct stat named {};
    bool removed = false;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
        && ::lstat(name.constData(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
        removed = ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

#else

struct FolderTurn
{
    explicit FolderTurn(const QString &) {}
    bool busy() const { return false; }
};

std::optional<int> clearOddLock(const QString &, bool *)
{
    return std::nullopt;
}

bool removeIfNobodyHolds(const QString &)
{
    return false;
}

#endif
} // namespace

DataFolderLock::DataFolderLock(const QString &dataDir) : m_dataDir(dataDir), m_lock(lockFile())
{
    m_lock.setStaleLockTime(StaleAfterMs);
}

DataFolderLock::Result DataFolderLock::take()
{
    if (!QDir().mkpath(m_dataDir)) {
        m_errorText = QStringLiteral("Unable to create the folder %1: %2")
                          .arg(QDir::toNativeSeparators(m_dataDir), systemText(errno));
        qCWarning(lcUi) << m_errorText;
        return Result::Failed;
    }
    const FolderTurn turn(m_dataDir);
    if (turn.busy()) {
        qCInfo(lcUi) << "another start is taking the data folder" << m_dataDir << "right now";
        return Result::HeldByRunningProgram;
    }
    if (const std::optional<int> error = clearOddLock(lockFile(), &m_lockIsFolder)) {
        m_errorText = QStringLiteral("Unable to remove %1: %2").arg(QDir::toNativeSeparators(lockFile()), systemText(*error));
        qCWarning(lcUi) << m_errorText;
        return Result::Failed;
    }
    if (m_lock.tryLock(0))
        return Result::Taken;
    switch (m_lock.error()) {
    case QLockFile::LockFailedError: {
        QString host, application;
        if (!m_lock.getLockInfo(&m_holderPid, &host, &application)) {
            m_holderPid = 0;
            if (removeIfNobodyHolds(lockFile())) {
                qCWarning(lcUi) << "removed the lock file" << lockFile() << "that named no program";
                if (m_lock.tryLock(0))
                    return Result::Taken;
            }
        }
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
