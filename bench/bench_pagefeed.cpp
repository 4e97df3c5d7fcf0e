// The overlay pages' feed under load, end to end: the real program, the host
// simulator advancing ten records a second, and 500 WebSocket pages in this
// process, 20 of which never read. For every state the reading pages get:
// how long after the first of them the last one had it (target: 50 ms), and
// the program's resident memory from the tenth second on (target: growth
// under 5 MB). Runs in a network namespace of its own; the first argument is
// the run's length in seconds (default 60); --archive-off runs the program
// with [Archive] Days=0, to set beside a run with the archive on.
#include "BenchSupport.h"
#include "support/HostSimProcess.h"
#include "support/OwnNetwork.h"
#include "support/QuorvaneProcess.h"
#include "web/OverlayServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int Pages = 500;
constexpr int NeverReading = 20;

// A page that opens the feed and never reads a byte of it.
int stuckPage()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(OverlayServer::DefaultPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    static constexpr char Handshake[] = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:58093\r\nUpgrade: websocket\r\n"
                                        "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                        "Sec-WebSocket-Version: 13\r\n\r\n";
    (void)::send(fd, Handshake, sizeof Handshake - 1, MSG_NOSIGNAL);
    return fd;
}

struct Arrival
{
    int sequence = 0;
    qint64 firstNs = 0;
    qint64 currentNs = 0; // every reading page had it or a newer one
};

} // namespace

int main(int argc, char *argv[])
{
    const QString network = OwnNetwork::enter();
    QCoreApplication app(argc, argv);
    if (!network.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(network));
        return 1;
    }
    int seconds = 60;
    bool archiveOff = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--archive-off")
            archiveOff = true;
        else
            seconds = QByteArray(argv[i]).toInt();
    }
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    QTemporaryDir home;
    QuorvaneProcess program(home.path());
    if (archiveOff && !program.writeSettings("[Archive]\r\nDays=0\r\n")) {
        std::fprintf(stderr, "cannot write the program's settings\n");
        return 1;
    }
    std::printf("archive %s\n", archiveOff ? "off" : "on");
    program.process().setProgram(QuorvaneProcess::binary());
    program.startPrepared();
    if (!QuorvaneProcess::waitForPages(OverlayServer::DefaultPort)) {
        std::fprintf(stderr, "the program's pages did not answer\n");
        return 1;
    }
    const qint64 pid = program.process().processId();

    QElapsedTimer clock;
    clock.start();
    QHash<QByteArray, int> sequences;
    std::vector<Arrival> arrivals;
    std::vector<int> latest(Pages - NeverReading, -1);
    size_t nextCurrent = 0;
    std::vector<std::unique_ptr<QWebSocket>> pages;
    int connected = 0;
    for (int i = 0; i < Pages - NeverReading; ++i) {
        auto page = std::make_unique<QWebSocket>();
        QObject::connect(page.get(), &QWebSocket::connected, [&connected] { ++connected; });
        QObject::connect(page.get(), &QWebSocket::textMessageReceived, [&, i](const QString &message) {
            const qint64 now = clock.nsecsElapsed();
            const QByteArray key = QCryptographicHash::hash(message.toUtf8(), QCryptographicHash::Md5);
            auto found = sequences.find(key);
            if (found == sequences.end()) {
                found = sequences.insert(key, int(arrivals.size()));
                arrivals.push_back({int(arrivals.size()), now, 0});
            }
            latest[size_t(i)] = std::max(latest[size_t(i)], found.value());
            const int behind = *std::min_element(latest.begin(), latest.end());
            while (nextCurrent < arrivals.size() && int(nextCurrent) <= behind)
                arrivals[nextCurrent++].currentNs = now;
        });
        page->open(QUrl(u"ws://127.0.0.1:58093/ws"_s));
        pages.push_back(std::move(page));
        if (i % 25 == 24)
            QTest::qWait(20);
    }
    std::vector<int> stuck;
    for (int i = 0; i < NeverReading; ++i)
        stuck.push_back(stuckPage());
    if (!QTest::qWaitFor([&] { return connected == Pages - NeverReading; }, 20000)) {
        std::fprintf(stderr, "only %d pages connected\n", connected);
        return 1;
    }
    const size_t before = arrivals.size();

    HostSimProcess host;
    host.process().setProgram(HostSimProcess::binary());
    host.process().setArguments({u"--replay"_s, QStringLiteral(QUORVANE_SOURCE_DIR "/tools/hostsim/sample-competition.txt"),
                                 u"--interval"_s, u"100"_s});
    if (!host.startPrepared()) {
        std::fprintf(stderr, "the host simulator did not start\n");
        return 1;
    }
    std::vector<qint64> resident;
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < seconds * 1000LL) {
        QTest::qWait(1000);
        resident.push_back(BenchSupport::residentKiB(pid));
    }
    host.command(u"quit"_s);
    QTest::qWait(500);

    std::vector<double> spreads;
    int incomplete = 0;
    for (size_t k = before; k < arrivals.size(); ++k) {
        if (arrivals[k].currentNs == 0) {
            ++incomplete;
            continue;
        }
        spreads.push_back(double(arrivals[k].currentNs - arrivals[k].firstNs) / 1e6);
    }
    const qint64 tenth = resident.size() > 10 ? resident[9] : resident.front();
    const qint64 most = *std::max_element(resident.begin() + std::min<size_t>(9, resident.size() - 1), resident.end());
    std::printf("states sent: %zu; every reading page of %d current with each but %d\n", spreads.size() + size_t(incomplete),
                Pages - NeverReading, incomplete);
    std::printf("first reading page to every reading page current: median %.1f ms, 90th percentile %.1f ms, slowest %.1f ms (target 50 ms)\n",
                BenchSupport::percentile(spreads, 0.5), BenchSupport::percentile(spreads, 0.9),
                BenchSupport::percentile(spreads, 1.0));
    std::printf("resident: %.1f MB at 1 s, %.1f MB at 10 s, at most %.1f MB after; growth %.2f MB (target under 5 MB)\n",
                double(resident.front()) / 1024, double(tenth) / 1024, double(most) / 1024, double(most - tenth) / 1024);
    for (const int fd : stuck)
        ::close(fd);
    pages.clear();
    program.terminate();
    const bool met = !spreads.empty() && spreads.back() <= 50.0 && most - tenth < 5 * 1024 && incomplete <= 1;
    return met ? 0 : 2;
}
