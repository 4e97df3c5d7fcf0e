// The relay through a real mosquitto, the program's real binary twice: the
// venue in this benchmark's own network namespace with the scoring host
// played here, the follower in a namespace of its own linked by a veth pair.
//   unshare -n sh -c 'ip link set lo up && build/bin/bench_relay [--quick]'
// (needs root for the follower's namespace). Prints:
//   venue->follower  from the venue's WebSocket page getting a record's state
//                    to the follower's page getting it: median, 90th
//                    percentile (target <= 20 ms)
//   notify->follower from the notification leaving to the follower's page
//   cpu/record       the venue's CPU time per record (/proc, every thread) at about 10
//                    records a second with the relay off, on with no
//                    subscriber, and on with 1,000 subscribers of its state
//                    on the broker (target: at most 0.3 ms over off); off
//                    measured first and last, and the event loop's thread
//                    apart from the rest
//   holding          how many of the 1,000 hold the newest state at the end
// Timings are printed, never held to a limit here.
#include "BenchSupport.h"
#include "support/MosquittoBroker.h"
#include "support/OwnNetwork.h"
#include "support/QuorvaneProcess.h"
#include "support/RecordBuilder.h"
#include "support/TestNetwork.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QWebSocket>
#include <QtEndian>

#include <cstdio>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr quint16 ListenPort = 58091;
constexpr quint16 TransferPort = 58291;
constexpr quint16 PagesPort = 58093;
const QString Topic = u"quorvane/bench"_s;
const QString Token = u"benchrelaytoken0123456789"_s;
const QString FollowerLinkHere = u"10.78.2.1"_s;
const QString FollowerAddress = u"10.78.2.2"_s;

// Time on a CPU of every thread of `pid`, in ms to the nanosecond (the
// relay's network thread included; /proc/PID/stat counts 10 ms ticks).
// `mainOnly`: the thread of the event loop alone.
double cpuMs(qint64 pid, bool mainOnly = false)
{
    const QDir tasks(u"/proc/%1/task"_s.arg(pid));
    double total = 0;
    const QStringList threads = mainOnly ? QStringList{QString::number(pid)}
                                         : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &thread : threads) {
        QFile stat(tasks.filePath(thread + u"/schedstat"_s));
        if (stat.open(QIODevice::ReadOnly))
            total += double(stat.readAll().split(' ').value(0).toLongLong()) / 1e6;
    }
    return threads.isEmpty() ? -1 : total;
}

QString diver(int n)
{
    return u"Relay Diver %1"_s.arg(n);
}

QByteArray updateFile(int n)
{
    RecordBuilder record;
    record.set(u"DiverA"_s, diver(n)).set(u"NoOfDivers"_s, u"20"_s).set(u"ERound"_s, QString::number(1 + n / 20));
    for (int i = 1; i <= 20; ++i)
        record.entry(QString::number(i), u"%1.%2"_s.arg(200 + (i * 37 + n) % 150).arg(i % 10), u"2"_s,
                     u"Entrant %1"_s.arg(i), QString::number(i), u"CLB"_s);
    return "\xEF\xBB\xBF" + record.line().toUtf8() + "\r\n";
}

// The scoring host, played here: notifications to the venue and its update file.
class Host
{
public:
    Host()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    QByteArray reply(4, Qt::Uninitialized);
                    qToBigEndian(qint32(m_served.size()), reply.data());
                    socket->write(reply + m_served);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost, TransferPort);
    }
    bool listening() const { return m_server.isListening(); }
    void send(int n)
    {
        m_served = updateFile(n);
        m_udp.writeDatagram(u"UPDATE|%1|BENCHHOST|1|127.0.0.1|^"_s.arg(n).toLatin1(), QHostAddress::LocalHost, ListenPort);
    }

private:
    QTcpServer m_server;
    QUdpSocket m_udp;
    QByteArray m_served;
};

// A WebSocket page of one program: when each record's state came.
class Page
{
public:
    explicit Page(const QElapsedTimer &clock) : m_clock(clock)
    {
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString &message) {
            ++m_messages;
            if (m_want > 0 && m_at < 0 && message.contains(u'"' + diver(m_want) + u'"'))
                m_at = m_clock.nsecsElapsed();
        });
    }
    bool open(const QString &url)
    {
        m_socket.open(QUrl(url));
        return BenchSupport::runUntil([this] { return m_messages > 0; }, 10000);
    }
    void expect(int n)
    {
        m_want = n;
        m_at = -1;
    }
    qint64 at() const { return m_at; }

private:
    const QElapsedTimer &m_clock;
    QWebSocket m_socket;
    int m_messages = 0;
    int m_want = 0;
    qint64 m_at = -1;
};

struct Program
{
    QTemporaryDir home;
    QuorvaneProcess process{home.path()};

    bool start(const QString &ns, const QByteArray &settings, const QString &pagesAddress)
    {
        process.writeSettings(settings);
        process.logTo(home.filePath(u"stderr.txt"_s));
        if (ns.isEmpty())
            process.process().setProgram(QuorvaneProcess::binary());
        else
            TestNetwork::prepare(process.process(), ns, QuorvaneProcess::binary(), {});
        process.startPrepared();
        return BenchSupport::runUntil(
            [&] {
                QTcpSocket probe;
                probe.connectToHost(pagesAddress, PagesPort);
                return probe.waitForConnected(100);
            },
            20000);
    }
    qint64 pid() { return process.process().processId(); }
};

// Sends `count` records from `first` on at about 10 a second, each waited
// for on `page`; the venue's CPU ms per record, or -1; `mainMs` the share of
// its event loop's thread.
double cpuPerRecord(Host &host, Page &page, const QElapsedTimer &clock, qint64 pid, int first, int count,
                    double *mainMs = nullptr)
{
    const double before = cpuMs(pid);
    const double mainBefore = cpuMs(pid, true);
    for (int n = first; n < first + count; ++n) {
        page.expect(n);
        const qint64 sent = clock.nsecsElapsed();
        host.send(n);
        if (!BenchSupport::runUntil([&] { return page.at() >= 0; }, 10000)) {
            std::fprintf(stderr, "record %d never reached the venue's page\n", n);
            return -1;
        }
        BenchSupport::runFor(std::max(1, 100 - int((clock.nsecsElapsed() - sent) / 1000000)));
    }
    if (mainMs)
        *mainMs = (cpuMs(pid, true) - mainBefore) / count;
    return (cpuMs(pid) - before) / count;
}

} // namespace

int main(int argc, char **argv)
{
    const QString network = OwnNetwork::enter();
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    QCoreApplication app(argc, argv);
    const bool quick = app.arguments().contains(u"--quick"_s);
    if (!network.isEmpty() || !TestNetwork::available()) {
        std::fprintf(stderr, "bench_relay needs root and a network namespace of its own: %s\n", qPrintable(network));
        return 2;
    }
    const int latencyRecords = quick ? 30 : 100;
    const int cpuRecords = quick ? 50 : 200;
    const int subscriberCount = 1000;

    TestNetwork namespaces(u"br"_s);
    const QString followerNs = namespaces.addHost(u"f"_s);
    namespaces.linkFromHere(followerNs, u"qvbench0"_s, FollowerLinkHere + u"/30"_s, FollowerAddress + u"/30"_s);
    const quint16 followerPort = MosquittoBroker::freePort();
    MosquittoBroker::Options options;
    options.extra = {u"listener %1 %2"_s.arg(followerPort).arg(FollowerLinkHere), u"max_connections -1"_s};
    MosquittoBroker broker(options);
    if (!namespaces.ok() || !broker.start()) {
        std::fprintf(stderr, "no namespace or broker: %s\n", qPrintable(broker.failure()));
        return 2;
    }
    Host host;
    if (!host.listening()) {
        std::fprintf(stderr, "the host's port %d is taken\n", TransferPort);
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    const QByteArray web = "[Web]\r\nToken=" + Token.toLatin1() + "\r\n";
    const QByteArray relayOn = web + "[Relay]\r\nBroker=" + broker.url().toLatin1() + "\r\nTopic=" + Topic.toLatin1() + "\r\n";
    // The host numbers its notifications from 1.
    int n = 1;

    // Off, before and after the rest: how far the figure wanders by itself.
    const auto relayOff = [&](double &mainMs) {
        Program venue;
        Page page(clock);
        if (!venue.start({}, web, u"127.0.0.1"_s) || !page.open(u"ws://127.0.0.1:%1/ws"_s.arg(PagesPort))) {
            std::fprintf(stderr, "the venue did not start\n");
            return -1.0;
        }
        cpuPerRecord(host, page, clock, venue.pid(), n, 10);
        n += 10;
        const double perRecord = cpuPerRecord(host, page, clock, venue.pid(), n, cpuRecords, &mainMs);
        n += cpuRecords;
        venue.process.terminate();
        return perRecord;
    };
    double mainOff = -1, mainOffAgain = -1, mainOn = -1;
    const double cpuOff = relayOff(mainOff);

    Program venue;
    Page venuePage(clock);
    if (!venue.start({}, relayOn, u"127.0.0.1"_s) || !venuePage.open(u"ws://127.0.0.1:%1/ws"_s.arg(PagesPort))) {
        std::fprintf(stderr, "the publishing venue did not start\n");
        return 2;
    }
    std::vector<double> relay, notify;
    {
        Program follower;
        Page followerPage(clock);
        const QByteArray followerSettings = "[Web]\r\nAddress=" + FollowerAddress.toLatin1() + "\r\nToken="
                                            + Token.toLatin1() + "\r\n[Relay]\r\nFollow=mqtt://" + FollowerLinkHere.toLatin1()
                                            + ':' + QByteArray::number(followerPort) + '/' + Topic.toLatin1() + "\r\n";
        if (!follower.start(followerNs, followerSettings, FollowerAddress)
            || !followerPage.open(u"ws://%1:%2/ws?token=%3"_s.arg(FollowerAddress).arg(PagesPort).arg(Token))) {
            std::fprintf(stderr, "the follower did not start\n");
            return 2;
        }
        BenchSupport::runFor(1500);
        for (int i = 0; i < latencyRecords + 5; ++i, ++n) {
            venuePage.expect(n);
            followerPage.expect(n);
            const qint64 sent = clock.nsecsElapsed();
            host.send(n);
            if (!BenchSupport::runUntil([&] { return venuePage.at() >= 0 && followerPage.at() >= 0; }, 10000)) {
                std::fprintf(stderr, "record %d: %s\n", n,
                             venuePage.at() < 0 ? "never at the venue's page" : "never at the follower's page");
                continue;
            }
            if (i >= 5) {
                relay.push_back(double(followerPage.at() - venuePage.at()) / 1e6);
                notify.push_back(double(followerPage.at() - sent) / 1e6);
            }
            BenchSupport::runFor(150);
        }
        follower.process.terminate();
    }
    BenchSupport::runFor(1000);
    const double cpuOn = cpuPerRecord(host, venuePage, clock, venue.pid(), n, cpuRecords, &mainOn);
    n += cpuRecords;

    // A thousand subscribers of the state.
    QProcess subscribers;
    subscribers.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    subscribers.start(u"/usr/bin/python3"_s, {QStringLiteral(QUORVANE_SOURCE_DIR "/bench/relay_subscribers.py"), u"127.0.0.1"_s,
                                              QString::number(broker.port()), Topic + u"/state"_s,
                                              QString::number(subscriberCount)});
    QByteArray said;
    const bool allSubscribed = BenchSupport::runUntil(
        [&] { return (said += subscribers.readAllStandardOutput()).contains("subscribed"); }, 120000);
    double cpuMany = -1, brokerMany = -1;
    int holding = -1;
    if (allSubscribed) {
        BenchSupport::runFor(1000);
        const double brokerBefore = cpuMs(broker.pid());
        cpuMany = cpuPerRecord(host, venuePage, clock, venue.pid(), n, cpuRecords);
        brokerMany = (cpuMs(broker.pid()) - brokerBefore) / cpuRecords;
        n += cpuRecords;
        BenchSupport::runFor(2000);
        said.clear();
        subscribers.write("check \"" + diver(n - 1).toUtf8() + "\"\n");
        if (BenchSupport::runUntil([&] { return (said += subscribers.readAllStandardOutput()).contains('\n'); }, 30000))
            holding = said.trimmed().split(' ').value(1).toInt();
    } else {
        std::fprintf(stderr, "the subscribers did not all subscribe: %s\n", said.constData());
    }
    subscribers.closeWriteChannel();
    if (!subscribers.waitForFinished(5000))
        subscribers.kill();
    venue.process.terminate();
    const double cpuOffAgain = relayOff(mainOffAgain);

    std::printf("%-34s %10s %10s\n", "", "median ms", "p90 ms");
    std::printf("%-34s %10.2f %10.2f\n", "venue page -> follower page", BenchSupport::percentile(relay, 0.5),
                BenchSupport::percentile(relay, 0.9));
    std::printf("%-34s %10.2f %10.2f\n", "notification -> follower page", BenchSupport::percentile(notify, 0.5),
                BenchSupport::percentile(notify, 0.9));
    std::printf("%-34s %10s %10s\n", "venue cpu per record", "ms", "main ms");
    std::printf("%-34s %10.3f %10.3f\n", "relay off", cpuOff, mainOff);
    std::printf("%-34s %10.3f %10.3f\n", "relay off, again at the end", cpuOffAgain, mainOffAgain);
    std::printf("%-34s %10.3f %10.3f  (%+.3f over off)\n", "relay on, no subscriber", cpuOn, mainOn, cpuOn - cpuOff);
    std::printf("%-34s %10.3f  (%+.3f over off, %+.3f over none)\n", "relay on, 1,000 subscribers", cpuMany,
                cpuMany - cpuOff, cpuMany - cpuOn);
    std::printf("%-34s %10.3f\n", "broker cpu per record, 1,000 subs", brokerMany);
    std::printf("%-34s %6d of %d\n", "holding the newest state", holding, subscriberCount);
    return 0;
}
