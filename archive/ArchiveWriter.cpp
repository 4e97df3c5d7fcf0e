#include "archive/ArchiveWriter.h"

#include "core/CrashReporter.h"
#include "core/LogCategories.h"

#include <QDir>
#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

// What the user-interface thread and the writer's thread share; the thread
// holds it too, so it outlives a writer that could not wait for the end.
struct ArchiveWriter::Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    QList<ArchiveReader::Record> pending;
    qint64 pendingBytes = 0;
    qint64 dropped = 0;
    bool stop = false;
    bool done = false;
    // Null once the writer has gone: nothing is reported to it then.
    ArchiveWriter *owner = nullptr;
};

ArchiveWriter::ArchiveWriter(const Options &options, Texts texts, QObject *parent)
    : QObject(parent),
      m_folder(options.folder),
      m_texts(std::move(texts)),
      m_maxPendingBytes(options.maxPendingBytes),
      m_finalFlushMs(options.finalFlushMs),
      m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
    ArchiveCommitter::Limits limits;
    limits.days = options.settings.days;
    limits.maxBytes = options.settings.maxBytes();
    limits.maxRetainedBytes = options.maxPendingBytes;
    m_thread = std::thread([shared = m_shared, options, limits] {
        // A queued call is dropped with its object, so none reaches a writer that has gone.
        ArchiveCommitter committer(options.folder, limits, [shared](const ArchiveCommitter::Problem &problem) {
            std::lock_guard lock(shared->mutex);
            if (ArchiveWriter *owner = shared->owner)
                QMetaObject::invokeMethod(owner, [owner, problem] { owner->report(problem); }, Qt::QueuedConnection);
        });
        std::unique_lock lock(shared->mutex);
        for (bool begun = false;;) {
            shared->wake.wait_for(lock, std::chrono::milliseconds(options.commitIntervalMs),
                                  [&shared] { return shared->stop; });
            QList<ArchiveReader::Record> batch;
            batch.swap(shared->pending);
            shared->pendingBytes = 0;
            const qint64 dropped = std::exchange(shared->dropped, 0);
            const bool stopping = shared->stop;
            lock.unlock();
            // A second after start, not while the program starts: the disk is
            // its own then. A run that ends before, with nothing, leaves it.
            if (!begun && (!stopping || !batch.isEmpty())) {
                committer.begin(options.today);
                begun = true;
            }
            if (dropped > 0)
                qCWarning(lcArchive) << dropped << "of the oldest records not archived: the disk did not keep up";
            // What waits for another try is tried at every tick, new records or not.
            if (!batch.isEmpty() || committer.retained() > 0) {
                if (const qsizetype written = committer.commit(std::move(batch)); written > 0) {
                    const qint64 lastMs = committer.lastWrittenMs();
                    std::lock_guard told(shared->mutex);
                    if (ArchiveWriter *owner = shared->owner)
                        QMetaObject::invokeMethod(owner, [owner, written, lastMs] { emit owner->written(written, lastMs); },
                                                  Qt::QueuedConnection);
                }
            }
            lock.lock();
            if (stopping)
                break;
        }
        shared->done = true;
        shared->finished.notify_all();
    });
}

ArchiveWriter::~ArchiveWriter()
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->owner = nullptr;
    m_shared->stop = true;
    m_shared->wake.notify_all();
    const bool finished = m_shared->finished.wait_for(lock, std::chrono::milliseconds(m_finalFlushMs),
                                                      [this] { return m_shared->done; });
    lock.unlock();
    if (finished) {
        m_thread.join();
        return;
    }
    // The disk hangs: the run ends without the last batch rather than wait.
    qCWarning(lcArchive) << "the archive's last batch was not written within" << m_finalFlushMs << "ms";
    m_thread.detach();
}

std::unique_ptr<ArchiveWriter> ArchiveWriter::startFor(const SettingsFile &settings, const QString &folder, QDate today,
                                                       Texts texts)
{
    Options options;
    options.settings = ArchiveSettings::read(settings);
    if (!options.settings.enabled()) {
        qCInfo(lcArchive) << "the archive is off ([Archive] Days=0)";
        return nullptr;
    }
    options.folder = folder;
    options.today = today;
    return std::make_unique<ArchiveWriter>(options, std::move(texts));
}

void ArchiveWriter::add(ArchiveReader::Record record)
{
    const qint64 weight = ArchiveCommitter::weightOf(record);
    std::lock_guard lock(m_shared->mutex);
    m_shared->pending.append(std::move(record));
    m_shared->pendingBytes += weight;
    while (m_shared->pendingBytes > m_maxPendingBytes && m_shared->pending.size() > 1) {
        m_shared->pendingBytes -= ArchiveCommitter::weightOf(m_shared->pending.constFirst());
        m_shared->pending.removeFirst();
        ++m_shared->dropped;
    }
}

void ArchiveWriter::report(const ArchiveCommitter::Problem &problem)
{
    QString advice;
    if (problem.kind == ArchiveCommitter::Problem::Kind::Damaged)
        advice = m_texts(u"IDS_200"_s).arg(QDir::toNativeSeparators(problem.file), QDir::toNativeSeparators(problem.kept));
    else
        advice = m_texts(u"IDS_201"_s).arg(QDir::toNativeSeparators(problem.file)).arg(problem.records);
    CrashReporter::global().report(u"Archive"_s, problem.detail, advice);
    emit problemReported(advice);
}
