// One import of an update record into the store on disk, for records of 0,
// 16, 100, 1000 and 10,000 entries, alone and with the reads of the rank and
// start lists' first page after it. The cost should grow linearly with the
// entries.
#include "core/ListQueries.h"
#include "core/ScoreStore.h"
#include "update/UpdateImport.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
// Builds the text in three parts joined by '|': four leading fields, one filler value for each
// ScoreB column in table order, then six fields per entry. With 0 entries the text ends after the
// column values.
QByteArray recordWith(int entries)
{
    QStringList items = {QStringLiteral("BENCH"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("12:00")};
    for (const ColumnDef &column : ScoreTables::ScoreB) {
        switch (column.kind) {
        case ColumnKind::Boolean: items.append(QStringLiteral("F")); break;
        case ColumnKind::Integer: items.append(QStringLiteral("2")); break;
        // Filler never exceeds the column's declared size: a size of 3 gives "xxx", a size of 40
        // gives six characters.
        case ColumnKind::Text: items.append(QString(std::min(column.size, 6), QLatin1Char('x'))); break;
        }
    }
    // Points stay between 101.45 and 500.45 however long the list: entry 1 gets 499.45, entry 399
    // gets 101.45 and entry 400 is back at 500.45, so long lists contain ties.
    for (int i = 1; i <= entries; ++i)
        items << QString::number(i) << QStringLiteral("%1.45").arg(500 - i % 400) << QStringLiteral("3")
              << QStringLiteral("Diver Number %1").arg(i) << QString::number(i) << QStringLiteral("CLB");
    return (items.join(QLatin1Char('|')) + QStringLiteral("|^\r\n")).toUtf8();
}

void Import(benchmark::State &state)
{
    // Declared before the store, so the store is destroyed before its folder is deleted.
    QTemporaryDir dir;
    ScoreStore store;
    store.bringUp(dir.path() + QLatin1Char('/'), QCoreApplication::applicationDirPath() + QStringLiteral("/SQL/"));
    UpdateImport import(store);
    import.setDecimalSeparator(QStringLiteral(","));
    // Built once outside the timed loop, so only the import is measured.
    const QByteArray record = recordWith(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(import.importBytes(record));
    // Checked once after the loop, so it vouches for the last import only.
    if (import.state().EntryCount != state.range(0))
        state.SkipWithError("wrong entry count");
}
BENCHMARK(Import)->Arg(0)->Arg(16)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Both sizes also run in Import, so the difference between the two results is the cost of the
// reads.
void ImportAndFirstPages(benchmark::State &state)
{
    QTemporaryDir dir;
    ScoreStore store;
    store.bringUp(dir.path() + QLatin1Char('/'), QCoreApplication::applicationDirPath() + QStringLiteral("/SQL/"));
    UpdateImport import(store);
    import.setDecimalSeparator(QStringLiteral(","));
    const QByteArray record = recordWith(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(import.importBytes(record));
        benchmark::DoNotOptimize(store.tempResultRows(ListQueries::rankList(false, {1, 16}, QLatin1Char(','))));
        benchmark::DoNotOptimize(store.tempResultRows(ListQueries::startList({1, 16})));
    }
}
BENCHMARK(ImportAndFirstPages)->Arg(16)->Arg(10000)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char **argv)
{
    // Must exist before the benchmarks run, because they find the SQL folder through
    // applicationDirPath().
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
