#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>

// Reads the archive's day files for anyone who looks back: each call opens
// the day's file read-only, so it is safe while the writer runs. A day with
// no file (or a name that is no day) has nothing; a damaged file raises
// AppError in the operator's words.
class ArchiveReader
{
public:
    // One event of a day as one host sent it.
    struct Event
    {
        QString title;
        QString host;
        qint64 firstMs = 0; // UTC milliseconds since the epoch
        qint64 lastMs = 0;
        qint32 records = 0;
    };
    // One record as it was imported.
    struct Record
    {
        qint64 receivedMs = 0; // UTC milliseconds since the epoch
        QString host; // empty for a relayed record
        qint32 mode = 0;
        QString event;
        std::optional<qint32> round;
        QByteArray bytes; // the update file exactly as it came
    };

    explicit ArchiveReader(const QString &archiveFolder);

    // The days that have a file, 'YYYY-MM-DD', newest first.
    static QStringList days(const QString &archiveFolder);

    // The events of a day in the order they began.
    QList<Event> events(const QString &day) const;
    // The records of a day in the order they came, those of one event when
    // `event` is given, with fromMs <= receivedMs < toMs.
    QList<Record> records(const QString &day, const QString &event = {}, qint64 fromMs = 0,
                          qint64 toMs = std::numeric_limits<qint64>::max()) const;

    const QString &folder() const { return m_folder; }
    // The file of a day, whether it exists or not; empty for a name that is no day.
    QString fileOf(const QString &day) const;

private:
    QString m_folder;
};
