#include "ArchivePlayback.h"

#include "archive/ArchiveReader.h"
#include "core/AppError.h"

#include <QDateTime>
#include <QFileInfo>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

RecordReplay ArchivePlayback::load(const QString &path, const Range &range)
{
    const QFileInfo file(path);
    const QString day = file.completeBaseName();
    const QDate date = QDate::fromString(day, u"yyyy-MM-dd"_s);
    if (!date.isValid() || file.suffix() != u"sqlite"_s)
        throw std::runtime_error(u"%1 is no archive day file (YYYY-MM-DD.sqlite)"_s.arg(path).toStdString());
    if (!file.isFile())
        throw std::runtime_error(u"cannot read %1: no such file"_s.arg(path).toStdString());
    const qint64 fromMs = range.from ? QDateTime(date, *range.from).toMSecsSinceEpoch() : 0;
    const qint64 toMs =
        range.to ? QDateTime(date, *range.to).toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();

    QList<ArchiveReader::Record> records;
    try {
        records = ArchiveReader(file.absolutePath()).records(day, {}, fromMs, toMs);
    } catch (const AppError &error) {
        throw std::runtime_error(error.message().toStdString());
    }
    if (records.isEmpty())
        throw std::runtime_error(u"%1 holds no record in that time range"_s.arg(path).toStdString());

    QList<RecordReplay::File> files;
    qint64 previousMs = records.constFirst().receivedMs;
    for (const ArchiveReader::Record &record : std::as_const(records)) {
        const double gap = double(record.receivedMs - previousMs) / range.speed;
        files.append({record.bytes, int(std::lround(std::clamp(gap, 0.0, double(std::numeric_limits<int>::max()))))});
        previousMs = record.receivedMs;
    }
    return RecordReplay::fromFiles(files);
}
