#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

// A small file system of the test's own that can be filled to the last byte:
// a tmpfs mounted in a mount namespace private to this test process, so the
// rest of the machine never sees it. It needs root, and the process must not
// have started a thread yet when the first one is made (see
// privateMounts); where it cannot be made, reason() says why and tests skip.
class FullDisk
{
public:
    explicit FullDisk(int sizeKiB = 512)
    {
        m_reason = privateMounts();
        if (!m_reason.isEmpty())
            return;
        if (!m_dir.isValid()) {
            m_reason = QStringLiteral("no temporary folder: ") + m_dir.errorString();
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(sizeKiB) + "k,mode=0755";
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData())
            != 0) {
            m_reason = QStringLiteral("mount -t tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_mounted = true;
    }
    ~FullDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool isReady() const { return m_mounted; }
    const QString &reason() const { return m_reason; }
    QString path() const { return m_dir.path(); }

    // Takes every free byte; false when the disk would not say it is full.
    bool fill()
    {
        const int fd = ::open(QFile::encodeName(fillerPath()).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                              0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        int error = 0;
        for (;;) {
            if (::write(fd, block.constData(), static_cast<size_t>(block.size())) < 0) {
                error = errno;
                if (error != EINTR)
                    break;
            }
        }
        // Bytes short of a whole block may still fit.
        while (::write(fd, "f", 1) == 1) {
        }
        ::close(fd);
        return error == ENOSPC;
    }
    // Gives the space back.
    void release() { QFile::remove(fillerPath()); }

    // Every name in folder except the filler, to show no stray file was left.
    QStringList entries(const QString &folder) const
    {
        QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral(".filler"));
        return names;
    }

    // Once per process: the mounts made from here on stay inside it. Call it
    // from initTestCase, before anything can have started a thread; empty
    // when it worked.
    static QString privateMounts()
    {
        static const QString failure = []() -> QString {
            if (::unshare(CLONE_NEWNS) != 0)
                return QStringLiteral("unshare(CLONE_NEWNS): ") + QString::fromLocal8Bit(std::strerror(errno));
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return QStringLiteral("private mounts: ") + QString::fromLocal8Bit(std::strerror(errno));
            return QString();
        }();
        return failure;
    }

private:
    QString fillerPath() const { return m_dir.filePath(QStringLiteral(".filler")); }

    QTemporaryDir m_dir;
    QString m_reason;
    bool m_mounted = false;
};

#define QUORVANE_REQUIRE_FULL_DISK(disk)                                                                     \
    do {                                                                                                     \
        if (!(disk).isReady())                                                                               \
            QSKIP(qPrintable(QStringLiteral("No small file system of its own can be made here (needs root "   \
                                            "and mount namespaces): ")                                       \
                             + (disk).reason()));                                                            \
    } while (false)
