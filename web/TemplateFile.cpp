#include "web/TemplateFile.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <QFileInfo>
#else
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN

// Windows has no openat: each step is looked at by name, as the folder's
// owner alone can swap one there.
TemplateFile TemplateFile::open(const QString &pagesFolder, const QStringList &steps, qint64 maxBytes)
{
    QString path = pagesFolder;
    for (const QString &step : steps) {
        path += u'/' + step;
        const QFileInfo info(path);
        if (info.isSymLink() || info.isShortcut() || info.isJunction())
            return TemplateFile(Refused);
        if (!info.exists())
            return TemplateFile(Missing);
    }
    const QFileInfo info(path);
    if (!info.isFile())
        return TemplateFile(Missing);
    if (info.size() > maxBytes)
        return TemplateFile(TooLarge);
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return TemplateFile(Unreadable, file->errorString());
    TemplateFile opened(Opened);
    opened.m_size = file->size();
    opened.m_file = std::move(file);
    return opened;
}

#else

namespace {

// A descriptor of the system's, closed when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    bool isOpen() const { return m_fd >= 0; }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

} // namespace

TemplateFile TemplateFile::open(const QString &pagesFolder, const QStringList &steps, qint64 maxBytes)
{
    Q_ASSERT(!steps.isEmpty());
    // Why `name` could not be opened in `folder`, from errno.
    const auto failed = [](int folder, const QByteArray &name) {
        const int error = errno;
        if (error == ELOOP)
            return TemplateFile(Refused);
        if (error == ENOTDIR) {
            // A folder asked for without following links says only that it
            // is no folder: a link there is refused all the same.
            struct stat info {};
            const bool link = ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
            return TemplateFile(link ? Refused : Missing);
        }
        if (error == ENOENT)
            return TemplateFile(Missing);
        return TemplateFile(Unreadable, QString::fromLocal8Bit(std::strerror(error)));
    };

    // Pages itself may be where the operator likes; below it nothing is followed.
    Descriptor folder(::open(QFile::encodeName(pagesFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen())
        return errno == ENOENT ? TemplateFile(Missing) : TemplateFile(Unreadable, QString::fromLocal8Bit(std::strerror(errno)));
    for (qsizetype i = 0; i + 1 < steps.size(); ++i) {
        const QByteArray name = QFile::encodeName(steps[i]);
        Descriptor below(::openat(folder.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!below.isOpen())
            return failed(folder.get(), name);
        folder = std::move(below);
    }
    // Without waiting: a FIFO opens at once here, and is then refused.
    const QByteArray name = QFile::encodeName(steps.last());
    Descriptor fd(::openat(folder.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isOpen())
        return failed(folder.get(), name);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return TemplateFile(Unreadable, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(info.st_mode))
        return TemplateFile(Missing);
    if (info.st_size > maxBytes)
        return TemplateFile(TooLarge);
    auto file = std::make_shared<QFile>();
    if (!file->open(fd.get(), QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        return TemplateFile(Unreadable, file->errorString());
    fd.release();
    TemplateFile opened(Opened);
    opened.m_size = qint64(info.st_size);
    opened.m_file = std::move(file);
    return opened;
}

#endif
