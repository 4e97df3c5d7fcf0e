// The archive's size and cost for a competition day of the sample: its
// records one a second, as a real event sends them, over a day's sessions,
// each second's batch committed by the writer's own side as the program does.
//   bench_archive [HOURS]   (default 8: a day of competition)
// Prints the sample's records and their mean size, the day file's size on the
// disk, per record and per hour, the commit time of one second's batch on the
// writer's thread, and what add() costs on the record's path.
#include "archive/ArchiveCommitter.h"
#include "archive/ArchiveFile.h"
#include "archive/ArchiveReader.h"
#include "archive/ArchiveWriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The sample's records as the simulator serves them: a mark, the line, CR LF.
QList<QByteArray> sampleFiles()
{
    QFile file(QStringLiteral(QUORVANE_SOURCE_DIR "/tools/hostsim/sample-competition.txt"));
    QList<QByteArray> files;
    if (!file.open(QIODevice::ReadOnly))
        return files;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (!line.isEmpty() && !line.startsWith('#'))
            files.append("\xEF\xBB\xBF" + line + "\r\n");
    }
    return files;
}

qint64 folderBytes(const QString &folder)
{
    qint64 total = 0;
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        total += entry.size();
    return total;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[size_t(p * double(values.size() - 1))];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const double hours = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 8.0;
    const QList<QByteArray> sample = sampleFiles();
    if (sample.isEmpty() || !(hours > 0)) {
        std::fprintf(stderr, "no sample records, or no hours to run\n");
        return 1;
    }
    qint64 sampleBytes = 0;
    for (const QByteArray &file : sample)
        sampleBytes += file.size();

    QTemporaryDir dir;
    const QString folder = dir.filePath(u"Archive"_s);
    const QDate day(2027, 1, 2);
    const qint64 startMs = QDateTime(day, QTime(9, 0)).toMSecsSinceEpoch();
    const int records = int(hours * 3600);
    std::vector<double> commitUs;
    commitUs.reserve(size_t(records));
    {
        ArchiveCommitter committer(folder, {}, {});
        committer.begin(day);
        QElapsedTimer clock;
        for (int i = 0; i < records; ++i) {
            const QByteArray &bytes = sample[i % sample.size()];
            const ArchiveReader::Record record{startMs + qint64(i) * 1000, u"POOL1"_s, 1,
                                               u"Women 3m Springboard Final"_s, (i / 12) % 6 + 1, bytes};
            clock.start();
            committer.commit({record});
            commitUs.push_back(double(clock.nsecsElapsed()) / 1000.0);
        }
    }
    const qint64 dayBytes = folderBytes(folder);
    const int kept = int(ArchiveReader(folder).records(ArchiveFile::dayText(day)).size());

    // What the record's path pays: one add() to the batch in memory.
    std::vector<double> addNs;
    {
        ArchiveWriter::Options options;
        options.folder = dir.filePath(u"Writer"_s);
        options.today = day;
        ArchiveWriter writer(options, [](const QString &item) { return item; });
        QElapsedTimer clock;
        for (int i = 0; i < 20000; ++i) {
            ArchiveReader::Record record{startMs + i, u"POOL1"_s, 1, u"Women 3m Springboard Final"_s, 1,
                                         sample[i % sample.size()]};
            clock.start();
            writer.add(std::move(record));
            addNs.push_back(double(clock.nsecsElapsed()));
        }
    }

    std::printf("sample records                         %10lld\n", qint64(sample.size()));
    std::printf("mean update file, bytes                %10.0f\n", double(sampleBytes) / double(sample.size()));
    std::printf("records archived (one a second)        %10d of %d (%.1f h)\n", kept, records, hours);
    std::printf("day file on disk, MB                   %10.2f\n", double(dayBytes) / 1e6);
    std::printf("  per record, bytes                    %10.0f\n", double(dayBytes) / double(records));
    std::printf("  per hour at one a second, MB         %10.2f\n", double(dayBytes) / 1e6 / hours);
    std::printf("  the sample once through, KB          %10.1f\n", double(dayBytes) / double(records) * double(sample.size()) / 1e3);
    std::printf("commit of one second's batch, us       %10.0f median, %.0f p99 (writer's thread)\n",
                percentile(commitUs, 0.5), percentile(commitUs, 0.99));
    std::printf("add() on the record's path, ns         %10.0f median, %.0f p99\n", percentile(addNs, 0.5),
                percentile(addNs, 0.99));
    return kept == records ? 0 : 1;
}
