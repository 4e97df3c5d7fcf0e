/*
 * Answers each question about a past day with one SQL query on a read-only connection that is
 * closed again before the call returns. events() and records() get the path from fileOf(), give an
 * empty list when there is no file, and otherwise pass query() one function to bind values and one
 * to collect rows. query() rewords failures for the operator. The folder is the only state kept
 * between calls.
 */
#include "archive/ArchiveReader.h"

#include "archive/ArchiveFile.h"
#include "core/AppError.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {
// The byte count keeps text with a zero character whole. The result is a copy, as SQLite's pointer
// ends with the next step.
QString columnText(sqlite3_stmt *statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

// Runs one query on a day's file; `row` takes each result row.
void query(const QString &path, const char *sql, const std::function<void(sqlite3_stmt *)> &bind,
           const std::function<void(sqlite3_stmt *)> &row)
{
    const QString file = QDir::toNativeSeparators(path);
    try {
        ArchiveFile archive(path, ArchiveFile::Mode::Read);
        // Without its table the query could not even be prepared, so such a file gives no rows
        // instead of an error.
        if (archive.unmade())
            return;
        sqlite3_stmt *statement = nullptr;
        int result = sqlite3_prepare_v2(archive.handle(), sql, -1, &statement, nullptr);
        if (result == SQLITE_OK) {
            bind(statement);
            while ((result = sqlite3_step(statement)) == SQLITE_ROW)
                row(statement);
        }
        // Runs before `archive` closes the connection at the end of the block, and also after a
        // failed prepare, where the statement is null and nothing happens.
        sqlite3_finalize(statement);
        // `result` holds the code of a failed prepare or of the step that ended the loop, so one
        // test covers both. Rows collected before a failure are lost with the exception.
        if (result != SQLITE_DONE)
            archive.fail(u"reading the records"_s, result);
    } catch (const ArchiveFile::Damaged &damage) {
        // Damaged derives from AppError, so its handler has to come before the general one.
        throw AppError(u"The archive file %1 is damaged, so what it kept cannot be shown. Quorvane keeps writing "
                       "a new file for today; move the damaged one away or send it to your support. (%2)"_s
                           .arg(file, damage.message()));
    } catch (const AppError &error) {
        throw AppError(u"The archive file %1 cannot be read. Check that your user account may read that folder. (%2)"_s
                           .arg(file, error.message()));
    }
}
} // namespace

ArchiveReader::ArchiveReader(const QString &archiveFolder) : m_folder(archiveFolder)
{
}

QStringList ArchiveReader::days(const QString &archiveFolder)
{
    QStringList days;
    const QStringList names = QDir(archiveFolder).entryList({u"*"_s + ArchiveFile::Suffix}, QDir::Files);
    for (const QString &name : names) {
        // The wildcard takes whatever ends in the suffix; this drops names that are no real day.
        if (const std::optional<QDate> day = ArchiveFile::dayOfName(name))
            days.append(ArchiveFile::dayText(*day));
    }
    // Year first and fixed widths make the order of the texts the order of the days.
    std::sort(days.begin(), days.end(), std::greater<>());
    return days;
}

QString ArchiveReader::fileOf(const QString &day) const
{
    // A text with a path separator or anything else beyond a real day fails here and gives an
    // empty path.
    if (!ArchiveFile::dayOfName(day + ArchiveFile::Suffix))
        return {};
    return QDir(m_folder).filePath(day + ArchiveFile::Suffix);
}

QList<ArchiveReader::Event> ArchiveReader::events(const QString &day) const
{
    QList<Event> events;
    const QString path = fileOf(day);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return events;
    // Two hosts sending one event give two entries. Rows of event A at 100, B at 200 and A at 300
    // from one host give A from 100 to 300 with 2 records, then B with 1.
    query(path,
          "SELECT event, host, min(received_ms), max(received_ms), count(*) FROM records "
          "GROUP BY event, host ORDER BY min(id)",
          [](sqlite3_stmt *) {},
          [&events](sqlite3_stmt *row) {
              events.append(Event{columnText(row, 0), columnText(row, 1), sqlite3_column_int64(row, 2),
                                  sqlite3_column_int64(row, 3), sqlite3_column_int(row, 4)});
          });
    return events;
}

QList<ArchiveReader::Record> ArchiveReader::records(const QString &day, const QString &event, qint64 fromMs,
                                                    qint64 toMs) const
{
    QList<Record> records;
    const QString path = fileOf(day);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return records;
    // Bound without a copy, so it must outlive the steps; query() has finished with it when it
    // returns.
    const QByteArray title = event.toUtf8();
    // The upper bound is left out, so neighbouring ranges share no record: one at 100 is in 100 to
    // 200, not in 0 to 100. Only the second statement has a ?3 to bind.
    query(path,
          event.isEmpty() ? "SELECT received_ms, host, mode, event, round, bytes FROM records "
                            "WHERE received_ms >= ?1 AND received_ms < ?2 ORDER BY id"
                          : "SELECT received_ms, host, mode, event, round, bytes FROM records "
                            "WHERE received_ms >= ?1 AND received_ms < ?2 AND event = ?3 ORDER BY id",
          [&](sqlite3_stmt *statement) {
              sqlite3_bind_int64(statement, 1, fromMs);
              sqlite3_bind_int64(statement, 2, toMs);
              if (!event.isEmpty())
                  sqlite3_bind_text(statement, 3, title.constData(), int(title.size()), SQLITE_STATIC);
          },
          [&records](sqlite3_stmt *row) {
              Record record;
              record.receivedMs = sqlite3_column_int64(row, 0);
              record.host = columnText(row, 1);
              record.mode = sqlite3_column_int(row, 2);
              record.event = columnText(row, 3);
              // sqlite3_column_int would give 0 for NULL, so the type is asked first to tell a
              // missing round from round 0.
              if (sqlite3_column_type(row, 4) != SQLITE_NULL)
                  record.round = sqlite3_column_int(row, 4);
              const auto *blob = static_cast<const char *>(sqlite3_column_blob(row, 5));
              // Copies the bytes, as the blob's pointer is valid only until the next step.
              record.bytes = QByteArray(blob, sqlite3_column_bytes(row, 5));
              records.append(std::move(record));
          });
    return records;
}
