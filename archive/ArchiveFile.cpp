/*
 * Opens one SQLite day file, creates or checks its schema, and turns engine codes into exceptions.
 * The constructor sets up the connection before checkSchema() decides whether the file is new,
 * usable or damaged. exec(), integerOf() and textOf() hand a failed code to fail(), where
 * isDamage() chooses between Damaged and plain AppError; the writer replaces a file on the first
 * and tries again on the second. The static day functions tie receive times and file names to the
 * same calendar day.
 */
#include "archive/ArchiveFile.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace {
// A reader never makes the writer fail, nor the writer a reader for long.
constexpr int BusyTimeoutMs = 2000;

// SQLite numbers `id` upward as rows are added, so ordering by it gives the order of arrival. The
// insert and the reader's queries name these columns and must change with them.
constexpr const char *CreateTable =
    "CREATE TABLE records(id INTEGER PRIMARY KEY, received_ms INTEGER NOT NULL, host TEXT NOT NULL, "
    "mode INTEGER NOT NULL, event TEXT NOT NULL, round INTEGER, bytes BLOB NOT NULL)";
// The event comes first because the reader asks for one exact event and a range of times within
// it.
constexpr const char *CreateIndex = "CREATE INDEX records_event ON records(event, received_ms)";
} // namespace

QString ArchiveFile::dayText(QDate day)
{
    return day.toString(u"yyyy-MM-dd"_s);
}

// fromMSecsSinceEpoch gives local time, so files change at local midnight. Two hours ahead of UTC,
// 22:30 UTC is 00:30 and belongs to the next day's file.
QDate ArchiveFile::dayOf(qint64 utcMs)
{
    return QDateTime::fromMSecsSinceEpoch(utcMs).date();
}

std::optional<QDate> ArchiveFile::dayOfName(const QString &fileName)
{
    static const QRegularExpression name(u"^(\\d{4}-\\d{2}-\\d{2})\\.sqlite$"_s);
    const QRegularExpressionMatch match = name.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern checks only the shape; a month 13 gets this far and is refused here as no real
    // date.
    const QDate day = QDate::fromString(match.captured(1), u"yyyy-MM-dd"_s);
    return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
}

bool ArchiveFile::isDamage(int engineCode)
{
    // Extended codes carry the primary one in their low byte: SQLITE_CORRUPT_INDEX is 779, and 779
    // & 0xff is 11, SQLITE_CORRUPT.
    const int primary = engineCode & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

ArchiveFile::ArchiveFile(const QString &path, Mode mode) : m_path(path)
{
    const int flags = mode == Mode::Read ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // SQLITE_OPEN_NOMUTEX leaves out the connection's own locking, so only one thread at a time
    // may use this object.
    const int opened = sqlite3_open_v2(QDir::toNativeSeparators(path).toUtf8().constData(), &m_db,
                                       flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        // A failed open usually still gives a handle, which holds the message and must be closed;
        // without one, only the code can be put into words.
        const QString text = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(opened));
        sqlite3_close(m_db);
        m_db = nullptr;
        if (isDamage(opened))
            throw Damaged(u"Unable to open the archive file %1: %2"_s.arg(QDir::toNativeSeparators(path), text));
        throw AppError(u"Unable to open the archive file %1: %2"_s.arg(QDir::toNativeSeparators(path), text));
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, BusyTimeoutMs);
    // The destructor does not run when a constructor throws, so the handle has to be closed here.
    try {
        if (mode == Mode::Write) {
            if (textOf("PRAGMA journal_mode = WAL").compare(u"wal"_s, Qt::CaseInsensitive) != 0)
                throw AppError(u"Unable to use write-ahead logging on %1"_s.arg(QDir::toNativeSeparators(path)));
            // A power cut may cost the last commits, never the file.
            exec("PRAGMA synchronous = NORMAL");
            // It only appends: a small cache keeps the program's memory as it was.
            exec("PRAGMA cache_size = -256");
        }
        checkSchema(mode == Mode::Write);
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

ArchiveFile::~ArchiveFile()
{
    sqlite3_close(m_db);
}

void ArchiveFile::checkSchema(bool mayCreate)
{
    const qint64 version = integerOf("PRAGMA user_version");
    // Version 0 alone does not make a file new: with anything in its schema it falls through and
    // is refused as Damaged.
    if (version == 0 && integerOf("SELECT count(*) FROM sqlite_master") == 0) {
        // A reader can meet today's file between its creation and its table.
        if (!mayCreate) {
            m_unmade = true;
            return;
        }
        // One transaction makes the table, index and version appear together. If a step fails,
        // closing the connection in the constructor undoes the rest.
        exec("BEGIN IMMEDIATE");
        exec(CreateTable);
        exec(CreateIndex);
        // Must equal SchemaVersion, or the next opening would throw Damaged on a file just made.
        exec("PRAGMA user_version = 1");
        exec("COMMIT");
        return;
    }
    const QString file = QDir::toNativeSeparators(m_path);
    if (version != SchemaVersion)
        throw Damaged(u"The archive file %1 is not one this version of Quorvane writes (version %2, not %3)"_s
                          .arg(file)
                          .arg(version)
                          .arg(SchemaVersion));
    if (integerOf("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'records'") != 1)
        throw Damaged(u"The archive file %1 has no table of records"_s.arg(file));
    // The writer checks every page once, when it takes a file on; a reader
    // meets damage where it reads.
    if (mayCreate) {
        // A sound file gives the single row "ok"; otherwise textOf() returns the first problem
        // found, which goes into the message.
        const QString check = textOf("PRAGMA quick_check");
        if (check != u"ok"_s)
            throw Damaged(u"The archive file %1 failed its check: %2"_s.arg(file, check));
    }
}

void ArchiveFile::exec(const char *statement)
{
    char *error = nullptr;
    const int result = sqlite3_exec(m_db, statement, nullptr, nullptr, &error);
    sqlite3_free(error);
    if (result != SQLITE_OK)
        fail(QString::fromUtf8(statement), result);
}

// The statement must give a row: SQLITE_DONE without one counts as a failure too. The value is
// read before sqlite3_finalize ends the row.
qint64 ArchiveFile::integerOf(const char *statement)
{
    sqlite3_stmt *prepared = nullptr;
    int result = sqlite3_prepare_v2(m_db, statement, -1, &prepared, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_step(prepared);
    const qint64 value = result == SQLITE_ROW ? sqlite3_column_int64(prepared, 0) : 0;
    sqlite3_finalize(prepared);
    if (result != SQLITE_ROW)
        fail(QString::fromUtf8(statement), result);
    return value;
}

QString ArchiveFile::textOf(const char *statement)
{
    sqlite3_stmt *prepared = nullptr;
    int result = sqlite3_prepare_v2(m_db, statement, -1, &prepared, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_step(prepared);
    const QString value = result == SQLITE_ROW
        ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(prepared, 0)))
        : QString();
    sqlite3_finalize(prepared);
    if (result != SQLITE_ROW)
        fail(QString::fromUtf8(statement), result);
    return value;
}

// `code` chooses the exception, but the words are those of the connection's latest error, so call
// this before using the connection again. SQLITE_FULL raises AppError, SQLITE_NOTADB raises
// Damaged.
void ArchiveFile::fail(const QString &doing, int code) const
{
    const QString text = u"Archive file %1: %2 failed: %3"_s.arg(QDir::toNativeSeparators(m_path), doing,
                                                                 QString::fromUtf8(sqlite3_errmsg(m_db)));
    if (isDamage(code))
        throw Damaged(text);
    throw AppError(text);
}
