// One import of a 100-entry dive record followed by the refresh of the dive
// window and both lists: DoUpdate with the whole program's windows, offscreen,
// and once more including the paint of what changed.
#include "bench/BenchSupport.h"
#include "core/CrashReporter.h"
#include "core/QuorvaneApplication.h"
#include "core/QuorvaneProgram.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
QByteArray diveRecord(int entries, int round)
{
    QStringList items = {QStringLiteral("BENCH"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("12:00")};
    for (const ColumnDef &column : ScoreTables::ScoreB) {
        switch (column.kind) {
        case ColumnKind::Boolean: items.append(QStringLiteral("F")); break;
        case ColumnKind::Integer: items.append(QStringLiteral("1")); break;
        case ColumnKind::Text: items.append(QString(std::min(column.size, 5), QLatin1Char('x'))); break;
        }
    }
    items[4 + ScoreTables::scoreBIndex(QStringLiteral("Penalty"))] = QStringLiteral("2");
    for (int i = 1; i <= entries; ++i)
        items << QString::number(i) << QStringLiteral("%1.50").arg(400 - i) << QString::number(round)
              << QStringLiteral("Entry Number %1").arg(i) << QString::number(i) << QStringLiteral("CLB");
    return (items.join(QLatin1Char('|')) + QStringLiteral("|^\r\n")).toUtf8();
}

void ImportAndRefresh(benchmark::State &state)
{
    QTemporaryDir data;
    BenchSupport::QuietDialogs dialogs;
    QuorvaneProgram program(BenchSupport::seamsFor(data.path(), dialogs));
    if (!program.startedUp()) {
        state.SkipWithError("start-up failed");
        return;
    }
    TDM &dm = program.dm();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new round each time, so the page is reset and every list rebuilt.
        QFile file(dm.UpdateFile());
        file.open(QIODevice::WriteOnly);
        file.write(diveRecord(static_cast<int>(state.range(0)), ++round));
        file.close();
        state.ResumeTiming();
        dm.DoUpdate();
        if (state.range(1))
            QCoreApplication::processEvents(); // the windows paint what changed
    }
    if (dm.Update().EntryCount != state.range(0))
        state.SkipWithError("wrong entry count");
}
// Second argument 1: the windows also paint before the clock stops.
BENCHMARK(ImportAndRefresh)->ArgNames({"entries", "paint"})->Args({100, 0})->Args({100, 1})->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    return BenchSupport::runBenchmarks(argc, argv);
}
