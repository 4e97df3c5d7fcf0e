#pragma once

#include "archive/ArchiveReader.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class ArchiveFile;
struct sqlite3_stmt;

// The archive writer's side on the disk: writes each batch into the day files
// of its records' receive times, one transaction a day, keeps the folder
// within its bounds, and replaces a damaged file by a new one. Lives on the
// writer's thread with a connection of its own; never raises.
class ArchiveCommitter
{
public:
    struct Limits
    {
        qint32 days = 30;
        qint64 maxBytes = 2048LL * 1024 * 1024;
        // Tries of one batch before it is given up.
        int attempts = 3;
        // What a batch that waits for another try may hold; the oldest go first.
        qint64 maxRetainedBytes = 64LL * 1024 * 1024;
    };

    struct Problem
    {
        enum class Kind {
            // The file was moved aside to `kept` and a new one started.
            Damaged,
            // `records` records could not be written and are given up.
            Lost,
        };
        Kind kind = Kind::Damaged;
        QString file;
        QString kept;
        qint64 records = 0;
        QString detail; // the engine's or the file system's words
    };
    using ProblemSink = std::function<void(const Problem &problem)>;

    ArchiveCommitter(const QString &folder, const Limits &limits, ProblemSink problems);
    ~ArchiveCommitter();
    ArchiveCommitter(const ArchiveCommitter &) = delete;
    ArchiveCommitter &operator=(const ArchiveCommitter &) = delete;

    // At start: the oldest days go until the bounds hold, and today's file
    // is taken on (checked, moved aside when damaged).
    void begin(QDate today);
    // The records in the order they came. What fails waits for the next
    // batch, until its tries are used up. Returns how many reached the disk.
    qsizetype commit(QList<ArchiveReader::Record> batch);

    qsizetype retained() const { return m_retained.size(); }
    // The receive time of the newest record written; 0 before the first.
    qint64 lastWrittenMs() const { return m_lastWrittenMs; }
    // The day of the file open now; null before begin().
    QDate day() const { return m_day; }

    // Companion files that go wherever a day file goes.
    static const QStringList &companions();
    // Bytes a record is counted as while it waits: its bytes and the rest.
    static qint64 weightOf(const ArchiveReader::Record &record);

private:
    bool open(QDate day);
    void close();
    void rotate(QDate keep);
    // Writes the records of one day; false when they must wait.
    bool write(QDate day, const QList<ArchiveReader::Record> &records);
    void insertAll(const QList<ArchiveReader::Record> &records);
    void moveAside(const QString &path, const QString &why);
    void giveUpRetained(const QString &why);

    QString m_folder;
    Limits m_limits;
    ProblemSink m_problems;
    QDate m_day;
    std::unique_ptr<ArchiveFile> m_file;
    sqlite3_stmt *m_insert = nullptr;
    QList<ArchiveReader::Record> m_retained;
    int m_failedTries = 0;
    qint64 m_lastWrittenMs = 0;
    QString m_lastError;
    // A loss is reported once until a batch goes through again.
    bool m_lossReported = false;
};
