#pragma once

#include <QDateTime>
#include <QString>

// Whether the update file a run left behind still shows what is on air: a
// restart takes it as its first record only while it is recent. A meet's
// host sends every 20 to 60 s; half an hour covers a break or a restart
// after a crash, yet not yesterday's last dive.
class RestoreRule
{
public:
    static constexpr qint64 MostAgeSeconds = 30 * 60;

    enum class Verdict {
        Missing,      // no file
        Recent,       // restore it
        TooOld,       // older than MostAgeSeconds
        AheadOfClock, // written "after" now: the clock was set back, so its age is unknown
    };

    struct Finding
    {
        Verdict verdict = Verdict::Missing;
        QDateTime modified; // the file's time on disk; invalid when missing
        qint64 ageSeconds = 0;
    };

    // `modified` against `now`, to the millisecond: exactly MostAgeSeconds is still recent.
    static Verdict verdict(const QDateTime &modified, const QDateTime &now);
    // The file at `path` as it stands on disk.
    static Finding check(const QString &path, const QDateTime &now);
    // The verdict in the log's words.
    static QString describe(const Finding &finding);
};
