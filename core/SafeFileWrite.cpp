#include "core/SafeFileWrite.h"

#include "core/LogCategories.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <QSaveFile>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace SafeFileWrite {

QString systemText(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

#ifdef Q_OS_WIN

std::optional<QString> replace(const QString &path, const QByteArray &content, Policy policy)
{
    // Windows gives a new file its folder's permissions, which are the user's
    // own there; it has no links to plant, and QSaveFile always syncs.
    const QFileInfo info(path);
    if (policy.link == Link::Follow && info.exists() && !info.isWritable())
        return QStringLiteral("Access is denied.");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // commit() does not look at a failed flush, so the flush is checked here
    // and the new file is dropped (by the destructor) unless all of it landed.
    if (file.write(content) != content.size() || !file.flush() || file.error() != QFileDevice::NoError)
        return file.errorString();
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

// QSaveFile names its new files itself; they are left alone here.
void removeLeftovers(const QString &) {}

#else

namespace {

// Closes and removes the new file unless it was renamed into place.
class TemporaryFile
{
public:
    ~TemporaryFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!name.isEmpty())
            ::unlink(name.constData());
    }
    int fd = -1;
    QByteArray name;
};

QByteArray temporaryMark()
{
    return QByteArrayLiteral(".new-");
}

} // namespace

std::optional<QString> replace(const QString &path, const QByteArray &content, Policy policy)
{
    const bool follow = policy.link == Link::Follow;
    QByteArray finalName;
    if (follow) {
        const QFileInfo info(path);
        finalName = QFile::encodeName(info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath());
    } else {
        finalName = QFile::encodeName(path);
    }

    struct stat existing {};
    // What is at the path itself matters only to a write through it.
    const bool exists = follow && ::stat(finalName.constData(), &existing) == 0;
    if (follow && !exists && errno != ENOENT)
        return systemText(errno);
    if (exists && S_ISDIR(existing.st_mode))
        return systemText(EISDIR);
    // The rename would replace even a file that may not be written; refuse
    // what a write into it would be refused, and a file read-only to its
    // owner even for root, as Windows refuses a read-only file to an
    // administrator.
    if (exists && ::access(finalName.constData(), W_OK) != 0)
        return systemText(errno);
    if (exists && (existing.st_mode & S_IWUSR) == 0)
        return systemText(EACCES);

    TemporaryFile temporary;
    for (int attempt = 0; temporary.fd < 0; ++attempt) {
        const QByteArray name = finalName + temporaryMark() + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        // 0666 lets the umask decide for a new file, as any other program's would.
        temporary.fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              policy.access == Access::OwnerOnly ? S_IRUSR | S_IWUSR : 0666);
        if (temporary.fd >= 0)
            temporary.name = name;
        else if (errno != EEXIST || attempt >= 100)
            return systemText(errno);
    }
    if (policy.access == Access::OwnerOnly) {
        if (::fchmod(temporary.fd, S_IRUSR | S_IWUSR) != 0)
            return systemText(errno);
    } else if (exists && ::fchmod(temporary.fd, existing.st_mode & 07777) != 0) {
        return systemText(errno);
    }

    const char *data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(temporary.fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return systemText(errno);
        }
        data += written;
        left -= written;
    }
    // A file system that cannot sync says so with EINVAL; its data is written.
    if (policy.sync && ::fsync(temporary.fd) != 0 && errno != EINVAL)
        return systemText(errno);
    const int fd = temporary.fd;
    temporary.fd = -1;
    if (::close(fd) != 0)
        return systemText(errno);
    // rename(2) replaces the entry at finalName, a link included, without following it.
    if (::rename(temporary.name.constData(), finalName.constData()) != 0)
        return systemText(errno);
    temporary.name.clear();
    return std::nullopt;
}

void removeLeftovers(const QString &path)
{
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    // The writer's names: the file's, the mark, a number in base 36.
    const QRegularExpression made(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(info.fileName() + QString::fromLatin1(temporaryMark())) + QStringLiteral("[0-9a-z]{1,7}")));
    const QStringList names = folder.entryList({info.fileName() + QString::fromLatin1(temporaryMark()) + u'*'},
                                               QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!made.match(name).hasMatch())
            continue;
        const QByteArray leftover = QFile::encodeName(folder.filePath(name));
        struct stat st {};
        // A link or anything else of that name was not made by the writer.
        if (::lstat(leftover.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::unlink(leftover.constData()) == 0)
            qCInfo(lcStore).noquote() << "removed" << folder.filePath(name) << "left by a write that was cut short";
        else
            qCWarning(lcStore).noquote() << "cannot remove" << folder.filePath(name) << "left by a write that was cut short:"
                                         << systemText(errno);
    }
}

#endif

} // namespace SafeFileWrite
