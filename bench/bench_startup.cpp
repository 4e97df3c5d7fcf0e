// Start-up to a running event loop, with an empty data folder each time.
//   in process:   the data module and windows made, the first event-loop turn
//   whole process: this program re-run as a child doing what the program entry
//                  does, from spawn to its exit (start-up, one turn, shutdown)
#include "bench/BenchSupport.h"
#include "core/CrashReporter.h"
#include "core/QuorvaneApplication.h"
#include "core/QuorvaneProgram.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {
// Both benchmarks time the same sequence: build the program on a fresh folder, then run the event
// loop until a queued quit ends it. One does so in this process, the other starts this executable
// again and times the child from outside. They report manual times, so making the temporary folder
// is not counted. The arguments given to main decide whether the process acts as that child or
// runs the benchmarks.
BenchSupport::QuietDialogs g_dialogs;

TDM::Seams seamsFor(const QString &dataRoot)
{
    return BenchSupport::seamsFor(dataRoot, g_dialogs);
}

bool runOnce(const QString &dataRoot)
{
    QuorvaneProgram program(seamsFor(dataRoot));
    // The quit is queued because one called before exec() would be lost; the loop has to be
    // running to receive it.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    return program.startedUp();
}

void StartupToEventLoop(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        QElapsedTimer timer;
        timer.start();
        bool ok = false;
        {
            QuorvaneProgram program(seamsFor(dir.path()));
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            QCoreApplication::exec();
            // Taken while the program still exists, so its destruction at the end of the block is
            // not measured. The benchmark library wants seconds: 250,000,000 ns becomes 0.25.
            state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
            ok = program.startedUp();
        }
        if (!ok)
            state.SkipWithError("start-up failed");
    }
}
BENCHMARK(StartupToEventLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void WholeProcessStartAndStop(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QElapsedTimer timer;
        timer.start();
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), dir.path()});
        child.waitForFinished(30000);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        if (child.exitCode() != 0)
            state.SkipWithError("child failed");
    }
}
BENCHMARK(WholeProcessStartAndStop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
        // A count of 1 shows the application only the program name; the folder is still read from
        // argv[2] below.
        int childArgc = 1;
        QuorvaneApplication app(childArgc, argv);
        return runOnce(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    QuorvaneApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
