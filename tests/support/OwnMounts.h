#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

// A mount namespace of the process's own, so a test may mount a tiny file
// system or put its own resolver configuration in place without anyone else
// seeing it. Call at the very start of main(), before any thread exists (and
// after OwnNetwork::enter(), which the resolver below needs). Returns an
// empty text when it worked, otherwise why not.
namespace OwnMounts {

inline QString enter()
{
    if (::unshare(CLONE_NEWNS) != 0)
        return QStringLiteral("no mount namespace of its own: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("mounts could not be made private: %1")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

// A tmpfs of `kib` KiB on `folder`; empty text when mounted.
inline QString mountTiny(const QString &folder, int kib)
{
    const QByteArray options = "size=" + QByteArray::number(kib) + "k";
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

inline void unmount(const QString &folder)
{
    ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
}

// Name lookups go to a DNS server on 127.0.0.1 that never answers: a UDP
// socket on port 53 that nobody reads, and a resolver configuration pointing
// at it laid over /etc/resolv.conf. Each question then waits the resolver's
// whole time-out (`timeoutS`). Only inside a network and mount namespace of
// the process's own.
class SilentResolver
{
public:
    explicit SilentResolver(const QString &configFile, int timeoutS = 3)
    {
        m_socket = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            m_problem = QStringLiteral("UDP port 53 on loopback: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        QFile config(configFile);
        if (!config.open(QIODevice::WriteOnly)
            || config.write("nameserver 127.0.0.1\noptions timeout:" + QByteArray::number(timeoutS)
                            + " attempts:1\n")
                   < 0) {
            m_problem = config.errorString();
            return;
        }
        config.close();
        if (::mount(QFile::encodeName(configFile).constData(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
            m_problem = QStringLiteral("/etc/resolv.conf: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~SilentResolver()
    {
        if (m_mounted)
            ::umount2("/etc/resolv.conf", MNT_DETACH);
        if (m_socket >= 0)
            ::close(m_socket);
    }
    SilentResolver(const SilentResolver &) = delete;
    SilentResolver &operator=(const SilentResolver &) = delete;

    // Empty when in place.
    const QString &problem() const { return m_problem; }

private:
    int m_socket = -1;
    bool m_mounted = false;
    QString m_problem;
};

} // namespace OwnMounts
