#pragma once

// What the end-to-end measurements share: the program's seams with no
// dialog, free loopback ports, a process's resident memory, percentiles,
// turning the event loop for a while, and the main of a Google Benchmark program that
// runs the program in its own process.
#include "core/CrashReporter.h"
#include "core/DiveDM.h"
#include "core/QuorvaneApplication.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace BenchSupport {

struct QuietDialogs : StartupDialogs
{
    void showCriticalError(const QString &) override {}
    int chooseNetworkAddress(const QStringList &) override { return -1; }
};

inline TDM::Seams seamsFor(const QString &dataRoot, StartupDialogs &dialogs)
{
    TDM::Seams seams;
    seams.commonDataFolder = [dataRoot] { return dataRoot; };
    seams.dialogs = &dialogs;
    seams.localAddresses = [] { return QStringList(); };
    seams.systemLocale = [] { return QLocale::c(); };
    seams.listenPort = 0;
    return seams;
}

inline quint16 freeUdpPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

inline quint16 freeTcpPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Of this process, or of the process `pid`.
inline long residentKiB(qint64 pid = 0)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines)
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The value below which `share` of them lie (0.5 the median, 1 the largest); -1 for none.
inline double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

// Turns the event loop until `done` or the time is up; false when it ran out.
template <typename Done>
bool runUntil(Done done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

inline void runFor(int ms)
{
    runUntil([] { return false; }, ms);
}

// Runs the benchmarks given on the command line with the program's
// application object (on the offscreen platform unless one is named) and a
// crash reporter, its reports shown to `view` when there is one.
inline int runBenchmarks(int argc, char **argv, CrashView *view = nullptr)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QuorvaneApplication app(argc, argv);
    CrashReporter reporter;
    reporter.setView(view);
    CrashReporter::setGlobal(&reporter);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CrashReporter::setGlobal(nullptr);
    return 0;
}

} // namespace BenchSupport
