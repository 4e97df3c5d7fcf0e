/*
 * Moves batches of records into one SQLite day file at a time. commit() adds a batch to m_retained
 * and cuts it into runs of one day; write() gets the file through open() and insertAll() stores
 * the run in one transaction, and only then do the records leave m_retained. Damage leads to
 * moveAside() and a second go on a new file, while other failures leave the records waiting until
 * giveUpRetained(). m_insert belongs to m_file's connection, so open() and close() handle the two
 * together.
 */
#include "archive/ArchiveCommitter.h"

#include "archive/ArchiveFile.h"
#include "core/AppError.h"
#include "core/LogCategories.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr qint64 RecordOverhead = 256;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}
} // namespace

const QStringList &ArchiveCommitter::companions()
{
    static const QStringList names{u"-wal"_s, u"-shm"_s, u"-journal"_s};
    return names;
}

// Strings count two bytes a character, as QString holds UTF-16. 1000 bytes with an event of 10
// characters and a host of 5 weigh 1000 + 20 + 10 + 256 = 1286.
qint64 ArchiveCommitter::weightOf(const ArchiveReader::Record &record)
{
    return record.bytes.size() + record.event.size() * 2 + record.host.size() * 2 + RecordOverhead;
}

ArchiveCommitter::ArchiveCommitter(const QString &folder, const Limits &limits, ProblemSink problems)
    : m_folder(folder), m_limits(limits), m_problems(std::move(problems))
{
}

ArchiveCommitter::~ArchiveCommitter()
{
    close();
}

void ArchiveCommitter::begin(QDate today)
{
    open(today);
}

void ArchiveCommitter::close()
{
    // The statement goes first: sqlite3_close refuses a connection that still has one. m_day
    // stays, so open() can tell a reopening from a new day.
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    m_file.reset();
}

bool ArchiveCommitter::open(QDate day)
{
    if (m_file && m_day == day)
        return true;
    close();
    // Compared before m_day changes, so a file reopened for the same day does not rotate the
    // folder again.
    const bool newDay = m_day != day;
    m_day = day;
    if (!QDir().mkpath(m_folder)) {
        m_lastError = u"Unable to make the folder %1"_s.arg(native(m_folder));
        qCWarning(lcArchive).noquote() << m_lastError;
        return false;
    }
    if (newDay)
        rotate(day);
    const QString path = QDir(m_folder).filePath(ArchiveFile::dayText(day) + ArchiveFile::Suffix);
    // The second try is for a damaged file: once it is moved aside, the path is free and the
    // constructor creates a new file there.
    for (int tries = 0; tries < 2; ++tries) {
        try {
            m_file = std::make_unique<ArchiveFile>(path, ArchiveFile::Mode::Write);
            const char *insert = "INSERT INTO records(received_ms, host, mode, event, round, bytes) "
                                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
            const int prepared =
                sqlite3_prepare_v3(m_file->handle(), insert, -1, SQLITE_PREPARE_PERSISTENT, &m_insert, nullptr);
            if (prepared != SQLITE_OK)
                m_file->fail(u"preparing the insert"_s, prepared);
            return true;
        } catch (const ArchiveFile::Damaged &damage) {
            // When only the insert failed to prepare, the connection is still open; it has to let
            // go of the file before the rename.
            close();
            moveAside(path, damage.message());
        } catch (const AppError &error) {
            close();
            m_lastError = error.message();
            qCWarning(lcArchive).noquote() << error.message();
            return false;
        }
    }
    return false;
}

// QMap keeps its keys in date order, so the oldest days go first until both bounds hold, and
// `keep` is passed over. With 30 days allowed, 30 older days and `keep` make 31, so one goes.
void ArchiveCommitter::rotate(QDate keep)
{
    // Every file of a day goes with it: the day file, its log, what was
    // moved aside from it.
    const qsizetype prefix = ArchiveFile::dayText(keep).size() + ArchiveFile::Suffix.size();
    QMap<QDate, QStringList> files;
    QMap<QDate, qint64> sizes;
    qint64 total = 0;
    const QFileInfoList entries = QDir(m_folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        // A 10-character day and the 7 of .sqlite make a prefix of 17, so a name that goes on with
        // -wal or .damaged- counts for its day. Names of another form are left alone.
        const std::optional<QDate> day = ArchiveFile::dayOfName(entry.fileName().left(prefix));
        if (!day)
            continue;
        files[*day].append(entry.absoluteFilePath());
        sizes[*day] += entry.size();
        total += entry.size();
    }
    // Gives `keep` an entry even before its file exists, so the file about to be created counts
    // among the days.
    sizes[keep] += 0;
    for (auto day = sizes.begin(); day != sizes.end();) {
        if (sizes.size() <= m_limits.days && total <= m_limits.maxBytes)
            break;
        if (day.key() == keep) {
            ++day;
            continue;
        }
        // QFile::remove stands left of && below, so each file is tried even after one could not be
        // removed.
        bool removed = true;
        for (const QString &file : files.value(day.key()))
            removed = QFile::remove(file) && removed;
        qCInfo(lcArchive).noquote() << QStringLiteral("the archive of %1 removed (%2 bytes): the archive keeps %3 days "
                                                      "and %4 MiB at most")
                                           .arg(ArchiveFile::dayText(day.key()))
                                           .arg(day.value())
                                           .arg(m_limits.days)
                                           .arg(m_limits.maxBytes / (1024 * 1024));
        if (!removed)
            qCWarning(lcArchive).noquote() << "not every file of the archive of" << ArchiveFile::dayText(day.key())
                                           << "could be removed";
        total -= day.value();
        day = sizes.erase(day);
    }
    if (total > m_limits.maxBytes)
        qCWarning(lcArchive).noquote() << "today's archive alone holds" << total << "bytes, more than its bound of"
                                       << m_limits.maxBytes;
}

void ArchiveCommitter::moveAside(const QString &path, const QString &why)
{
    const QString stem = path + u".damaged-"_s + QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    QString kept = stem;
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = stem + u'-' + QString::number(n);
    bool moved = true;
    // The empty suffix is the day file itself. SQLite finds a log by its file's name, so a log
    // left behind would be taken for the new file's.
    for (const QString &suffix : QStringList{QString()} + companions()) {
        if (QFileInfo::exists(path + suffix))
            moved = QFile::rename(path + suffix, kept + suffix) && moved;
    }
    if (!moved) {
        // A file that cannot be moved cannot be replaced either; it waits
        // for the operator, and the records for their tries.
        qCWarning(lcArchive).noquote() << "the damaged archive file" << native(path) << "could not be moved aside:" << why;
        return;
    }
    qCWarning(lcArchive).noquote() << "damaged archive file" << native(path) << "kept as" << native(kept) << ":" << why;
    if (m_problems)
        m_problems(Problem{Problem::Kind::Damaged, path, kept, 0, why});
}

qsizetype ArchiveCommitter::commit(QList<ArchiveReader::Record> batch)
{
    if (m_retained.isEmpty())
        m_retained = std::move(batch);
    else
        m_retained.append(std::move(batch));
    qint64 weight = 0;
    for (const ArchiveReader::Record &record : std::as_const(m_retained))
        weight += weightOf(record);
    qint64 dropped = 0;
    // The last record stays however large it is, so it still gets its tries. With a bound of 100,
    // weights of 60, 50 and 40 make 150; the 60 goes and 90 remain.
    while (weight > m_limits.maxRetainedBytes && m_retained.size() > 1) {
        weight -= weightOf(m_retained.constFirst());
        m_retained.removeFirst();
        ++dropped;
    }
    if (dropped > 0)
        qCWarning(lcArchive) << dropped << "of the oldest records waiting for the disk dropped";

    // One transaction for each day the batch reaches into, in order.
    qsizetype written = 0;
    while (!m_retained.isEmpty()) {
        const QDate day = ArchiveFile::dayOf(m_retained.constFirst().receivedMs);
        // Takes the run of neighbours that share a day: two records before midnight and one after
        // give runs of 2 and 1.
        qsizetype end = 1;
        while (end < m_retained.size() && ArchiveFile::dayOf(m_retained.at(end).receivedMs) == day)
            ++end;
        if (!write(day, m_retained.mid(0, end))) {
            // Counts failed commits, not records: whatever has joined the waiting ones shares
            // their count and is given up with them. With 3 attempts, the third failure in a row
            // clears the list.
            if (++m_failedTries >= m_limits.attempts)
                giveUpRetained(u"after %1 tries"_s.arg(m_failedTries));
            return written;
        }
        m_lastWrittenMs = m_retained.at(end - 1).receivedMs;
        m_retained.remove(0, end);
        written += end;
    }
    m_failedTries = 0;
    m_lossReported = false;
    return written;
}

bool ArchiveCommitter::write(QDate day, const QList<ArchiveReader::Record> &records)
{
    // insertAll() rolls back what it could not finish, so after damage the second round writes the
    // whole list to the new file.
    for (int tries = 0; tries < 2; ++tries) {
        if (!open(day))
            return false;
        try {
            insertAll(records);
            return true;
        } catch (const ArchiveFile::Damaged &damage) {
            // Copied first, since close() destroys the object that holds it.
            const QString path = m_file->path();
            close();
            moveAside(path, damage.message());
        } catch (const AppError &error) {
            qCWarning(lcArchive).noquote() << error.message() + u"; %1 records wait for another try"_s.arg(records.size());
            m_lastError = error.message();
            return false;
        }
    }
    return false;
}

void ArchiveCommitter::insertAll(const QList<ArchiveReader::Record> &records)
{
    // Takes the write lock at once; a failure here has no transaction to roll back, so it stands
    // outside the try.
    m_file->exec("BEGIN IMMEDIATE");
    try {
        for (const ArchiveReader::Record &record : records) {
            // SQLITE_STATIC makes SQLite keep the pointer without copying, so both arrays must
            // live until the step is done and the bindings are cleared.
            const QByteArray host = record.host.toUtf8();
            const QByteArray event = record.event.toUtf8();
            sqlite3_bind_int64(m_insert, 1, record.receivedMs);
            sqlite3_bind_text(m_insert, 2, host.constData(), int(host.size()), SQLITE_STATIC);
            sqlite3_bind_int(m_insert, 3, record.mode);
            sqlite3_bind_text(m_insert, 4, event.constData(), int(event.size()), SQLITE_STATIC);
            if (record.round)
                sqlite3_bind_int(m_insert, 5, *record.round);
            else
                sqlite3_bind_null(m_insert, 5);
            // A null pointer would bind NULL, which the column's NOT NULL refuses; a pointer to no
            // bytes stores an empty blob.
            sqlite3_bind_blob(m_insert, 6, record.bytes.isNull() ? "" : record.bytes.constData(),
                              int(record.bytes.size()), SQLITE_STATIC);
            const int stepped = sqlite3_step(m_insert);
            sqlite3_reset(m_insert);
            sqlite3_clear_bindings(m_insert);
            if (stepped != SQLITE_DONE)
                m_file->fail(u"adding a record"_s, stepped);
        }
        m_file->exec("COMMIT");
    } catch (...) {
        // A failed COMMIT may have ended the transaction already.
        if (!sqlite3_get_autocommit(m_file->handle()))
            sqlite3_exec(m_file->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        // The type must survive: write() moves the file aside on Damaged but keeps it on another
        // AppError.
        throw;
    }
}

// m_lossReported lets one report through for a run of losses; commit() clears it once nothing is
// left waiting.
void ArchiveCommitter::giveUpRetained(const QString &why)
{
    const qint64 lost = m_retained.size();
    qCWarning(lcArchive).noquote() << u"%1 records not archived, given up %2: %3"_s.arg(lost).arg(why, m_lastError);
    m_retained.clear();
    m_failedTries = 0;
    if (!m_lossReported && m_problems)
        m_problems(Problem{Problem::Kind::Lost, native(m_folder), QString(), lost, m_lastError});
    m_lossReported = true;
}
