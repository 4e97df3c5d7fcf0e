// A control request to the state on the pages, end to end: the real
// program with the host simulator's first records in (a start list, a
// judging panel, three dives with their lists), four WebSocket pages
// connected, and a Stream Deck's way of asking: a new connection and one
// POST /api/graphics/<graphic>/<action> with the token. For each request: how
// long until its answer, until the first page had the new state and until
// all four had it; median and 90th percentile (target: 20 ms median to the
// fourth page). Runs in a network namespace of its own; the first argument
// is the number of requests (default 400).
#include "BenchSupport.h"
#include "core/SettingsFile.h"
#include "support/HostSimProcess.h"
#include "support/OwnNetwork.h"
#include "support/QuorvaneProcess.h"
#include "web/OverlayServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int Pages = 4;

// What the rounds alternate: each changes what is on air, so each sends a state.
const std::array<QByteArray, 6> Requests{"/api/graphics/dive/take",  "/api/graphics/dive/clear",
                                         "/api/graphics/rank/take",  "/api/graphics/rank/next",
                                         "/api/graphics/rank/first", "/api/graphics/all/clear"};

} // namespace

int main(int argc, char *argv[])
{
    const QString network = OwnNetwork::enter();
    QCoreApplication app(argc, argv);
    if (!network.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(network));
        return 1;
    }
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 400;

    QTemporaryDir home;
    QuorvaneProcess program(home.path());
    program.process().setProgram(QuorvaneProcess::binary());
    program.startPrepared();
    if (!QuorvaneProcess::waitForPages(OverlayServer::DefaultPort)) {
        std::fprintf(stderr, "the program's pages did not answer\n");
        return 1;
    }
    // The token the program made at its first start, as the operator finds it.
    const QByteArray token =
        SettingsFile(program.dataDir() + u"Quorvane.ini"_s).readString(u"Web"_s, u"Token"_s, QString()).toUtf8();
    if (token.isEmpty()) {
        std::fprintf(stderr, "no token in Quorvane.ini\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<QWebSocket>> pages;
    std::array<int, Pages> received{};
    std::array<qint64, Pages> arrivedNs{};
    for (int i = 0; i < Pages; ++i) {
        auto page = std::make_unique<QWebSocket>();
        QObject::connect(page.get(), &QWebSocket::textMessageReceived, [&, i](const QString &) {
            arrivedNs[size_t(i)] = clock.nsecsElapsed();
            ++received[size_t(i)];
        });
        page->open(QUrl(u"ws://127.0.0.1:58093/ws"_s));
        pages.push_back(std::move(page));
    }
    const auto allHave = [&received](int count) {
        return std::all_of(received.begin(), received.end(), [count](int got) { return got >= count; });
    };
    if (!BenchSupport::runUntil([&] { return allHave(1); }, 10000)) {
        std::fprintf(stderr, "the pages did not connect\n");
        return 1;
    }

    // Records in, so each state is the size it has in a competition.
    HostSimProcess host;
    host.process().setProgram(HostSimProcess::binary());
    host.process().setArguments({u"--replay"_s, QStringLiteral(QUORVANE_SOURCE_DIR "/tools/hostsim/sample-competition.txt")});
    if (!host.startPrepared()) {
        std::fprintf(stderr, "the host simulator did not start\n");
        return 1;
    }
    for (int record = 0; record < 6; ++record) {
        const int before = received[0];
        host.command(u"next"_s);
        BenchSupport::runUntil([&] { return received[0] > before; }, 5000);
        BenchSupport::runFor(150);
    }
    host.command(u"quit"_s);
    BenchSupport::runFor(500);
    const qsizetype stateBytes = QJsonDocument::fromJson([&] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, OverlayServer::DefaultPort);
        socket.waitForConnected(1000);
        socket.write("GET /state.json HTTP/1.1\r\nHost: 127.0.0.1:58093\r\nConnection: close\r\n\r\n");
        QByteArray raw;
        while (socket.waitForReadyRead(1000))
            raw += socket.readAll();
        return raw.mid(raw.indexOf("\r\n\r\n") + 4);
    }()).toJson(QJsonDocument::Compact).size();

    std::vector<double> answered;
    std::vector<double> first;
    std::vector<double> all;
    int lost = 0;
    for (int round = 0; round < rounds; ++round) {
        const QByteArray &path = Requests[size_t(round) % Requests.size()];
        const std::array<int, Pages> before = received;
        QTcpSocket socket;
        QByteArray reply;
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] { reply += socket.readAll(); });
        const qint64 sentNs = clock.nsecsElapsed();
        socket.connectToHost(QHostAddress::LocalHost, OverlayServer::DefaultPort);
        socket.write("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:58093\r\nX-Quorvane-Token: " + token
                     + "\r\nConnection: close\r\n\r\n");
        qint64 answeredNs = 0;
        const bool done = BenchSupport::runUntil([&] {
            if (answeredNs == 0 && reply.contains("\r\n\r\n") && reply.contains("\"ok\":true"))
                answeredNs = clock.nsecsElapsed();
            for (int i = 0; i < Pages; ++i) {
                if (received[size_t(i)] == before[size_t(i)])
                    return false;
            }
            return answeredNs != 0;
        }, 5000);
        if (!done || !reply.startsWith("HTTP/1.1 200")) {
            ++lost;
            continue;
        }
        qint64 firstNs = arrivedNs[0];
        qint64 lastNs = arrivedNs[0];
        for (const qint64 at : arrivedNs) {
            firstNs = std::min(firstNs, at);
            lastNs = std::max(lastNs, at);
        }
        answered.push_back(double(answeredNs - sentNs) / 1e6);
        first.push_back(double(firstNs - sentNs) / 1e6);
        all.push_back(double(lastNs - sentNs) / 1e6);
        // Between presses, as a hand would leave.
        BenchSupport::runFor(5);
    }
    program.terminate();

    std::printf("%zu control requests (%d lost), %d pages connected, state %lld bytes\n", all.size(), lost, Pages,
                static_cast<long long>(stateBytes));
    const auto line = [](const char *what, const std::vector<double> &values) {
        std::printf("%-34s median %6.2f ms, 90th percentile %6.2f ms, slowest %6.2f ms\n", what,
                    BenchSupport::percentile(values, 0.5), BenchSupport::percentile(values, 0.9),
                    BenchSupport::percentile(values, 1.0));
    };
    line("request to its answer:", answered);
    line("request to the first page's state:", first);
    line("request to every page's state:", all);
    std::printf("target: every page within 20 ms (median)\n");
    const bool met = lost == 0 && !all.empty() && BenchSupport::percentile(all, 0.5) <= 20.0;
    return met ? 0 : 2;
}
