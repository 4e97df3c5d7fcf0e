// What keeping the operator's files safe costs.
//   SettingsWriteBack:   the exit's eight settings writes, each a whole file
//                        written beside the old one, synced, renamed
//   WholeFileReplace:    one such write of a settings-sized file
//   QSaveFileCommit:     the same through QSaveFile alone (it syncs too), for scale
//   StoreBringUp:        the score store's start-up and take-down on a database
//                        left by an earlier run (includes both integrity checks)
#include "core/OperatorSettings.h"
#include "core/SafeFileWrite.h"
#include "core/ScoreStore.h"
#include "core/SettingsFile.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
const QByteArray SettingsSized = QByteArray("Key=1110111100111100001\n").repeated(14);

void SettingsWriteBack(benchmark::State &state)
{
    QTemporaryDir dir;
    SettingsFile file(dir.filePath(QStringLiteral("Quorvane.ini")));
    OperatorSettings settings;
    for (auto _ : state)
        settings.writeTo(file);
}
BENCHMARK(SettingsWriteBack)->Unit(benchmark::kMillisecond);

void WholeFileReplace(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.ini"));
    for (auto _ : state) {
        if (SafeFileWrite::replace(path, SettingsSized))
            state.SkipWithError("write failed");
    }
}
BENCHMARK(WholeFileReplace)->Unit(benchmark::kMicrosecond);

void QSaveFileCommit(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.ini"));
    for (auto _ : state) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(SettingsSized) != SettingsSized.size() || !file.commit())
            state.SkipWithError("write failed");
    }
}
BENCHMARK(QSaveFileCommit)->Unit(benchmark::kMicrosecond);

void StoreBringUp(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString dataDir = dir.path() + QLatin1Char('/');
    const QString scripts = QCoreApplication::applicationDirPath() + QStringLiteral("/SQL/");
    {
        ScoreStore first;
        first.bringUp(dataDir, scripts);
        first.takeDown();
    }
    for (auto _ : state) {
        ScoreStore store;
        store.bringUp(dataDir, scripts);
        store.takeDown();
    }
}
BENCHMARK(StoreBringUp)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
