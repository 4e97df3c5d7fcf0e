// How long the event loop ever stands still while a host misbehaves: the
// whole program (offscreen windows, listener, overlay pages) in this process,
// a 1 ms heartbeat timer whose gaps are recorded, and the scoring-host
// simulator in each of its fault modes; also a host given by a name that the
// resolver never answers, and a host scan's probes. Every gap must stay
// under 20 ms. Prints one line per case (the longest gap, how many gaps were
// over 5 ms, the time from the notification to the transfer's end, the beats
// counted, how it ended); exits 1 when a gap was longer. Then the same for
// hostile clients of the overlay pages, each for a few seconds: a WebSocket
// that pings and never reads, the connection cap kept full of heads that
// never end while a page is asked for, a template's file swapped for a FIFO
// and a link while it is asked for, and 50 downloads of a 16 MiB template
// file never read; for these the column after the gap is the most memory
// the program took meanwhile, over what it had before. Last, the relay to an
// MQTT broker while records keep coming: a broker that answers, one that
// never answers, one that stops reading, a refused connection, a wrong
// password, a broker name the resolver never answers, and the broker killed
// and started again; the column after the gap is records imported of sent.
// Then floods from a hundred loopback addresses: forged notifications
// (texts sorting ahead naming a host that never answers the connect; naming
// a host that accepts and never answers; the bypass "0" under a host filter)
// while a real host that has delivered before sends seven records, and
// 60,000 announcements during a scan. Prints the longest gap, the real
// host's worst and median delay from notification to import (12000: not
// shown within 12 s), how many of the seven came within 1 s, and memory
// growth; these gaps are reported, not held to the 20 ms.
//   unshare -n sh -c 'ip link set lo up && build/bin/bench_stall'
// It enters network and mount namespaces of its own (root, or a user
// namespace), so the silent resolver it puts in place touches nothing else.
#include "bench/BenchSupport.h"
#include "core/CrashReporter.h"
#include "core/DataFolder.h"
#include "core/QuorvaneApplication.h"
#include "core/QuorvaneProgram.h"
#include "link/DiscoveryProbe.h"
#include "link/Hosts.h"
#include "link/RadioList.h"
#include "relay/RelayStatus.h"
#include "support/OwnMounts.h"
#include "support/HostileClients.h"
#include "support/MosquittoBroker.h"
#include "support/OwnNetwork.h"
#include "support/RecordBuilder.h"
#include "support/RawBrokerFake.h"
#include "web/OverlayServer.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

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
    // The next gap starts afresh: the time the benchmark itself blocked
    // (starting a broker, say) is not the program's.
    void skip() { m_last = -1; }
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

// What a blocking GET of `path` got: its status (0: none within 5 s) and body.
std::pair<int, QByteArray> fetch(quint16 port, const QByteArray &path)
{
    const int fd = HostileClients::connectTo(port, true);
    timeval patience{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    const QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                               + "\r\nConnection: close\r\n\r\n";
    (void)::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    QByteArray raw;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0)
            break;
        raw.append(chunk, got);
    }
    ::close(fd);
    const int status = raw.startsWith("HTTP/1.1 ") ? raw.mid(9, 3).toInt() : 0;
    return {status, raw.mid(raw.indexOf("\r\n\r\n") + 4)};
}

// On its own thread, `path` asked for again and again until the object goes:
// how often, how often with `good` answered, the slowest answer.
class Asker
{
public:
    Asker(quint16 port, QByteArray path, std::function<bool(int, const QByteArray &)> good)
    {
        m_thread = std::thread([=, this] {
            while (!m_stop) {
                QElapsedTimer clock;
                clock.start();
                const auto [status, body] = fetch(port, path);
                m_slowestMs = std::max<qint64>(m_slowestMs, clock.elapsed());
                ++m_asked;
                m_good += good(status, body);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~Asker()
    {
        m_stop = true;
        m_thread.join();
    }
    long asked() const { return m_asked; }
    long good() const { return m_good; }
    qint64 slowestMs() const { return m_slowestMs; }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_asked{0};
    std::atomic<long> m_good{0};
    std::atomic<qint64> m_slowestMs{0};
};

// Forged datagrams from 127.0.1.1 and the 99 addresses after it.
class Flood
{
public:
    Flood(quint16 port, const QString &text, int count, int perSecond, int pad = 0)
    {
        m_process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/lanflood"));
        m_process.setArguments({QStringLiteral("--port"), QString::number(port), QStringLiteral("--sources"),
                                QStringLiteral("100"), QStringLiteral("--count"), QString::number(count),
                                QStringLiteral("--rate"), QString::number(perSecond), QStringLiteral("--pad"),
                                QString::number(pad), QStringLiteral("--text"), text});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start();
    }
    ~Flood()
    {
        m_process.kill();
        runUntil([this] { return m_process.state() == QProcess::NotRunning; }, 3000);
    }
    bool running() const { return m_process.state() != QProcess::NotRunning; }

private:
    QProcess m_process;
};

struct FloodCase
{
    const char *name;
    QString text; // %n: the datagram's number
    int perSecond;
    QString hostFilter;
};

enum class RelayFault { None, NeverAnswers, StopsReading, Refused, WrongPassword, NotResolved, KilledAndBack };

struct RelayCase
{
    const char *name;
    RelayFault fault;
    int seconds; // records keep coming this long
};

struct Case
{
    const char *name;
    QString fault;
    QString address; // field 4 of the notification, and where the host listens unless a name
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
    // Each host on an address of its own: one that failed is backed off.
    const QList<Case> cases{
        {"answers (reference)", QStringLiteral("none"), loopback},
        {"silent", QStringLiteral("silent"), QStringLiteral("127.0.0.11")},
        {"refused", QStringLiteral("refuse"), QStringLiteral("127.0.0.12")},
        {"dropped connect", QStringLiteral("drop-connect"), QStringLiteral("127.0.0.13")},
        {"slow drip", QStringLiteral("drip:100"), QStringLiteral("127.0.0.14")},
        {"huge length", QStringLiteral("huge-length"), QStringLiteral("127.0.0.15")},
        {"name not resolved", QStringLiteral("none"), QStringLiteral("silent-resolver.example")},
    };

    std::printf("%-22s %10s %8s %9s %6s  %s\n", "case", "longest ms", "> 5 ms", "ended ms", "beats", "how it ended");
    bool allUnder = true;
    for (const Case &c : cases) {
        const bool byName = QHostAddress(c.address).isNull();
        if (byName && (!resolver || !resolver->problem().isEmpty())) {
            std::printf("%-22s skipped: %s\n", c.name,
                        qPrintable(resolver ? resolver->problem() : QStringLiteral("no namespaces: ") + mounts));
            continue;
        }
        Host host({QStringLiteral("--name"), QStringLiteral("STALL"), QStringLiteral("--bind"),
                   byName ? QStringLiteral("127.0.0.16") : c.address,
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

    // Notification floods while the real host sends seven records.
    {
        const QString real = QStringLiteral("127.0.0.2");
        const QStringList common{QStringLiteral("--target"), loopback, QStringLiteral("--notify-port"),
                                 QString::number(listenPort), QStringLiteral("--xfer-port"),
                                 QString::number(transferPort), QStringLiteral("--probe-port"),
                                 QString::number(BenchSupport::freeUdpPort())};
        const QString record = RecordBuilder().set(QStringLiteral("DiverA"), QStringLiteral("Real")).line();
        Host realHost(QStringList{QStringLiteral("--name"), QStringLiteral("REAL"), QStringLiteral("--bind"), real,
                                  QStringLiteral("--record"), record, QStringLiteral("--stdin")}
                      + common);
        Host silent(QStringList{QStringLiteral("--name"), QStringLiteral("SILENT"), QStringLiteral("--bind"),
                                QStringLiteral("127.0.0.3"), QStringLiteral("--fault"), QStringLiteral("silent"),
                                QStringLiteral("--record"), record, QStringLiteral("--stdin")}
                    + common);
        Host unreachable(QStringList{QStringLiteral("--name"), QStringLiteral("UNREACHABLE"), QStringLiteral("--bind"),
                                     QStringLiteral("127.0.0.4"), QStringLiteral("--fault"),
                                     QStringLiteral("drop-connect"), QStringLiteral("--record"), record,
                                     QStringLiteral("--stdin")}
                         + common);
        if (!realHost.waitFor(QStringLiteral("ready")) || !silent.waitFor(QStringLiteral("ready"))
            || !unreachable.waitFor(QStringLiteral("ready"))) {
            std::fprintf(stderr, "floods: the simulators did not start\n");
            return 2;
        }
        int imported = 0;
        QDateTime lastAt;
        QObject::connect(&dm.feed(), &FeedStatus::changed, [&] {
            const auto &update = dm.feed().lastUpdate();
            if (update && update->host == QStringLiteral("REAL") && update->at != lastAt) {
                lastAt = update->at;
                ++imported;
            }
        });
        realHost.command("notify");
        if (!runUntil([&] { return imported == 1; }, 5000)) {
            std::fprintf(stderr, "floods: the real host's first record never came\n");
            return 2;
        }
        const QList<FloodCase> floods{
            {"flood: ahead, no connect", QStringLiteral("UPDATE|0%n|FORGED|1|127.0.0.4|^"), 200, QString()},
            {"flood: silent host", QStringLiteral("UPDATE|0%n|FORGED|1|127.0.0.3|^"), 20, QString()},
            {"flood: bypass 0", QStringLiteral("UPDATE|0%n|FORGED|0|127.0.0.3|^"), 200, QStringLiteral("REAL")},
        };
        std::printf("%-26s %10s %8s %14s %10s %8s %10s\n", "flood", "longest ms", "> 5 ms", "real worst ms",
                    "median ms", "+RSS MB", "in 1 s");
        for (const FloodCase &f : floods) {
            dm.setHostFilter(f.hostFilter);
            runFor(6000); // the last case's back-offs and transfers over
            const long before = BenchSupport::residentKiB();
            heartbeat.reset();
            Flood flood(listenPort, f.text, f.perSecond * 14, f.perSecond);
            runFor(1000);
            std::vector<double> delays;
            for (int i = 0; i < 7; ++i) {
                const int want = imported + 1;
                QElapsedTimer since;
                since.start();
                realHost.command(QStringLiteral("record %1").arg(RecordBuilder()
                                                                     .set(QStringLiteral("DiverA"),
                                                                          QStringLiteral("Real %1").arg(i))
                                                                     .line())
                                     .toUtf8());
                const bool shown = runUntil([&] { return imported >= want; }, 12000);
                delays.push_back(shown ? double(since.elapsed()) : 12000.0);
                runFor(1500 - int(since.elapsed() % 1500));
            }
            const double longest = heartbeat.longestMs();
            const long grown = BenchSupport::residentKiB() - before;
            const auto inTime = std::count_if(delays.begin(), delays.end(), [](double ms) { return ms <= 1000; });
            // 12000: not shown within 12 s.
            std::printf("%-26s %10.2f %8d %14.0f %10.0f %8.1f %8lld/7\n", f.name, longest, heartbeat.over5(),
                        *std::max_element(delays.begin(), delays.end()), BenchSupport::percentile(delays, 0.5),
                        double(grown) / 1024.0, static_cast<long long>(inTime));
        }
        dm.setHostFilter(QString());
    }

    // 60,000 announcements with unique names, half of them 8,000 bytes long,
    // during a scan; then the scan's end fills the host list.
    {
        DiscoveryProbe::Seams probeSeams;
        probeSeams.destination = QHostAddress::LocalHost;
        probeSeams.port = BenchSupport::freeUdpPort();
        TfrmHosts hosts(dm, probeSeams);
        hosts.show();
        runFor(300);
        const long before = BenchSupport::residentKiB();
        heartbeat.reset();
        hosts.scanTimer().setInterval(60000);
        hosts.ScanItem->trigger();
        {
            Flood longNames(listenPort, QStringLiteral("TARNWELL|%n|^"), 30000, 10000, 7990);
            Flood shortNames(listenPort, QStringLiteral("TARNWELL|forged-%n-%s|^"), 30000, 10000);
            runUntil([&] { return !longNames.running() && !shortNames.running(); }, 60000);
            runFor(200);
        }
        const double floodLongest = heartbeat.longestMs();
        const long grown = BenchSupport::residentKiB() - before;
        heartbeat.reset();
        runFor(20); // a beat before, so the scan end's own gap counts
        QElapsedTimer scanEnd;
        scanEnd.start();
        hosts.ScanTimerTimer();
        const qint64 scanEndMs = scanEnd.elapsed();
        runFor(200);
        std::printf("%-26s %10.2f %8d  +RSS %.1f MB, %lld names kept\n", "flood: announcements", floodLongest,
                    heartbeat.over5(), double(grown) / 1024.0,
                    static_cast<long long>(dm.DiscoveredHosts().count()));
        std::printf("%-26s %10.2f %8s  %lld ms to fill %d entries; \"%s\"\n", "scan end after it",
                    heartbeat.longestMs(), "", static_cast<long long>(scanEndMs), hosts.rgpHosts->count(),
                    qPrintable(hosts.lblScan->text()));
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

    // The pages' hostile clients; what they are refused is logged, not printed here.
    QLoggingCategory::setFilterRules(QStringLiteral("quorvane.web.warning=false\nquorvane.web.info=false"));
    OverlayServer *server = program->overlayServer();
    if (!server || !server->isListening()) {
        std::fprintf(stderr, "the overlay pages do not answer\n");
        return 2;
    }
    const quint16 webPort = server->port();
    const QDir dataDir(dm.DataDir());
    dataDir.mkpath(QStringLiteral("Pages/race"));
    dataDir.mkpath(QStringLiteral("Pages/big"));
    dataDir.mkpath(QStringLiteral("stage"));
    {
        QFile secret(dataDir.filePath(QStringLiteral("secret.txt")));
        secret.open(QIODevice::WriteOnly);
        secret.write("SECRET beside Pages");
        QFile big(dataDir.filePath(QStringLiteral("Pages/big/clip.png")));
        big.open(QIODevice::WriteOnly);
        big.write(QByteArray(16 * 1024 * 1024, 'b'));
    }
    long peakKiB = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&peakKiB] { peakKiB = std::max(peakKiB, BenchSupport::residentKiB()); });
    sampler.start(20);
    // Runs `during` with the heartbeat and the memory watched; prints its line.
    const auto flooded = [&](const char *name, const std::function<QString()> &during) {
        runFor(300);
        const long before = BenchSupport::residentKiB();
        peakKiB = before;
        heartbeat.reset();
        const QString how = during();
        allUnder &= heartbeat.longestMs() < LimitMs;
        std::printf("%-22s %10.2f %8d %+8.1fM %6ld  %s\n", name, heartbeat.longestMs(), heartbeat.over5(),
                    double(peakKiB - before) / 1024.0, heartbeat.beats(), qPrintable(how));
    };
    std::printf("%-22s %10s %8s %9s %6s  %s\n", "pages' clients", "longest ms", "> 5 ms", "memory", "beats", "what came of it");
    flooded("ping flood, unread", [&] {
        HostileClients::PingFlood flood(webPort);
        runFor(3000);
        return QStringLiteral("closed %1 times; %2 MB of pings sent").arg(flood.closed()).arg(double(flood.sent()) / 1e6, 0, 'f', 0);
    });
    flooded("cap of unended heads", [&] {
        HostileClients::HalfHeads flood(webPort, PageLimits::MostConnections + 50);
        runFor(1000);
        Asker page(webPort, "/dive", [](int status, const QByteArray &) { return status == 200; });
        runFor(4000);
        return QStringLiteral("a page in at its first try %1 of %2 times (slowest %3 ms); heads reopened %4 times")
            .arg(page.good()).arg(page.asked()).arg(page.slowestMs()).arg(flood.reopened());
    });
    flooded("template FIFO, link", [&] {
        HostileClients::TemplateSwapper swapper(dataDir.filePath(QStringLiteral("Pages/race")), dataDir.filePath(QStringLiteral("stage")),
                                                true, dataDir.filePath(QStringLiteral("secret.txt")), 3);
        Asker asker(webPort, "/pages/race/race.txt", [](int status, const QByteArray &body) {
            return (status == 200 && body == "inside") || status == 403 || status == 404;
        });
        runUntil([&] { return !swapper.running(); }, 10000);
        return QStringLiteral("%1 of %2 answers right (the rest a FIFO's bytes or a file outside); slowest %3 ms")
            .arg(asker.good()).arg(asker.asked()).arg(asker.slowestMs());
    });
    flooded("50 unread downloads", [&] {
        std::vector<int> held;
        const QByteArray request = "GET /pages/big/clip.png HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(webPort) + "\r\n\r\n";
        for (int i = 0; i < 50; ++i) {
            const int fd = HostileClients::connectTo(webPort, true);
            const int small = 4096;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            (void)::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
            held.push_back(fd);
        }
        runFor(2000);
        const int open = server->connectionCount();
        for (const int fd : held)
            ::close(fd);
        runFor(300);
        return QStringLiteral("%1 downloads held open").arg(open);
    });

    // The relay's broker misbehaving while records keep coming, four a
    // second: a program of its own for each case, as its [Relay] settings
    // are read at its start. The never answering broker and the one that
    // stops reading run until the relay gives up on them and tries again.
    program.reset();
    {
        const QString password = QStringLiteral("stall-pass");
        MosquittoBroker::Options options;
        options.users = {{QStringLiteral("venue"), password}};
        MosquittoBroker broker(options);
        const bool brokerUp = broker.start();
        QTemporaryDir files;
        const auto writeFile = [&files](const QString &name, const QByteArray &content) {
            QFile file(files.filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write(content);
            return file.fileName();
        };
        const QString right = writeFile(QStringLiteral("right.pw"), password.toUtf8() + '\n');
        const QString wrong = writeFile(QStringLiteral("wrong.pw"), "not it\n");
        Host host({QStringLiteral("--name"), QStringLiteral("RELAYHOST"), QStringLiteral("--bind"),
                   QStringLiteral("127.0.0.2"), QStringLiteral("--target"), loopback, QStringLiteral("--notify-port"),
                   QString::number(listenPort), QStringLiteral("--xfer-port"), QString::number(transferPort),
                   QStringLiteral("--probe-port"), QString::number(BenchSupport::freeUdpPort()), QStringLiteral("--record"),
                   RecordBuilder().set(QStringLiteral("DiverA"), QStringLiteral("Relay 0")).line(),
                   QStringLiteral("--stdin")});
        if (!host.waitFor(QStringLiteral("ready"))) {
            std::fprintf(stderr, "relay: the simulator did not start\n");
            return 2;
        }
        const QList<RelayCase> relayCases{
            {"relay: answers (ref.)", RelayFault::None, 5},
            {"relay: never answers", RelayFault::NeverAnswers, 13},
            {"relay: stops reading", RelayFault::StopsReading, 40},
            {"relay: refused", RelayFault::Refused, 5},
            {"relay: wrong password", RelayFault::WrongPassword, 5},
            {"relay: name unresolved", RelayFault::NotResolved, 6},
            {"relay: broker killed", RelayFault::KilledAndBack, 9},
        };
        std::printf("%-22s %10s %8s %9s %6s  %s\n", "relay", "longest ms", "> 5 ms", "imported", "beats",
                    "what the relay says at the end");
        int sequence = 0;
        for (const RelayCase &c : relayCases) {
            const bool real = c.fault == RelayFault::None || c.fault == RelayFault::WrongPassword
                              || c.fault == RelayFault::KilledAndBack;
            if (real && !brokerUp) {
                std::printf("%-22s skipped: %s\n", c.name, qPrintable(broker.failure()));
                continue;
            }
            if (c.fault == RelayFault::NotResolved && (!resolver || !resolver->problem().isEmpty())) {
                std::printf("%-22s skipped: %s\n", c.name,
                            qPrintable(resolver ? resolver->problem() : QStringLiteral("no namespaces: ") + mounts));
                continue;
            }
            std::unique_ptr<RawBrokerFake> silent;
            QString url = broker.url();
            switch (c.fault) {
            case RelayFault::NeverAnswers:
            case RelayFault::StopsReading:
                silent = std::make_unique<RawBrokerFake>(c.fault == RelayFault::NeverAnswers
                                                             ? RawBrokerFake::Behaviour::NeverAnswer
                                                             : RawBrokerFake::Behaviour::AnswerThenStopReading,
                                                         QHostAddress(QStringLiteral("127.0.0.21")));
                url = silent->url();
                break;
            case RelayFault::Refused: url = QStringLiteral("mqtt://127.0.0.23:1883"); break;
            case RelayFault::NotResolved: url = QStringLiteral("mqtt://silent-resolver.example:1883"); break;
            default: break;
            }
            QTemporaryDir caseData;
            const QString folder = DataFolder::in(caseData.path());
            QDir().mkpath(folder);
            QFile ini(folder + QStringLiteral("Quorvane.ini"));
            ini.open(QIODevice::WriteOnly);
            ini.write(QStringLiteral("[Relay]\r\nBroker=%1\r\nTopic=bench/stall\r\nUser=venue\r\nPasswordFile=%2\r\n")
                          .arg(url, c.fault == RelayFault::WrongPassword ? wrong : right)
                          .toUtf8());
            ini.close();
            TDM::Seams relaySeams = BenchSupport::seamsFor(caseData.path(), dialogs);
            relaySeams.listenPort = listenPort;
            relaySeams.transferPort = transferPort;
            auto venue = std::make_unique<QuorvaneProgram>(relaySeams, 0);
            if (!venue->startedUp()) {
                std::fprintf(stderr, "%s: the program did not start\n", c.name);
                return 2;
            }
            int imported = 0;
            QDateTime lastAt;
            QObject::connect(&venue->dm().feed(), &FeedStatus::changed, [&] {
                const auto &update = venue->dm().feed().lastUpdate();
                if (update && update->at != lastAt) {
                    lastAt = update->at;
                    ++imported;
                }
            });
            runFor(300);
            heartbeat.reset();
            QElapsedTimer clock;
            clock.start();
            int sent = 0;
            bool killed = false, back = false;
            while (clock.elapsed() < c.seconds * 1000) {
                const int want = imported + 1;
                host.command(QStringLiteral("record %1")
                                 .arg(RecordBuilder().set(QStringLiteral("DiverA"), QStringLiteral("Relay %1").arg(++sequence)).line())
                                 .toUtf8());
                ++sent;
                runUntil([&] { return imported >= want; }, 5000);
                runFor(250);
                if (c.fault == RelayFault::KilledAndBack && !killed && clock.elapsed() > c.seconds * 1000 / 3) {
                    broker.kill();
                    heartbeat.skip();
                    killed = true;
                } else if (killed && !back && clock.elapsed() > c.seconds * 2000 / 3) {
                    broker.start();
                    heartbeat.skip();
                    back = true;
                }
            }
            runFor(200);
            const RelayStatus &relay = venue->dm().relay();
            allUnder &= heartbeat.longestMs() < LimitMs;
            std::printf("%-22s %10.2f %8d %6d/%-2d %6ld  %s%s\n", c.name, heartbeat.longestMs(), heartbeat.over5(), imported,
                        sent, heartbeat.beats(), relay.isConnected() ? "connected" : "not connected",
                        qPrintable((relay.lastError().isEmpty() ? QString() : QStringLiteral("; ") + relay.lastError())
                                   + (silent ? QStringLiteral("; %1 connections taken").arg(silent->connections())
                                             : QString())));
            venue.reset();
        }
    }

    std::printf("every gap under %lld ms: %s\n", static_cast<long long>(LimitMs), allUnder ? "yes" : "NO");
    resolver.reset();
    program.reset();
    CrashReporter::setGlobal(nullptr);
    return allUnder ? 0 : 1;
}
