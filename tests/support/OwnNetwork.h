#pragma once

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sched.h>
#include <unistd.h>

// Moves the test process itself into a network namespace of its own with
// only loopback up, and routes the limited broadcast (255.255.255.255) onto
// loopback: a broadcast the test sends then reaches the test's own sockets
// and nothing else. Root makes the namespace directly; anyone else through a
// user namespace of their own. Call at the very start of main(), before any
// thread exists. Returns an empty text when it worked, otherwise why not;
// then nothing may be broadcast.
namespace OwnNetwork {

namespace detail {
inline bool writeFile(const char *path, const QByteArray &text)
{
    FILE *file = std::fopen(path, "w");
    if (!file)
        return false;
    const bool ok = std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), file)
                    == static_cast<size_t>(text.size());
    return std::fclose(file) == 0 && ok;
}
} // namespace detail

inline QString enter()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNET) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            return QStringLiteral("no network namespace of its own for this test: %1")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (!detail::writeFile("/proc/self/setgroups", "deny")
            || !detail::writeFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1")
            || !detail::writeFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
            return QStringLiteral("the user namespace's identity could not be mapped");
    }
    if (std::system("ip link set lo up && ip route add 255.255.255.255/32 dev lo src 127.0.0.1") != 0)
        return QStringLiteral("loopback or the broadcast route could not be set up (ip)");
    return {};
}

} // namespace OwnNetwork
