// The overlay pages in headless Chromium, in a network namespace of this
// benchmark's own:
//  - ImportToPageDom: from the start of an import to the dive page's DOM
//    showing the new diver (the program in this process, so the clock starts
//    right at DoUpdate; the stop includes one DevTools answer, so it is an
//    upper bound). Target: median under 20 ms. Beside it, how long after the
//    windows' refresh the state went out to the page (target: within 5 ms).
//  - ResidentWithFourPages: the real quorvane binary's resident memory with
//    the four pages connected, after the sample competition has been
//    replayed into it. Target: under 80 MB.
#include "bench/PagesBench.h"
#include "core/CrashReporter.h"
#include "core/QuorvaneApplication.h"
#include "core/QuorvaneProgram.h"
#include "support/HostSimProcess.h"
#include "support/OwnNetwork.h"
#include "support/QuorvaneProcess.h"
#include "support/RecordBuilder.h"
#include "tools/browser/HeadlessChromium.h"
#include "web/OverlayServer.h"

#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

// Two benchmarks share the browser driver but place the program differently: the first runs it
// inside this process and waits for a promise in the page, the second starts it as a process of
// its own and reads its memory from outside. main enters the network namespace before either runs
// and leaves the outcome here. The first hands this text to its start-up, and the second skips
// unless it is empty. Its initial value is not empty, so a missing attempt counts as a problem
// too.
QString g_networkProblem = u"not tried"_s;

// Builds the record for one round: twenty entries scored from 299.50 down to 280.50, led by a
// UTF-8 byte order mark. The penalty runs from 0 to 4 with the round, so round 7 gives 2.
QByteArray diveRecord(const QString &diver, int round)
{
    RecordBuilder record;
    record.set(u"SBMode"_s, u"1"_s).set(u"DiverA"_s, diver).set(u"ERound"_s, QString::number(round))
        .set(u"Penalty"_s, QString::number(round % 5)).set(u"Board"_s, u"3"_s);
    for (int i = 1; i <= 20; ++i)
        record.entry(QString::number(i), u"%1.50"_s.arg(300 - i), QString::number(round), u"Entry %1"_s.arg(i),
                     QString::number(i), u"CLB"_s);
    return "\xEF\xBB\xBF" + record.utf8();
}

// Each iteration writes a record, plants a promise in the page, then times DoUpdate and the wait
// for that promise. File and promise have to be ready before the clock starts, or their cost would
// fall inside the measured time.
void ImportToPageDom(benchmark::State &state)
{
    BenchSupport::ProgramAndBrowser pages;
    if (const QString problem = pages.start(g_networkProblem); !problem.isEmpty()) {
        state.SkipWithError(qPrintable(problem));
        return;
    }
    OverlayServer *server = &pages.server();
    HeadlessChromium &browser = pages.browser;
    // The page must have taken in a first state before the iterations begin, or its loading would
    // count towards the first import.
    const QString page = browser.open(u"http://127.0.0.1:%1/dive"_s.arg(server->port()), 298, 153);
    if (page.isEmpty() || !browser.waitFor(page, u"document.documentElement.dataset.updates >= 1"_s)) {
        state.SkipWithError("the page did not load");
        return;
    }
    TDM &dm = pages.dm();
    std::vector<double> latencies;
    // When the document went out, against when the windows' refresh ended.
    std::vector<double> pushDelays;
    std::chrono::steady_clock::time_point published;
    // Keeps the time of the latest publication, to be compared below with the moment DoUpdate
    // returned.
    QObject::connect(server, &OverlayServer::published, [&published] { published = std::chrono::steady_clock::now(); });
    int round = 0;
    for (auto _ : state) {
        // The name is new in each iteration, so the text left by the previous import cannot settle
        // the promise.
        const QString diver = u"Diver %1"_s.arg(++round);
        QFile file(dm.UpdateFile());
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(diveRecord(diver, round));
        file.close();
        // A promise that settles the moment the DOM shows the new diver.
        browser.evaluate(page, uR"(window.seen = new Promise((settle) => {
            const shows = () => { const el = document.querySelector('[data-window="dive-individual"] [data-name="DiverAName"]');
                                  return el && el.textContent === '%1'; };
            if (shows()) return settle(true);
            new MutationObserver((_, observer) => { if (shows()) { observer.disconnect(); settle(true); } })
                .observe(document.body, {childList: true, subtree: true, characterData: true, attributes: true});
        }), true)"_s.arg(diver));
        const auto start = std::chrono::steady_clock::now();
        dm.DoUpdate();
        const auto refreshed = std::chrono::steady_clock::now();
        const bool shown = browser.evaluate(page, u"window.seen"_s, 5000).toBool();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // Milliseconds from the return of DoUpdate to the publication; negative when the state
        // went out before DoUpdate returned.
        pushDelays.push_back(std::chrono::duration<double, std::milli>(published - refreshed).count());
        if (!shown) {
            state.SkipWithError("the page did not show the import");
            return;
        }
        // The library takes seconds, while the list keeps milliseconds: 0.012 here becomes 12
        // there.
        state.SetIterationTime(elapsed.count());
        latencies.push_back(elapsed.count() * 1000);
    }
    state.counters["median_ms"] = BenchSupport::percentile(latencies, 0.5);
    state.counters["p90_ms"] = BenchSupport::percentile(latencies, 0.9);
    state.counters["max_ms"] = BenchSupport::percentile(latencies, 1.0);
    state.counters["push_after_refresh_max_ms"] = BenchSupport::percentile(pushDelays, 1.0);
}
// With manual time, what SetIterationTime reports is what counts. The fixed 200 iterations give
// the percentiles the same number of samples in each complete run.
BENCHMARK(ImportToPageDom)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// Reads the program's memory twice, before the browser starts and after the replay with the pages
// open, and reports both, so that what pages and records add together can be read off.
void ResidentWithFourPages(benchmark::State &state)
{
    if (!g_networkProblem.isEmpty() || !HeadlessChromium::available()) {
        state.SkipWithError(g_networkProblem.isEmpty() ? "chromium is not installed" : qPrintable(g_networkProblem));
        return;
    }
    for (auto _ : state) {
        HostSimProcess host;
        host.process().setProgram(HostSimProcess::binary());
        host.process().setArguments({u"--replay"_s, QStringLiteral(QUORVANE_SOURCE_DIR "/tools/hostsim/sample-competition.txt")});
        QTemporaryDir home;
        QuorvaneProcess quorvane(home.path());
        quorvane.process().setProgram(QuorvaneProcess::binary());
        if (!host.startPrepared()) {
            state.SkipWithError("hostsim did not start");
            return;
        }
        quorvane.startPrepared();
        const auto answers = [] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, OverlayServer::DefaultPort);
            return socket.waitForConnected(200);
        };
        if (!QuorvaneProcess::waitUntil(answers)) {
            state.SkipWithError("quorvane did not start its server");
            return;
        }
        const long idle = BenchSupport::residentKiB(quorvane.process().processId());
        HeadlessChromium browser;
        if (!browser.start()) {
            state.SkipWithError(qPrintable(browser.errorText()));
            return;
        }
        const QString pages[][3] = {{u"dive"_s, u"298"_s, u"153"_s}, {u"start"_s, u"354"_s, u"430"_s},
                                    {u"rank"_s, u"419"_s, u"430"_s}, {u"judges"_s, u"354"_s, u"430"_s}};
        QStringList sessions;
        for (const auto &page : pages)
            sessions << browser.open(u"http://127.0.0.1:58093/"_s + page[0], page[1].toInt(), page[2].toInt());
        // The whole sample competition, one record after another.
        host.command(u"notify"_s);
        // At most 400 steps. A missed notification alone does not end the replay: the host must
        // also have reported its end, otherwise the next record is simply asked for.
        for (int i = 0; i < 400; ++i) {
            host.command(u"next"_s);
            if (host.waitFor(u"notified"_s, 2000).isEmpty() && host.seen().contains(u"end"_s))
                break;
            QTest::qWait(80);
        }
        QTest::qWait(500);
        bool connected = true;
        // &= does not short-circuit, so the later pages are still waited for after one has failed.
        for (const QString &session : sessions)
            connected &= browser.waitFor(session, u"document.documentElement.dataset.updates >= 1"_s);
        const long resident = BenchSupport::residentKiB(quorvane.process().processId());
        state.counters["resident_MB"] = double(resident) / 1024;
        state.counters["resident_without_pages_MB"] = double(idle) / 1024;
        if (!connected)
            state.SkipWithError("a page did not connect");
        quorvane.terminate();
    }
}
BENCHMARK(ResidentWithFourPages)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // A socket belongs to the namespace it was made in, so this comes before the benchmarks open
    // their own.
    g_networkProblem = OwnNetwork::enter();
    return BenchSupport::runBenchmarks(argc, argv);
}
