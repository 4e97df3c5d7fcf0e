#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>

#include <unistd.h>

// Starts programs inside a network namespace of their own with only loopback
// up, so nothing they send leaves the machine and each has its own ports.
namespace PrivateNetwork {

inline QStringList unshareArguments()
{
    return ::geteuid() == 0 ? QStringList{QStringLiteral("-n")} : QStringList{QStringLiteral("-rn")};
}

// True when this machine lets us make one (root, or user namespaces).
inline bool available()
{
    static const bool result = [] {
        QProcess probe;
        probe.start(QStringLiteral("unshare"), unshareArguments() + QStringList{QStringLiteral("true")});
        return probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }();
    return result;
}

// Sets up `process` to run `program arguments` in a fresh namespace; the
// process's own pid is the program's (the shell execs it).
inline void prepare(QProcess &process, const QString &program, const QStringList &arguments)
{
    process.setProgram(QStringLiteral("unshare"));
    process.setArguments(unshareArguments()
                         + QStringList{QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                                       QStringLiteral("ip link set lo up && exec \"$0\" \"$@\""), program}
                         + arguments);
}

} // namespace PrivateNetwork

#define QUORVANE_REQUIRE_PRIVATE_NETWORK()                                                                   \
    do {                                                                                                     \
        if (!PrivateNetwork::available())                                                                    \
            QSKIP("This machine cannot make a private network namespace (needs root or user namespaces)"); \
    } while (false)
