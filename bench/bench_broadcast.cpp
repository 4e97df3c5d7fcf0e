// The dive card broadcast page in headless Chromium under a long run of
// imports, in a network namespace of this benchmark's own: 3,000 records at
// 20 a second (dives, every tenth a rank list that takes the card out), the
// program in this process.
//  - the page's JS heap (after a forced collection) and the renderer's DOM
//    node count at 30 s and every 30 s after: target flat after the first 30 s;
//  - import → painted for every tenth dive (from the start of DoUpdate to a
//    task after the next animation frame following the DOM change; it
//    includes one DevTools answer, so it is an upper bound): target median
//    under 20 ms;
//  - then 30 s without an update: animation-frame callbacks, timer callbacks,
//    CSS transitions started and animations running: target none.
#include "bench/PagesBench.h"
#include "core/CrashReporter.h"
#include "core/QuorvaneApplication.h"
#include "core/QuorvaneProgram.h"
#include "support/OwnNetwork.h"
#include "support/RecordBuilder.h"
#include "tools/browser/HeadlessChromium.h"
#include "web/OverlayServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

QString g_networkProblem = u"not tried"_s;

constexpr int Updates = 3000;
constexpr int UpdatesPerSecond = 20;
constexpr int IdleSeconds = 30;

// Counts, from before the page's own script, every animation-frame and
// timer callback that runs and every CSS transition or animation started.
const QString Counters = uR"((() => {
    const counts = { frames: 0, timers: 0, transitions: 0 };
    window.__counts = counts;
    const frame = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => frame((time) => { ++counts.frames; callback(time); });
    const timeout = window.setTimeout.bind(window);
    window.setTimeout = (callback, ms, ...rest) => timeout((...a) => { ++counts.timers; callback(...a); }, ms, ...rest);
    const interval = window.setInterval.bind(window);
    window.setInterval = (callback, ms, ...rest) => interval((...a) => { ++counts.timers; callback(...a); }, ms, ...rest);
    for (const type of ['transitionrun', 'animationstart'])
        document.addEventListener(type, () => ++counts.transitions, true);
})())"_s;

QByteArray record(int number)
{
    RecordBuilder record;
    const bool list = number % 10 == 9;
    record.set(u"SBMode"_s, list ? u"2"_s : u"1"_s).set(u"DiverA"_s, u"Diver %1"_s.arg(number))
        .set(u"TeamA"_s, u"Club %1"_s.arg(number % 7)).set(u"ERound"_s, QString::number(1 + number / 200 % 5))
        .set(u"Penalty"_s, QString::number(number % 5)).set(u"Board"_s, u"3"_s).set(u"DiveNo"_s, u"305C"_s)
        .set(u"Tariff"_s, u"2.8"_s).set(u"Points"_s, u"%1.50"_s.arg(number % 90))
        .set(u"CumPoints"_s, u"%1.25"_s.arg(number % 400)).set(u"EventTitle"_s, u"Women 3m Springboard"_s);
    for (int judge = 1; judge <= 7; ++judge)
        record.set(u"J%1"_s.arg(judge), u"%1.5"_s.arg((number + judge) % 10));
    for (int i = 1; i <= 20; ++i)
        record.entry(QString::number(i), u"%1.50"_s.arg(300 - i + number % 3), u"1"_s, u"Entry %1"_s.arg(i),
                     QString::number(i), u"CLB"_s);
    return "\xEF\xBB\xBF" + record.utf8();
}

void BroadcastDiveCard3000Updates(benchmark::State &state)
{
    BenchSupport::ProgramAndBrowser pages;
    if (const QString problem = pages.start(g_networkProblem); !problem.isEmpty()) {
        state.SkipWithError(qPrintable(problem));
        return;
    }
    pages.dm().setShowRankList(true);
    OverlayServer *server = &pages.server();
    HeadlessChromium &browser = pages.browser;
    const QString page = browser.open(u"about:blank"_s, 1920, 1080);
    browser.command(u"Page.addScriptToEvaluateOnNewDocument"_s, {{u"source"_s, Counters}}, page);
    browser.command(u"Page.navigate"_s, {{u"url"_s, u"http://127.0.0.1:%1/broadcast/dive"_s.arg(server->port())}}, page);
    if (page.isEmpty() || !browser.waitFor(page, u"document.documentElement.dataset.updates >= 1 && window.__counts"_s)) {
        state.SkipWithError("the page did not load");
        return;
    }
    const auto heapMB = [&] {
        browser.command(u"HeapProfiler.collectGarbage"_s, {}, page);
        return browser.command(u"Runtime.getHeapUsage"_s, {}, page).value(u"usedSize"_s).toDouble() / (1024 * 1024);
    };
    const auto domNodes = [&] { return browser.command(u"Memory.getDOMCounters"_s, {}, page).value(u"nodes"_s).toInt(); };

    TDM &dm = pages.dm();
    std::vector<double> latencies;
    std::vector<double> heaps;
    std::vector<int> nodes;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto period = std::chrono::milliseconds(1000 / UpdatesPerSecond);
        for (int number = 0; number < Updates; ++number) {
            BenchSupport::runUntil([due = start + number * period] { return std::chrono::steady_clock::now() >= due; },
                                   60000);
            const bool measured = number % 10 == 3;
            QFile file(dm.UpdateFile());
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write(record(number));
            file.close();
            if (measured) {
                browser.evaluate(page, uR"(window.painted = new Promise((settle) => {
                    const shows = () => { const el = document.querySelector('.name'); return el && el.textContent === 'Diver %1'; };
                    new MutationObserver((_, observer) => {
                        if (!shows()) return;
                        observer.disconnect();
                        requestAnimationFrame(() => setTimeout(() => settle(true), 0));
                    }).observe(document.body, {childList: true, subtree: true, characterData: true});
                }), true)"_s.arg(number));
            }
            const auto began = std::chrono::steady_clock::now();
            dm.DoUpdate();
            if (measured) {
                const bool painted = browser.evaluate(page, u"window.painted"_s, 5000).toBool();
                const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - began;
                if (!painted) {
                    state.SkipWithError("the page did not show an import");
                    return;
                }
                latencies.push_back(elapsed.count());
            }
            if ((number + 1) % (30 * UpdatesPerSecond) == 0) {
                heaps.push_back(heapMB());
                nodes.push_back(domNodes());
            }
        }
        // Let the last transition end, then nothing for a while.
        BenchSupport::runFor(2000);
        const QJsonValue before = browser.evaluate(page, u"JSON.stringify(window.__counts)"_s);
        BenchSupport::runFor(IdleSeconds * 1000);
        const QJsonObject idleStart = QJsonDocument::fromJson(before.toString().toUtf8()).object();
        const QJsonObject idleEnd =
            QJsonDocument::fromJson(browser.evaluate(page, u"JSON.stringify(window.__counts)"_s).toString().toUtf8()).object();
        for (const QString &key : {u"frames"_s, u"timers"_s, u"transitions"_s})
            state.counters["idle_" + key.toStdString()] = idleEnd.value(key).toInt() - idleStart.value(key).toInt();
        state.counters["idle_animations_running"] = browser.evaluate(page, u"document.getAnimations().length"_s).toInt();
    }
    state.counters["updates"] = Updates;
    state.counters["painted_median_ms"] = BenchSupport::percentile(latencies, 0.5);
    state.counters["painted_p90_ms"] = BenchSupport::percentile(latencies, 0.9);
    state.counters["painted_max_ms"] = BenchSupport::percentile(latencies, 1.0);
    if (!heaps.empty()) {
        state.counters["heap_30s_MB"] = heaps.front();
        state.counters["heap_end_MB"] = heaps.back();
        state.counters["heap_max_after_30s_MB"] = *std::max_element(heaps.begin(), heaps.end());
        state.counters["dom_nodes_30s"] = nodes.front();
        state.counters["dom_nodes_end"] = nodes.back();
        state.counters["dom_nodes_max"] = *std::max_element(nodes.begin(), nodes.end());
    }
}
BENCHMARK(BroadcastDiveCard3000Updates)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    g_networkProblem = OwnNetwork::enter();
    return BenchSupport::runBenchmarks(argc, argv);
}
