#pragma once

#include "RecordReplay.h"

#include <QString>
#include <QTime>

#include <optional>

// A day of a Quorvane archive as a replay: each record's update file exactly
// as it was imported, and the gaps between them as they came, scaled.
namespace ArchivePlayback {

struct Range
{
    std::optional<QTime> from; // local times of that day; from kept, to not
    std::optional<QTime> to;
    double speed = 1.0; // 2 plays twice as fast
};

// `path` is a day file, "YYYY-MM-DD.sqlite". Throws std::runtime_error when
// it cannot be read or holds no record in the range.
RecordReplay load(const QString &path, const Range &range);

} // namespace ArchivePlayback
