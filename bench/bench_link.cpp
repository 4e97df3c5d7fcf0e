// The LAN link end to end, in this process: the whole program (offscreen
// windows) with its real listener, and the scoring-host simulator serving
// update files on loopback. Run it inside a private network namespace:
//   unshare -n sh -c 'ip link set lo up && build/bin/bench_link'
//
// NotificationToOverlay: from a notification datagram leaving the host to the
//   overlay windows refreshed (the last step of the display step), per record;
//   back to back (gap 0) and with the program idle in between (gap 200 ms).
// FloodWithOneRealNotification: 10,000 junk and duplicate datagrams a second
//   for 10 s with one real notification among them; that one must still reach
//   the store, memory must stay flat, and the event loop must answer at once.
// FloodFromOneSender: 200,000 distinct notifications from 127.0.0.1, all
//   sorting before the real one, which a second host (127.0.0.2) sends in the
//   middle of the flood; it must be shown within 1 s, with memory growth
//   under 20 MB.
#include "bench/BenchSupport.h"
#include "core/CrashReporter.h"
#include "core/QuorvaneApplication.h"
#include "core/QuorvaneProgram.h"
#include "overlays/OverlayDisplay.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
struct CountingView : CrashView
{
    int reports = 0;
    void showReport(const CrashReport &) override { ++reports; }
};
CountingView g_reports;

// Passes every call on to the windows and notes when the last one of a
// display step has run.
class TimedDisplay : public ScoreDisplay
{
public:
    explicit TimedDisplay(ScoreDisplay &windows) : m_windows(windows) {}
    QElapsedTimer clock;
    qint64 refreshedNs = -1;
    qint64 displayStepNs = -1;

    void showDiveWindow(bool synchro) override
    {
        displayStepNs = clock.nsecsElapsed();
        m_windows.showDiveWindow(synchro);
    }
    void updateSynchroPair() override { m_windows.updateSynchroPair(); }
    void refreshDiveVisibility(bool synchro) override { m_windows.refreshDiveVisibility(synchro); }
    void refreshRankList() override { m_windows.refreshRankList(); }
    void refreshStartList() override { m_windows.refreshStartList(); }
    void refreshJudgePanel() override { m_windows.refreshJudgePanel(); }
    void closeListQueries() override { m_windows.closeListQueries(); }
    void setNextPageEnabled(bool enabled) override
    {
        m_windows.setNextPageEnabled(enabled);
        refreshedNs = clock.nsecsElapsed();
    }

private:
    ScoreDisplay &m_windows;
};

QString record(int n, int entries = 30)
{
    QStringList items = {QStringLiteral("BENCH"), QStringLiteral("1"), QString::number(n), QStringLiteral("12:00")};
    for (const ColumnDef &column : ScoreTables::ScoreB) {
        switch (column.kind) {
        case ColumnKind::Boolean: items.append(QStringLiteral("F")); break;
        case ColumnKind::Integer: items.append(QStringLiteral("1")); break;
        case ColumnKind::Text: items.append(QString(std::min(column.size, 3), QLatin1Char('x'))); break;
        }
    }
    items[4 + ScoreTables::scoreBIndex(QStringLiteral("DiverA"))] = QStringLiteral("Diver %1").arg(n);
    for (int i = 1; i <= entries; ++i)
        items << QString::number(i) << QStringLiteral("%1.50").arg(300 - i) << QStringLiteral("2")
              << QStringLiteral("Entry %1").arg(i) << QString::number(i) << QStringLiteral("CLB");
    return items.join(QLatin1Char('|')) + QStringLiteral("|^");
}

// The program and a simulator that serves its files but sends its own
// notifications nowhere, so the benchmark knows when each one leaves.
struct Rig
{
    QTemporaryDir data;
    BenchSupport::QuietDialogs dialogs;
    quint16 listenPort = BenchSupport::freeUdpPort();
    quint16 transferPort = BenchSupport::freeTcpPort();
    // Where the simulated host serves its file and what its notifications say.
    QString hostAddress = QStringLiteral("127.0.0.1");
    std::unique_ptr<QuorvaneProgram> program;
    std::unique_ptr<TimedDisplay> timed;
    QProcess host;

    bool start()
    {
        TDM::Seams seams = BenchSupport::seamsFor(data.path(), dialogs);
        seams.listenPort = listenPort;
        seams.transferPort = transferPort;
        program = std::make_unique<QuorvaneProgram>(std::move(seams));
        if (!program->startedUp() || !program->display())
            return false;
        timed = std::make_unique<TimedDisplay>(*program->display());
        timed->clock.start();
        program->dm().dispatch().setDisplay(timed.get());

        host.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/hostsim"));
        host.setArguments({QStringLiteral("--bind"), hostAddress, QStringLiteral("--xfer-port"),
                           QString::number(transferPort), QStringLiteral("--notify-port"),
                           QString::number(BenchSupport::freeUdpPort()), QStringLiteral("--probe-port"),
                           QString::number(BenchSupport::freeUdpPort()), QStringLiteral("--record"), record(0),
                           QStringLiteral("--stdin")});
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host.start();
        return host.waitForStarted(5000) && waitForLine("ready");
    }

    ~Rig()
    {
        host.write("quit\n");
        host.waitForFinished(3000);
        if (program)
            program->dm().dispatch().setDisplay(program->display());
    }

    bool waitForLine(const char *prefix)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            while (host.canReadLine())
                if (host.readLine().startsWith(prefix))
                    return true;
            host.waitForReadyRead(50);
        }
        return false;
    }

    // Makes `text` the file the host serves, without a notification reaching us.
    bool serve(const QString &text)
    {
        host.write("record " + text.toUtf8() + '\n');
        return waitForLine("notified");
    }

    QByteArray notification(int sequence) const
    {
        return QStringLiteral("UPDATE|%1|BENCHHOST|1|%2|^").arg(sequence).arg(hostAddress).toUtf8();
    }
};

void NotificationToOverlay(benchmark::State &state)
{
    Rig rig;
    if (!rig.start()) {
        state.SkipWithError("could not start the program and the simulator");
        return;
    }
    QUdpSocket sender;
    int n = 0;
    std::vector<double> latencies, toDisplay;
    for (auto _ : state) {
        ++n;
        if (!rig.serve(record(n))) {
            state.SkipWithError("the simulator did not take the record");
            return;
        }
        // With a gap the update timer has switched itself off: the notification
        // waits a whole first tick. Without one it lands in a running timer.
        QElapsedTimer gap;
        gap.start();
        while (gap.elapsed() < state.range(0))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        rig.timed->refreshedNs = -1;
        const qint64 sent = rig.timed->clock.nsecsElapsed();
        sender.writeDatagram(rig.notification(n), QHostAddress::LocalHost, rig.listenPort);
        QElapsedTimer waited;
        waited.start();
        while (rig.timed->refreshedNs < 0 && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (rig.timed->refreshedNs < 0) {
            state.SkipWithError("the overlay was never refreshed");
            return;
        }
        const double seconds = static_cast<double>(rig.timed->refreshedNs - sent) / 1e9;
        latencies.push_back(seconds);
        toDisplay.push_back(static_cast<double>(rig.timed->displayStepNs - sent) / 1e9);
        state.SetIterationTime(seconds);
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2] * 1e3;
    state.counters["max_ms"] = latencies.back() * 1e3;
    std::sort(toDisplay.begin(), toDisplay.end());
    // When the display step began: the rest is the windows' own refresh.
    state.counters["display_step_ms"] = toDisplay[toDisplay.size() / 2] * 1e3;
}
BENCHMARK(NotificationToOverlay)->ArgName("gap_ms")->Arg(0)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

void FloodWithOneRealNotification(benchmark::State &state)
{
    Rig rig;
    if (!rig.start() || !rig.serve(record(4242))) {
        state.SkipWithError("could not start the program and the simulator");
        return;
    }
    for (auto _ : state) {
        // Settle first: the first seconds grow the heap for reasons of their own.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const long before = BenchSupport::residentKiB();

        std::atomic<bool> done{false};
        std::atomic<long> sentCount{0};
        const quint16 port = rig.listenPort;
        const QByteArray real = rig.notification(4242);
        std::thread flood([&] {
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // Junk of every kind, and a host that keeps announcing an update
            // nobody can fetch (refused), duplicates of one another.
            const QByteArray junk[] = {"HELLO", "UPDATE|no end marker", QByteArray(9000, 'x'), "TARNWELL|^",
                                       "UPDATE|9|OTHERHOST|1|127.0.0.3|^", "UPDATE|9|OTHERHOST|1|127.0.0.3|^\r\n",
                                       "\x01\x02\xff|^", "UPDATE|9|OTHERHOST|1|^"};
            QElapsedTimer clock;
            clock.start();
            long n = 0;
            while (clock.elapsed() < 10000) {
                // 10,000 a second, in bursts of ten every millisecond.
                for (int i = 0; i < 10; ++i, ++n) {
                    const QByteArray &payload = n == 50000 ? real : junk[n % std::size(junk)];
                    ::sendto(fd, payload.constData(), static_cast<size_t>(payload.size()), 0,
                             reinterpret_cast<const sockaddr *>(&to), sizeof to);
                }
                const qint64 next = (n / 10) * 1000000;
                while (clock.nsecsElapsed() < next)
                    std::this_thread::yield();
            }
            sentCount = n;
            ::close(fd);
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        flood.join();
        // Let the queue drain.
        QElapsedTimer drain;
        drain.start();
        while (drain.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const long after = BenchSupport::residentKiB();

        // Responsive: a posted event answered at once.
        QElapsedTimer answer;
        answer.start();
        bool answered = false;
        QTimer::singleShot(0, [&answered] { answered = true; });
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.counters["answer_ms"] = static_cast<double>(answer.nsecsElapsed()) / 1e6;
        state.counters["sent"] = static_cast<double>(sentCount);
        state.counters["rss_growth_MB"] = static_cast<double>(after - before) / 1024.0;
        const bool shown = rig.program->dm().store().scoreBValue(ScoreBField::DiverA).toString()
                           == QStringLiteral("Diver 4242");
        state.counters["real_one_shown"] = shown ? 1 : 0;
        state.counters["failed_transfers"] = g_reports.reports;
        if (!shown)
            state.SkipWithError("the real notification was lost in the flood");
    }
}
BENCHMARK(FloodWithOneRealNotification)->Unit(benchmark::kSecond)->Iterations(1);

int boundUdpSocket(const char *address)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &from.sin_addr);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr *>(&from), sizeof from) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void FloodFromOneSender(benchmark::State &state)
{
    Rig rig;
    rig.hostAddress = QStringLiteral("127.0.0.2");
    if (!rig.start() || !rig.serve(record(7777))) {
        state.SkipWithError("could not start the program and the simulator on 127.0.0.2");
        return;
    }
    const long total = 200000;
    const long perSecond = state.range(0);
    TDM &dm = rig.program->dm();
    long handedOver = 0;
    QObject::connect(&dm.listener(), &UpdateListener::datagramReceived, [&handedOver] { ++handedOver; });
    for (auto _ : state) {
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const long before = BenchSupport::residentKiB();
        const int reportsBefore = g_reports.reports;
        handedOver = 0;
        rig.timed->refreshedNs = -1;

        std::atomic<bool> done{false};
        std::atomic<qint64> realSentNs{-1};
        const quint16 port = rig.listenPort;
        const QByteArray real = rig.notification(7777);
        const QElapsedTimer &clock = rig.timed->clock;
        std::thread flood([&] {
            const int flooder = boundUdpSocket("127.0.0.1");
            const int host = boundUdpSocket("127.0.0.2");
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const auto send = [&to](int fd, const QByteArray &payload) {
                ::sendto(fd, payload.constData(), static_cast<size_t>(payload.size()), 0,
                         reinterpret_cast<const sockaddr *>(&to), sizeof to);
            };
            QElapsedTimer paced;
            paced.start();
            for (long n = 0; n < total && flooder >= 0 && host >= 0; ++n) {
                // Every one a new text, each sorting before the real one, and
                // fetched from an address that refuses.
                send(flooder, "UPDATE|0" + QByteArray::number(n).rightJustified(7, '0') + "|FLOODHOST|1|127.0.0.1|^");
                if (n == total / 2) {
                    realSentNs = clock.nsecsElapsed();
                    send(host, real);
                }
                const qint64 next = (n + 1) * 1000000000 / perSecond;
                while (paced.nsecsElapsed() < next)
                    std::this_thread::yield();
            }
            if (flooder >= 0)
                ::close(flooder);
            if (host >= 0)
                ::close(host);
            done = true;
        });
        qsizetype mostQueued = 0;
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            mostQueued = std::max(mostQueued, dm.PendingUpdates().count());
        }
        flood.join();
        QElapsedTimer after;
        after.start();
        while (after.elapsed() < 1000 || (rig.timed->refreshedNs < 0 && after.elapsed() < 10000))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const long afterKiB = BenchSupport::residentKiB();

        const bool shown = rig.timed->refreshedNs >= 0
                           && dm.store().scoreBValue(ScoreBField::DiverA).toString() == QStringLiteral("Diver 7777");
        const double shownMs = shown && realSentNs >= 0
                                   ? static_cast<double>(rig.timed->refreshedNs - realSentNs) / 1e6
                                   : -1;
        state.counters["sent"] = static_cast<double>(total + 1);
        state.counters["handed_over"] = static_cast<double>(handedOver);
        state.counters["most_queued"] = static_cast<double>(mostQueued);
        state.counters["flood_fetches"] = g_reports.reports - reportsBefore;
        state.counters["real_shown_ms"] = shownMs;
        state.counters["rss_growth_MB"] = static_cast<double>(afterKiB - before) / 1024.0;
        std::printf("real notification shown after %.1f ms (target 1000 ms); resident memory %+.1f MB (target 20 MB)\n",
                    shownMs, static_cast<double>(afterKiB - before) / 1024.0);
        if (realSentNs < 0)
            state.SkipWithError("could not send from 127.0.0.1 and 127.0.0.2");
        else if (!shown)
            state.SkipWithError("the real notification was not shown within 10 s of the flood's end");
    }
}
BENCHMARK(FloodFromOneSender)->ArgName("per_second")->Arg(20000)->Unit(benchmark::kSecond)->Iterations(1);
} // namespace

int main(int argc, char **argv)
{
    return BenchSupport::runBenchmarks(argc, argv, &g_reports);
}
