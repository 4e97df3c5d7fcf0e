// How long the event loop ever stands still while a host misbehaves: the
// whole program (offscreen windows, listener, overlay pages) in this process,
// a 1 ms heartbeat timer whose gaps are recorded, and the scoring-host
// simulator in each of its fault modes; also a host given by a name that the
// resolver never answers, and a host scan's probes. Every gap must stay
// under 20 ms. Prints one line per case (the longest gap, how many gaps were
// over 5 ms, the time from the notification to the transfer's end, the beats
// counted, how it ended); exits 1 when a gap was longer.
//   unshare -n sh -c 'ip link set lo up && build/bin/bench_stall'
// It enters network and mount namespaces of its own (root, or a user
// namespace), so the silent resolver it puts in place touches nothing else.
#include "bench/BenchSupport.h"
#include "core/CrashReporter.h"
#include "core/QuorvaneApplication.h"
#include "core/QuorvaneProgram.h"
#include "link/DiscoveryProbe.h"
#include "support/OwnMounts.h"
#include "support/OwnNetwork.h"
#include "support/RecordBuilder.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using BenchSupport::runFor;
using BenchSupport::runUntil;

constexpr qint64 LimitMs = 20;

struct LastReport : CrashView
{
    int reports = 0;
    QString text;
    void showReport(const CrashReport &report) override
    {
        ++reports;
        text = report.where + QStringLiteral(": ") + report.text;
    }
};

// A 1 ms timer; the longest time between two of its ticks since reset().
class Heartbeat
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0) {
                const qint64 gap = now - m_last;
                m_longest = std::max(m_longest, gap);
                if (gap > 5'000'000)
                    ++m_over5;
            }
            m_last = now;
            ++m_beats;
        });
        m_clock.start();
        m_timer.start();
    }
    void reset()
    {
        m_last = -1;
        m_longest = 0;
        m_over5 = 0;
        m_beats = 0;
    }
    double longestMs() const { return static_cast<double>(m_longest) / 1e6; }
    int over5() const { return m_over5; }
    long beats() const { return m_beats; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_longest = 0;
    int m_over5 = 0;
    long m_beats = 0;
};

// The simulator, its lines read from the event loop.
class Host
{
public:
    Host(const QStringList &arguments)
    {
        m_process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/hostsim"));
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                m_lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
        });
        m_process.start();
    }
    ~Host()
    {
        m_process.write("quit\n");
        if (!runUntil([this] { return m_process.state() == QProcess::NotRunning; }, 3000))
            m_process.kill();
        runUntil([this] { return m_process.state() == QProcess::NotRunning; }, 3000);
    }
    bool waitFor(const QString &prefix)
    {
        return runUntil(
            [&] {
                const auto found = std::find_if(m_lines.begin(), m_lines.end(),
                                                [&](const QString &line) { return line.startsWith(prefix); });
                if (found == m_lines.end())
                    return false;
                m_lines.erase(m_lines.begin(), found + 1);
                return true;
            },
            10000);
    }
    void command(const QByteArray &line) { m_process.write(line + '\n'); }

private:
    QProcess m_process;
    QStringList m_lines;
};

struct Case
{
    const char *name;
    QString fault;
    QString address; // field 4 of the notification
};

} // namespace

int main(int argc, char **argv)
{
    // Before any thread exists.
    const QString network = OwnNetwork::enter();
    const QString mounts = network.isEmpty() ? OwnMounts::enter() : network;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QuorvaneApplication app(argc, argv);
    CrashReporter reporter;
    LastReport reports;
    reporter.setView(&reports);
    CrashReporter::setGlobal(&reporter);

    QTemporaryDir data;
    BenchSupport::QuietDialogs dialogs;
    const quint16 listenPort = BenchSupport::freeUdpPort();
    const quint16 transferPort = BenchSupport::freeTcpPort();
    TDM::Seams seams = BenchSupport::seamsFor(data.path(), dialogs);
    seams.listenPort = listenPort;
    seams.transferPort = transferPort;
    auto program = std::make_unique<QuorvaneProgram>(seams, 0);
    if (!program->startedUp()) {
        std::fprintf(stderr, "the program did not start\n");
        return 2;
    }
    TDM &dm = program->dm();
    Heartbeat heartbeat;
    int transfersEnded = 0;
    QObject::connect(&dm.transfer(), &UpdateTransfer::finished, [&transfersEnded] { ++transfersEnded; });
    runFor(500); // settle: the windows' first paint

    std::unique_ptr<OwnMounts::SilentResolver> resolver;
    if (mounts.isEmpty())
        resolver = std::make_unique<OwnMounts::SilentResolver>(data.filePath(QStringLiteral("resolv.conf")));
    const QString loopback = QStringLiteral("127.0.0.1");
    const QList<Case> cases{
        {"answers (reference)", QStringLiteral("none"), loopback},
        {"silent", QStringLiteral("silent"), loopback},
        {"refused", QStringLiteral("refuse"), loopback},
        {"dropped connect", QStringLiteral("drop-connect"), loopback},
        {"slow drip", QStringLiteral("drip:100"), loopback},
        {"huge length", QStringLiteral("huge-length"), loopback},
        {"name not resolved", QStringLiteral("none"), QStringLiteral("silent-resolver.example")},
    };

    std::printf("%-22s %10s %8s %9s %6s  %s\n", "case", "longest ms", "> 5 ms", "ended ms", "beats", "how it ended");
    bool allUnder = true;
    for (const Case &c : cases) {
        if (c.address != loopback && (!resolver || !resolver->problem().isEmpty())) {
            std::printf("%-22s skipped: %s\n", c.name,
                        qPrintable(resolver ? resolver->problem() : QStringLiteral("no namespaces: ") + mounts));
            continue;
        }
        Host host({QStringLiteral("--name"), QStringLiteral("STALL"), QStringLiteral("--bind"), loopback,
                   QStringLiteral("--target"), loopback, QStringLiteral("--address"), c.address,
                   QStringLiteral("--notify-port"), QString::number(listenPort), QStringLiteral("--xfer-port"),
                   QString::number(transferPort), QStringLiteral("--probe-port"),
                   QString::number(BenchSupport::freeUdpPort()), QStringLiteral("--fault"), c.fault,
                   QStringLiteral("--record"), RecordBuilder().set(QStringLiteral("DiverA"), QStringLiteral("Stall")).line(), QStringLiteral("--stdin")});
        if (!host.waitFor(QStringLiteral("ready"))) {
            std::fprintf(stderr, "%s: the simulator did not start\n", c.name);
            return 2;
        }
        runFor(100);
        reports.reports = 0;
        reports.text = QStringLiteral("(no report)");
        heartbeat.reset();
        const int endedBefore = transfersEnded;
        QElapsedTimer busy;
        busy.start();
        host.command("notify");
        if (!runUntil([&] { return transfersEnded > endedBefore; }, 15000)) {
            std::fprintf(stderr, "%s: no transfer ended\n", c.name);
            return 2;
        }
        const qint64 busyMs = busy.elapsed();
        runFor(100);
        allUnder &= heartbeat.longestMs() < LimitMs;
        std::printf("%-22s %10.2f %8d %9lld %6ld  %s\n", c.name, heartbeat.longestMs(), heartbeat.over5(),
                    static_cast<long long>(busyMs), heartbeat.beats(),
                    qPrintable(reports.reports == 0 ? QStringLiteral("imported") : reports.text));
    }

    // A host scan's three probes and their pauses, to a socket nobody reads.
    {
        DiscoveryProbe::Seams probeSeams;
        probeSeams.destination = QHostAddress::LocalHost;
        probeSeams.port = BenchSupport::freeUdpPort();
        DiscoveryProbe probe(probeSeams);
        heartbeat.reset();
        QElapsedTimer scan;
        scan.start();
        probe.sendProbes();
        runUntil([&] { return !probe.isSending(); }, 2000);
        const qint64 scanMs = scan.elapsed();
        runFor(50);
        allUnder &= heartbeat.longestMs() < LimitMs;
        std::printf("%-22s %10.2f %8d %9lld %6ld  %s\n", "scan probes", heartbeat.longestMs(), heartbeat.over5(),
                    static_cast<long long>(scanMs), heartbeat.beats(), "three probes sent");
    }

    std::printf("every gap under %lld ms: %s\n", static_cast<long long>(LimitMs), allUnder ? "yes" : "NO");
    resolver.reset();
    program.reset();
    CrashReporter::setGlobal(nullptr);
    return allUnder ? 0 : 1;
}
