#pragma once

#include "archive/ArchiveCommitter.h"
#include "archive/ArchiveReader.h"
#include "archive/ArchiveSettings.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <thread>

class SettingsFile;

// Keeps every record that went in, off the record's path: add() only appends
// to the batch in memory; a thread of the writer's own commits the batch
// about once a second in one transaction and tells the operator, through the
// crash reporter, of a damaged file it replaced or of records it could not
// keep. The batch is bounded: when the disk cannot keep up, its oldest
// records go, with a warning in the log.
class ArchiveWriter : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString folder;
        ArchiveSettings settings;
        // The local day the program starts on, by the data module's clock.
        QDate today;
        int commitIntervalMs = 1000;
        qint64 maxPendingBytes = 64LL * 1024 * 1024;
        // How long the end of the run waits for the last batch at most.
        int finalFlushMs = 3000;
    };
    // The operator's text of a translation item in the active language.
    using Texts = std::function<QString(const QString &item)>;

    ArchiveWriter(const Options &options, Texts texts, QObject *parent = nullptr);
    // As the settings file's [Archive] says: null when it is off.
    static std::unique_ptr<ArchiveWriter> startFor(const SettingsFile &settings, const QString &folder, QDate today,
                                                   Texts texts);
    // The last batch is committed; waits for it finalFlushMs at most.
    ~ArchiveWriter() override;
    ArchiveWriter(const ArchiveWriter &) = delete;
    ArchiveWriter &operator=(const ArchiveWriter &) = delete;

    // On the record's path, from the user-interface thread.
    void add(ArchiveReader::Record record);

    const QString &folder() const { return m_folder; }

signals:
    // After the operator was told of a problem; `text` as reported.
    void problemReported(const QString &text);
    // Records have reached the day files, the newest received at `lastMs`:
    // a reader now finds them.
    void written(qsizetype records, qint64 lastMs);

private:
    struct Shared;
    void report(const ArchiveCommitter::Problem &problem);

    QString m_folder;
    Texts m_texts;
    qint64 m_maxPendingBytes;
    int m_finalFlushMs;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};
