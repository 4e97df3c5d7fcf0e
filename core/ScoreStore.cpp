#include "core/ScoreStore.h"

#include "core/AppError.h"
#include "core/CrashReporter.h"
#include "core/LogCategories.h"
#include "core/SqlScript.h"
#include "core/TempResultQuery.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringDecoder>
#include <QUrl>

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>

using namespace Qt::Literals::StringLiterals;

namespace {

// Long enough for an operator's reader to finish what it does; a write waits
// at most this long for the engine's locks before it fails.
constexpr int BusyTimeoutMs = 5000;
// SQLite's special name for a database that lives in memory and ends with its connection.
// openDatabase compares against it, because such a database cannot switch to write-ahead logging
// and useWriteAheadLog would throw.
const QString InMemory = u":memory:"_s;

// The engine's own words. The driver's are only the step that failed, which
// every message here names already ("database or disk is full Unable to
// commit transaction" said it twice), so they serve only when the engine is silent.
QString engineText(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    return text.isEmpty() ? u"unknown error"_s : text;
}

// The engine found the file is not a database, or a damaged one.
class DamagedDatabase : public AppError
{
public:
    // The message is the whole sentence for the caller or the log; engineText is just the engine's
    // finding, which replaceDamaged puts into a sentence of its own.
    DamagedDatabase(const QString &message, QString engineText)
        : AppError(message), m_engineText(std::move(engineText))
    {
    }
    const QString &engineText() const { return m_engineText; }

private:
    QString m_engineText;
};

// SQLite's primary result codes SQLITE_CORRUPT and SQLITE_NOTADB.
constexpr int SqliteCorrupt = 11;
constexpr int SqliteNotADatabase = 26;

// An error without a numeric code counts as no damage, so this may also be asked about a query
// that succeeded, as probe does. An extended code such as 267 (11 + 256) is masked to 11 and does
// count.
bool isDamage(const QSqlError &error)
{
    bool ok = false;
    // Extended result codes keep the primary one in their lowest byte.
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == SqliteCorrupt || code == SqliteNotADatabase);
}

// Raises what the engine said, as damage when it is damage.
[[noreturn]] void fail(const QString &message, const QSqlError &error)
{
    if (isDamage(error))
        throw DamagedDatabase(message, engineText(error));
    throw AppError(message);
}

// The engine's own files beside a database file.
const QStringList Companions{u"-wal"_s, u"-shm"_s, u"-journal"_s};

QString quoted(QLatin1StringView name)
{
    return SqlScript::quotedIdentifier(QString(name));
}

// The spelling has to be what normalisedKind produces, upper case without spaces, since
// checkColumns compares the two as texts. A Text column of size 8 gives VARCHAR(8).
QString kindText(const ColumnDef &column)
{
    switch (column.kind) {
    case ColumnKind::Integer:
        return u"INTEGER"_s;
    case ColumnKind::Boolean:
        return u"BOOLEAN"_s;
    case ColumnKind::Text:
        return u"VARCHAR(%1)"_s.arg(column.size);
    }
    return {};
}

// "varchar ( 8 )" declares the same kind as "VARCHAR(8)".
QString normalisedKind(const QString &declared)
{
    QString kind;
    for (const QChar c : declared) {
        if (!c.isSpace())
            kind.append(c.toUpper());
    }
    return kind;
}

// Line breaks and runs of spaces become single spaces before the length is measured, so the
// statement fits on one line of a message. A longer one comes out as 83 characters: 80 of its own
// and three points.
QString excerpt(const QString &statement)
{
    const QString line = statement.simplified();
    constexpr int Longest = 80;
    return line.size() <= Longest ? line : line.left(Longest) + u"..."_s;
}

// Cut to the column's size, never keeping half of a surrogate pair.
QString cutToSize(const QString &text, int size)
{
    if (text.size() <= size)
        return text;
    // Sizes count UTF-16 units. With size 3, "ab" followed by an emoji has four units and the
    // third is a high surrogate, so keep drops to 2 and the result is "ab".
    qsizetype keep = size;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep);
}

bool isFloatingPoint(const QVariant &value)
{
    const int type = value.typeId();
    return type == QMetaType::Double || type == QMetaType::Float;
}

// A fraction is refused, not rounded: 12.0 gives 12, but 12.5 differs from whatever whole number
// it converts to and gives nothing. A text has to read as a whole number itself, so "12.5" fails
// in the conversion already.
std::optional<qint64> wholeNumber(const QVariant &value)
{
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (!ok || (isFloatingPoint(value) && value.toDouble() != static_cast<double>(number)))
        return std::nullopt;
    return number;
}

[[noreturn]] void throwWrongKind(const QVariant &value, const ColumnDef &column, QLatin1StringView table)
{
    throw AppError(u"'%1' is not a valid value for column %2 of %3, which holds %4"_s.arg(
        value.toString(), QString(column.name), QString(table), kindText(column)));
}

// A value as the column's kind holds it, or a null QVariant for NULL.
// An empty text stays an empty text.
QVariant toStored(const QVariant &value, const ColumnDef &column, QLatin1StringView table)
{
    if (value.isNull())
        return {};
    switch (column.kind) {
    case ColumnKind::Text: {
        const QString text = value.toString();
        // In Qt 6 a variant holding a null QString is not itself null, so it gets past the check
        // at the top. It is stored as an empty text, not as NULL.
        return text.isNull() ? u""_s : cutToSize(text, column.size);
    }
    case ColumnKind::Integer: {
        // The number is read as 64 bits first so that the range can be checked before narrowing:
        // 2147483647 is kept, 2147483648 throws and does not wrap round to a negative number.
        const auto number = wholeNumber(value);
        if (!number || *number < std::numeric_limits<qint32>::min()
            || *number > std::numeric_limits<qint32>::max())
            throwWrongKind(value, column, table);
        return static_cast<qint32>(*number);
    }
    case ColumnKind::Boolean: {
        // Takes a bool as it is, then the words true and false in any case and with spaces around
        // them, then the whole numbers 0 and 1, which may also come as text. Anything else, such
        // as 2 or "yes", throws.
        if (value.typeId() == QMetaType::Bool)
            return value.toBool();
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            if (text.compare(u"true"_s, Qt::CaseInsensitive) == 0)
                return true;
            if (text.compare(u"false"_s, Qt::CaseInsensitive) == 0)
                return false;
        }
        const auto number = wholeNumber(value);
        if (!number || (*number != 0 && *number != 1))
            throwWrongKind(value, column, table);
        return *number == 1;
    }
    }
    return {};
}

// The counterpart of toStored. NULL is tested first, as the conversions below would turn it into
// 0, false or an empty text and the difference would be lost.
QVariant fromStored(const QSqlQuery &query, int index, const ColumnDef &column)
{
    if (query.isNull(index))
        return {};
    const QVariant value = query.value(index);
    switch (column.kind) {
    case ColumnKind::Integer:
        return static_cast<qint32>(value.toInt());
    case ColumnKind::Boolean:
        return value.toBool();
    case ColumnKind::Text:
        return value.toString();
    }
    return {};
}

// The names come in the order of the array. runOnEngine binds and reloadScoreB reads by that same
// index, so the statements have to be built from the same array as the values.
template <std::size_t N>
QString columnList(const std::array<ColumnDef, N> &columns)
{
    QStringList names;
    for (const ColumnDef &column : columns)
        names.append(quoted(column.name));
    return names.join(u", "_s);
}

// A count of 3 gives "?, ?, ?", one mark for each name that columnList writes.
QString placeholders(int count)
{
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks.append(u"?"_s);
    return marks.join(u", "_s);
}

QSqlQuery prepared(const QSqlDatabase &db, const QString &text, QLatin1StringView table)
{
    QSqlQuery query(db);
    // Has to be set before the query runs; the driver then need not keep rows that have already
    // been passed.
    query.setForwardOnly(true);
    if (!query.prepare(text))
        throw AppError(u"Unable to open table %1: %2"_s.arg(QString(table), engineText(query.lastError())));
    return query;
}

// The engine's own connection under the driver's.
sqlite3 *engineHandle(const QSqlDatabase &db)
{
    // The driver hands out its connection as a variant whose type is named "sqlite3*". The name is
    // compared before the cast, since another driver's handle would be read as the wrong pointer;
    // openTables reports the null result.
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// A statement of the engine's own, prepared once for as long as the tables
// are open: binding through the driver costs more than the writes themselves.
sqlite3_stmt *preparedOnEngine(sqlite3 *engine, const QString &statement, QLatin1StringView table)
{
    // The length passed on is that of the UTF-8 bytes, not of the QString. The caller owns the
    // returned statement and has to finalise it, which the statement structs below do in their
    // destructors.
    const QByteArray text = statement.toUtf8();
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v3(engine, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &prepared, nullptr)
        != SQLITE_OK)
        throw AppError(u"Unable to open table %1: %2"_s.arg(QString(table), QString::fromUtf8(sqlite3_errmsg(engine))));
    return prepared;
}

// Binds checked values (as toStored leaves them) to `statement`, runs it to
// its end and leaves it ready for the next values: empty, or the engine's words.
QString runOnEngine(sqlite3 *engine, sqlite3_stmt *statement, const QVariant *values, const ColumnDef *columns, int count)
{
    // The first bind that fails ends the loop, and its code then stands in for the result of the
    // step, so a statement with missing values is not run. Parameters count from 1 and columns
    // from 0, hence i + 1.
    int bound = SQLITE_OK;
    for (int i = 0; i < count && bound == SQLITE_OK; ++i) {
        const QVariant &value = values[i];
        if (value.isNull()) {
            bound = sqlite3_bind_null(statement, i + 1);
            continue;
        }
        switch (columns[i].kind) {
        case ColumnKind::Integer: bound = sqlite3_bind_int(statement, i + 1, value.toInt()); break;
        case ColumnKind::Boolean: bound = sqlite3_bind_int(statement, i + 1, value.toBool() ? 1 : 0); break;
        case ColumnKind::Text: {
            const QString text = value.toString();
            // The length is in bytes, so five characters are passed as 10. SQLITE_TRANSIENT makes
            // the engine take its own copy, which it needs because text is gone at the end of this
            // case, before the statement runs.
            bound = sqlite3_bind_text16(statement, i + 1, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    const int stepped = bound == SQLITE_OK ? sqlite3_step(statement) : bound;
    // The message is fetched before the reset, because later calls on the connection may replace
    // it. These statements return no rows, so anything but SQLITE_DONE is a failure.
    const QString error = stepped == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(engine));
    sqlite3_reset(statement);
    // A reset alone keeps the bound values, and with them the engine's copies of the texts, until
    // the next run.
    sqlite3_clear_bindings(statement);
    return error;
}

// score_number(score, separator): the score as a number text with a point
// ("12,5" -> "12.5"), or NULL unless it is a text of digits, points and signs
// with at least one digit once trimmed of spaces. One call per row instead of
// the half dozen string functions the same rule takes in SQL; CAST does the
// rest.
void scoreNumber(sqlite3_context *context, int, sqlite3_value **arguments)
{
    // The function is registered for exactly two arguments, so the engine refuses other calls and
    // the count needs no check here.
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text is asked for before its size: the first call may convert the value to UTF-8, and
    // the second then gives the length of that form.
    const auto *text = sqlite3_value_text(arguments[0]);
    const int size = sqlite3_value_bytes(arguments[0]);
    const auto *separator = sqlite3_value_text(arguments[1]);
    const int separatorSize = sqlite3_value_bytes(arguments[1]);
    int first = 0, end = size;
    while (first < end && text[first] == ' ')
        ++first;
    while (end > first && text[end - 1] == ' ')
        --end;
    std::string number;
    number.reserve(size_t(end - first));
    bool digit = false;
    for (int i = first; i < end;) {
        // The separator is tried before the single characters, so it may be several bytes long and
        // may itself be a character that is refused otherwise. With "," the text " 12,5 " is
        // trimmed to positions 1 to 5 and becomes "12.5". An empty or NULL separator has size 0
        // and is skipped here; it would match everywhere without moving i on, and the loop would
        // not end.
        if (separatorSize > 0 && end - i >= separatorSize
            && std::memcmp(text + i, separator, size_t(separatorSize)) == 0) {
            number += '.';
            i += separatorSize;
            continue;
        }
        const unsigned char c = text[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c != '.' && c != '+' && c != '-') {
            sqlite3_result_null(context);
            return;
        }
        number += char(c);
        ++i;
    }
    // Blank texts and texts such as "-" or "." end here. Handed on as numbers they would be cast
    // to 0 and rank as a real score.
    if (!digit) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_text(context, number.data(), int(number.size()), SQLITE_TRANSIENT);
}

void useWriteAheadLog(const QSqlDatabase &db, const QString &path)
{
    // Readers then never block the writer, nor the writer them.
    QSqlQuery query(db);
    if (!query.exec(u"PRAGMA journal_mode = WAL"_s) || !query.next())
        fail(u"Unable to use write-ahead logging on %1: %2"_s.arg(path, engineText(query.lastError())), query.lastError());
    const QString mode = query.value(0).toString();
    query.finish();
    if (mode.compare(u"wal"_s, Qt::CaseInsensitive) != 0)
        throw AppError(u"Unable to use write-ahead logging on %1: the journal mode stayed %2"_s.arg(path, mode));
    // The tables live for one run; a lost last write after a power cut is no
    // loss, so the log is not flushed to disk at every commit.
    if (!query.exec(u"PRAGMA synchronous = NORMAL"_s))
        fail(u"Unable to configure %1: %2"_s.arg(path, engineText(query.lastError())), query.lastError());
}

// Only registers the connection under its name; the caller opens it. The options are read at
// opening, so they have to be set before that.
QSqlDatabase addConnection(const QString &name, const QString &fileName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
    db.setDatabaseName(fileName);
    db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=%1"_s.arg(BusyTimeoutMs));
    return db;
}

void removeConnection(const QString &name)
{
    if (!QSqlDatabase::contains(name))
        return;
    {
        // The handle lives in a block of its own, since Qt wants no QSqlDatabase or query of a
        // connection left when it is removed. The false keeps the lookup from opening a closed
        // connection.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Renames the file and its companions to one new name, which it returns.
QString moveAside(const QString &fileName)
{
    const QString stem = fileName + u".corrupt-"_s + QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    // A name counts as taken when the file or one of its companions exists under it, so that no
    // rename below meets a file from an earlier time. The second file kept within the same second
    // gets "-2" after the time, the next one "-3".
    const auto taken = [](const QString &name) {
        if (QFileInfo::exists(name))
            return true;
        for (const QString &suffix : Companions) {
            if (QFileInfo::exists(name + suffix))
                return true;
        }
        return false;
    };
    QString kept = stem;
    for (int n = 2; taken(kept); ++n)
        kept = stem + u'-' + QString::number(n);

    // The log and the shared-memory index go with it: left behind, a new
    // file would take the old one's log for its own.
    for (const QString &suffix : QStringList{QString()} + Companions) {
        if (!QFileInfo::exists(fileName + suffix))
            continue;
        QFile file(fileName + suffix);
        if (!file.rename(kept + suffix)) {
            throw AppError(u"Unable to keep the damaged database %1 as %2: %3"_s.arg(
                fileName + suffix, kept + suffix, file.errorString()));
        }
    }
    return kept;
}

// What the engine finds looking at the database file alone, read-only.
std::optional<DamagedDatabase> probe(const QString &fileName, const QString &connection)
{
    if (QFileInfo(fileName).size() == 0)
        return std::nullopt; // no file yet, or one the engine takes as a new database
    // With a log beside it the file alone may be half-way through taking the
    // log in (or rolling a journal back), which is no damage; the database is
    // then judged whole, log and all.
    if (QFileInfo(fileName + u"-wal"_s).size() > 0 || QFileInfo(fileName + u"-journal"_s).size() > 0)
        return std::nullopt;
    const QString name = connection + u"-probe"_s;
    std::optional<DamagedDatabase> damage;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        QUrl url = QUrl::fromLocalFile(fileName);
        url.setQuery(u"mode=ro&immutable=1"_s);
        db.setDatabaseName(url.toString(QUrl::FullyEncoded));
        db.setConnectOptions(u"QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"_s);
        // Only what the engine calls damage counts; anything else shows again,
        // with its own text, when the file is opened for real.
        const auto found = [&](const QString &what) {
            damage.emplace(u"Database %1 is damaged: %2"_s.arg(fileName, what), what);
        };
        if (db.open()) {
            QSqlQuery query(db);
            QStringList findings;
            if (query.exec(u"PRAGMA quick_check"_s)) {
                while (query.next())
                    findings.append(query.value(0).toString());
            }
            if (isDamage(query.lastError()))
                found(engineText(query.lastError()));
            else if (!query.lastError().isValid() && !findings.isEmpty() && findings != QStringList{u"ok"_s})
                found(findings.first());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return damage;
}

void replaceDamaged(const QString &fileName, const DamagedDatabase &damage)
{
    // The file is moved first: if that fails the exception stops the bring-up, and nothing is
    // reported as kept that was not. No connection of the store may have the file open at this
    // point, as some systems refuse to rename an open file.
    const QString kept = moveAside(fileName);
    qCWarning(lcStore).noquote() << "Damaged database" << fileName << "kept as" << kept << ":" << damage.message();
    CrashReporter::global().report(ScoreStore::DatabaseName, u"The score database %1 was damaged (%2). It was kept as %3, "
                                                 "and a new, empty one was made; the scoreboard goes on."_s
                                                     .arg(QDir::toNativeSeparators(fileName), damage.engineText(),
                                                          QDir::toNativeSeparators(kept)));
}

} // namespace

// Owns the prepared statements for TempResult. It cannot be copied, because two copies would
// finalise the same engine statement twice. Finalising a null pointer does nothing, so an instance
// that openTables leaves half filled by an exception is cleaned up as well.
struct ScoreStore::TempResultStatements
{
    sqlite3_stmt *insert = nullptr;
    QSqlQuery clear;
    QSqlQuery count;

    TempResultStatements() = default;
    TempResultStatements(const TempResultStatements &) = delete;
    TempResultStatements &operator=(const TempResultStatements &) = delete;
    ~TempResultStatements() { sqlite3_finalize(insert); }
};

// Owns the statements for ScoreB under the same rules. saveScoreB runs the update first and needs
// the insert just when there was no row to update.
struct ScoreStore::ScoreBStatements
{
    sqlite3_stmt *update = nullptr;
    sqlite3_stmt *insert = nullptr;
    QSqlQuery select;

    ScoreBStatements() = default;
    ScoreBStatements(const ScoreBStatements &) = delete;
    ScoreBStatements &operator=(const ScoreBStatements &) = delete;
    ~ScoreBStatements()
    {
        sqlite3_finalize(update);
        sqlite3_finalize(insert);
    }
};

ScoreStore::ScoreStore(QObject *parent)
    : QObject(parent)
{
    // The program has one store, reached as DiveDB; tests make several.
    static std::atomic<int> instances{0};
    // Qt's connection names hold for the whole process, so a second store under the same names
    // would take over the first one's connections. The first store uses the plain names, the
    // second adds "#2" to both.
    const int serial = ++instances;
    const QString suffix = serial == 1 ? QString() : u"#%1"_s.arg(serial);
    m_connection = ConnectionBaseName + suffix;
    m_catalogConnection = u"Configuration"_s + suffix;
}

// Closes without dropping the tables, which is takeDown's part. The statements go first, as they
// belong to the connection that closeDatabase removes.
ScoreStore::~ScoreStore()
{
    closeTables();
    closeDatabase();
    removeConnection(m_catalogConnection);
}

// Gives an invalid connection when none is registered. The false means that asking for the
// connection does not open it as a side effect.
QSqlDatabase ScoreStore::database() const
{
    if (!QSqlDatabase::contains(m_connection))
        return {};
    return QSqlDatabase::database(m_connection, false);
}

// Looks for the registered connection and not at m_databaseOpen. A bring-up that threw part way
// can leave its connection registered, and takeDown then has to run before the next try.
void ScoreStore::requireDown() const
{
    if (QSqlDatabase::contains(m_connection))
        throw AppError(u"The score store is already open"_s);
}

void ScoreStore::bringUp(const QString &dataDir, const QString &scriptDir)
{
    requireDown();
    ensureDatabase(dataDir);

    const QString folder = dataDir + DatabaseFolderName;
    std::error_code error;
    // Folders that exist already are no error. Taking the error code keeps a failure from leaving
    // as a filesystem exception, so callers see an AppError here too.
    std::filesystem::create_directories(std::filesystem::path(folder.toStdU16String()), error);
    if (error) {
        throw AppError(u"Unable to create the database folder %1: %2"_s.arg(
            folder, QString::fromLocal8Bit(error.message())));
    }

    const QString fileName = folder + u'/' + DatabaseFileName;
    // The file holds nothing that start-up does not build again, so a damaged
    // one is no reason to stop: it is kept for a look, and a new one serves.
    // Where it can, a first look goes to the file alone, read-only, so that
    // what is kept is what was found: a connection that may write folds the
    // log into the file, or removes the log, as it opens and closes.
    if (const std::optional<DamagedDatabase> damage = probe(fileName, m_connection))
        replaceDamaged(fileName, *damage);
    // There is one second try and no more: damage met by prepareDatabase inside the handler goes
    // to the caller, so a failing disk cannot send this round in circles.
    try {
        prepareDatabase(fileName, scriptDir);
    } catch (const DamagedDatabase &damage) {
        // Damage found with the log taken in.
        closeTables();
        // Has to come before the rename and before the second prepareDatabase, which registers a
        // connection of the same name. It also takes back the flags for tables that were created
        // in the damaged file.
        closeDatabase();
        replaceDamaged(fileName, damage);
        prepareDatabase(fileName, scriptDir);
    }
}

void ScoreStore::bringUpInMemory(const QString &scriptDir)
{
    requireDown();
    // No catalog entry, damage check or second try is needed here, as a database in memory starts
    // empty with each connection.
    openDatabase(InMemory);
    runScriptFile(scriptDir + TempResultScript);
    m_tempResultCreated = true;
    runScriptFile(scriptDir + ScoreBScript);
    m_scoreBCreated = true;
    openTables();
}

void ScoreStore::takeDown()
{
    // The prepared statements are let go before the drops, because a read still in progress on a
    // table makes DROP TABLE fail as locked.
    closeTables();
    // Each flag is set only after its script has run through, so a bring-up that failed between
    // the two scripts drops just the table whose script finished.
    if (m_databaseOpen && (m_tempResultCreated || m_scoreBCreated)) {
        QStringList drops;
        if (m_tempResultCreated)
            drops.append(u"DROP TABLE %1;"_s.arg(quoted(ScoreTables::TempResultName)));
        if (m_scoreBCreated)
            drops.append(u"DROP TABLE %1;"_s.arg(quoted(ScoreTables::ScoreBName)));
        runStatements(drops.join(u'\n'), u"the take-down script"_s);
        m_tempResultCreated = false;
        m_scoreBCreated = false;
    }
    closeDatabase();
}

void ScoreStore::ensureDatabase(const QString &dataDir)
{
    const QString catalogPath = dataDir + CatalogFileName;
    const QString folder = dataDir + DatabaseFolderName;

    // The catalog is needed only here; it is closed again whatever happens.
    struct Closer
    {
        // The closer is declared before db and query and therefore destroyed after them, so the
        // connection is out of use when it is removed. This holds for an exception as well as for
        // a normal return.
        const QString &name;
        ~Closer() { removeConnection(name); }
    } closer{m_catalogConnection};

    QSqlDatabase db = addConnection(m_catalogConnection, catalogPath);
    if (!db.open())
        throw AppError(u"Unable to open the database catalog %1: %2"_s.arg(catalogPath, engineText(db.lastError())));
    useWriteAheadLog(db, catalogPath);

    QSqlQuery query(db);
    // Hides the function of the same name above, so errors raised through it are plain AppErrors.
    // Damage to the catalog starts no replacement in any case: ensureDatabase is called outside
    // bringUp's try block and the exception goes to the caller.
    const auto fail = [&] {
        throw AppError(u"Unable to update the database catalog %1: %2"_s.arg(catalogPath, engineText(query.lastError())));
    };
    const QString table = SqlScript::quotedIdentifier(CatalogTableName);
    if (!query.exec(u"CREATE TABLE IF NOT EXISTS %1 ("
                    "\"Name\" VARCHAR(128) NOT NULL PRIMARY KEY COLLATE NOCASE, "
                    "\"Path\" VARCHAR(260), "
                    "\"Description\" VARCHAR(255))"_s.arg(table)))
        fail();

    if (!query.prepare(u"SELECT * FROM %1 WHERE \"Name\" = ?"_s.arg(table)))
        fail();
    query.addBindValue(DatabaseName);
    if (!query.exec())
        fail();
    // A false result means either no row or a failed read. The error is looked at next, so that a
    // failed read is not mistaken for a missing entry and answered with an insert.
    const bool found = query.next();
    if (!found && query.lastError().isValid())
        fail();
    // Ends the read before the same connection writes; both values needed from it are known by
    // now.
    query.finish();

    if (found) {
        // Points the entry at the current folder, which may have moved.
        if (!query.prepare(u"UPDATE %1 SET \"Path\" = ?, \"Description\" = ? WHERE \"Name\" = ?"_s.arg(table)))
            fail();
        query.addBindValue(folder);
        query.addBindValue(DatabaseDescription);
        query.addBindValue(DatabaseName);
    } else {
        // A new entry has no description yet. The update branch fills it in at the next start,
        // when the entry is found.
        if (!query.prepare(u"INSERT INTO %1 (\"Name\", \"Path\") VALUES (?, ?)"_s.arg(table)))
            fail();
        query.addBindValue(DatabaseName);
        query.addBindValue(folder);
    }
    if (!query.exec())
        fail();
}

// The check comes before the scripts, so that tables are not built in a damaged file. The tables
// are opened last, since openTables prepares statements against what the scripts have created.
void ScoreStore::prepareDatabase(const QString &fileName, const QString &scriptDir)
{
    openDatabase(fileName);
    checkIntact(fileName);
    runScriptFile(scriptDir + TempResultScript);
    m_tempResultCreated = true;
    runScriptFile(scriptDir + ScoreBScript);
    m_scoreBCreated = true;
    openTables();
}

// Works on the store's own connection and so sees the log as well, which probe leaves out. It
// throws where probe returns its finding, and bringUp handles both alike.
void ScoreStore::checkIntact(const QString &fileName)
{
    // Damage in pages that nothing has read yet shows only here; the file is
    // small, as its tables go at every exit.
    QSqlQuery query(database());
    if (!query.exec(u"PRAGMA quick_check"_s))
        fail(u"Unable to check database %1: %2"_s.arg(fileName, engineText(query.lastError())), query.lastError());
    QStringList findings;
    while (query.next())
        findings.append(query.value(0).toString());
    if (query.lastError().isValid())
        fail(u"Unable to check database %1: %2"_s.arg(fileName, engineText(query.lastError())), query.lastError());
    query.finish();
    // Only the single answer "ok" passes. An empty answer counts as damage too, so the file is set
    // aside and not used unchecked.
    if (findings != QStringList{u"ok"_s}) {
        const QString found = findings.isEmpty() ? u"the check gave no answer"_s : findings.first();
        throw DamagedDatabase(u"Database %1 is damaged: %2"_s.arg(fileName, found), found);
    }
}

void ScoreStore::openDatabase(const QString &fileName)
{
    QSqlDatabase db = addConnection(m_connection, fileName);
    if (!db.open())
        fail(u"Unable to open database %1 at %2: %3"_s.arg(DatabaseName, fileName, engineText(db.lastError())),
             db.lastError());
    m_databaseOpen = true;
    if (fileName != InMemory)
        useWriteAheadLog(db, fileName);
}

// Forgets the flags without dropping the tables. Nothing happens to a store that is closed
// already, so takeDown and the destructor may both call it.
void ScoreStore::closeDatabase()
{
    removeConnection(m_connection);
    m_databaseOpen = false;
    m_tempResultCreated = false;
    m_scoreBCreated = false;
}

void ScoreStore::runScriptFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(u"Unable to open script %1: %2"_s.arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll has no way to tell a read that broke off from a short file, so the error state is
    // checked before the text is used; half a script could otherwise run.
    if (file.error() != QFileDevice::NoError)
        throw AppError(u"Unable to read script %1: %2"_s.arg(path, file.errorString()));
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder(bytes);
    // Bytes that are not UTF-8 would become replacement characters and end up in the tables
    // unnoticed. The state is known only once the text has been decoded, so the question comes
    // after that.
    if (decoder.hasError())
        throw AppError(u"Unable to read script %1: it is not UTF-8 text"_s.arg(path));
    runStatements(text, u"script "_s + path);
}

void ScoreStore::runScript(const QString &scriptText)
{
    // The script may change TempResult, and a script that fails half-way may have done so already.
    // The remembered rows are therefore given up before the first statement.
    forgetTempResultRows();
    runStatements(scriptText, u"script text"_s);
}

void ScoreStore::runStatements(const QString &scriptText, const QString &origin)
{
    const QSqlDatabase db = database();
    if (!db.isOpen())
        throw AppError(u"Unable to run %1: the database is not open"_s.arg(origin));
    QSqlQuery query(db);
    // The driver runs one statement at a time, so the script is split first. No transaction is
    // begun here: when a statement fails, the ones before it stay in effect unless a surrounding
    // transaction is rolled back.
    for (const QString &statement : SqlScript::statements(scriptText)) {
        if (!query.exec(statement)) {
            fail(u"Error in %1: %2\nStatement: %3"_s.arg(origin, engineText(query.lastError()), excerpt(statement)),
                 query.lastError());
        }
        query.finish();
    }
}

// Makes sure that the scripts and the ColumnDef arrays agree before a statement relies on both.
// Further columns in the table are let through and their order does not matter, as the statements
// name their columns.
void ScoreStore::checkColumns(QLatin1StringView table, const ColumnDef *columns, int count)
{
    QSqlQuery query(database());
    if (!query.exec(u"PRAGMA table_info(%1)"_s.arg(quoted(table))))
        throw AppError(u"Unable to open table %1: %2"_s.arg(QString(table), engineText(query.lastError())));
    // In each row of the answer, field 1 is the column's name and field 2 its declared kind.
    // SQLite compares names without regard to case, hence the lower case on both sides. An unknown
    // table gives no rows and no error, which is why an empty result is tested next.
    QHash<QString, QString> declared;
    while (query.next())
        declared.insert(query.value(1).toString().toLower(), query.value(2).toString());
    if (declared.isEmpty())
        throw AppError(u"Unable to open table %1: the table does not exist"_s.arg(QString(table)));

    for (int i = 0; i < count; ++i) {
        const ColumnDef &column = columns[i];
        const auto found = declared.constFind(QString(column.name).toLower());
        if (found == declared.cend()) {
            throw AppError(u"Unable to open table %1: column %2 is missing"_s.arg(
                QString(table), QString(column.name)));
        }
        const QString expected = kindText(column);
        // Only the declared kind is normalised, since kindText is in that form already. The size
        // is part of the comparison: VARCHAR(10) is refused where the column expects VARCHAR(8).
        if (normalisedKind(*found) != expected) {
            throw AppError(u"Unable to open table %1: column %2 is declared %3, not %4"_s.arg(
                QString(table), QString(column.name), found->isEmpty() ? u"without a kind"_s : *found, expected));
        }
    }
}

void ScoreStore::openTables()
{
    using namespace ScoreTables;
    const QSqlDatabase db = database();

    checkColumns(TempResultName, TempResult.data(), TempResultColumnCount);
    // Built in a local variable and moved to the member when complete, so that m_tempResult is
    // either null or fully usable. The other methods take a null pointer to mean that the table is
    // not open.
    auto tempResult = std::make_unique<TempResultStatements>();
    const QString tempTable = quoted(TempResultName);
    // Borrowed from the driver and not owned: the pointer holds only while the connection is open,
    // and closeTables sets it back to null.
    m_engine = engineHandle(db);
    if (!m_engine)
        throw AppError(u"Unable to open table %1: the database driver is not SQLite"_s.arg(QString(TempResultName)));
    tempResult->insert = preparedOnEngine(m_engine, u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(
        tempTable, columnList(TempResult), placeholders(TempResultColumnCount)), TempResultName);
    // The rank list's order asks for it on this connection.
    if (sqlite3_create_function_v2(m_engine, "score_number", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   scoreNumber, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw AppError(u"Unable to open table %1: %2"_s.arg(QString(TempResultName),
                                                           QString::fromUtf8(sqlite3_errmsg(m_engine))));
    tempResult->clear = prepared(db, u"DELETE FROM %1"_s.arg(tempTable), TempResultName);
    tempResult->count = prepared(db, u"SELECT count(*) FROM %1"_s.arg(tempTable), TempResultName);
    m_tempResult = std::move(tempResult);

    checkColumns(ScoreBName, ScoreB.data(), ScoreBColumnCount);
    auto scoreB = std::make_unique<ScoreBStatements>();
    const QString scoreBTable = quoted(ScoreBName);
    // The assignments follow the order of the ScoreB array, just as the insert's columns do, so
    // saveScoreB can bind the same values to either statement.
    QStringList assignments;
    for (const ColumnDef &column : ScoreB)
        assignments.append(quoted(column.name) + u" = ?"_s);
    // ScoreB holds at most one row, so the update needs no condition.
    scoreB->update = preparedOnEngine(m_engine, u"UPDATE %1 SET %2"_s.arg(scoreBTable, assignments.join(u", "_s)),
                                      ScoreBName);
    scoreB->insert = preparedOnEngine(m_engine, u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(
        scoreBTable, columnList(ScoreB), placeholders(ScoreBColumnCount)), ScoreBName);
    scoreB->select = prepared(db, u"SELECT %1 FROM %2 LIMIT 1"_s.arg(columnList(ScoreB), scoreBTable), ScoreBName);
    m_scoreBStatements = std::move(scoreB);

    m_tablesOpen = true;
    reloadScoreB();
}

// Finalises all that was prepared on the engine, the read statements included, since the engine
// cannot fully close a connection that still has statements. It also works on tables that were
// opened in part or not at all, as the failure path in bringUp needs.
void ScoreStore::closeTables()
{
    forgetTempResultRows();
    m_readStatements.clear();
    m_tablesOpen = false;
    m_tempResult.reset();
    m_scoreBStatements.reset();
    m_engine = nullptr;
    m_scoreB.reset();
}

// Answers from the mirror without asking the engine. A missing row and a NULL in the column both
// give a null value. The number of the field is its index in the ScoreB array.
QVariant ScoreStore::scoreBValue(ScoreBField field) const
{
    if (!m_scoreB)
        return {};
    return (*m_scoreB)[static_cast<int>(field)];
}

void ScoreStore::saveScoreB(const ScoreBValues &values)
{
    using namespace ScoreTables;
    if (!m_scoreBStatements)
        throw AppError(u"Unable to save the ScoreB record: the table is not open"_s);

    // Every value is checked before anything is written.
    ScoreBValues stored;
    for (int i = 0; i < ScoreBColumnCount; ++i)
        stored[i] = toStored(values[i], ScoreB[i], ScoreBName);

    ScoreBStatements &statements = *m_scoreBStatements;
    // An UPDATE without a condition counts the row as changed even when its values stay the same,
    // so zero changes can only mean an empty table. Only then is the row inserted, which keeps the
    // table at one row.
    QString error = runOnEngine(m_engine, statements.update, stored.data(), ScoreB.data(), ScoreBColumnCount);
    if (error.isEmpty() && sqlite3_changes(m_engine) == 0)
        error = runOnEngine(m_engine, statements.insert, stored.data(), ScoreB.data(), ScoreBColumnCount);
    if (!error.isEmpty())
        throw AppError(u"Unable to save the ScoreB record: %1"_s.arg(error));
    // The row now holds exactly the checked values.
    m_scoreB = std::move(stored);
    // Inside a batch the displays hear of it once, when the batch commits.
    if (m_batchDepth > 0)
        m_scoreBSavedInBatch = true;
    else
        emit scoreBSaved();
}

// Needs the statements to be in place, so openTables calls it last. An empty table clears the
// mirror, and scoreBValue then gives null values.
void ScoreStore::reloadScoreB()
{
    using namespace ScoreTables;
    QSqlQuery &select = m_scoreBStatements->select;
    if (!select.exec())
        throw AppError(u"Unable to read the ScoreB record: %1"_s.arg(engineText(select.lastError())));
    if (select.next()) {
        ScoreBValues values;
        for (int i = 0; i < ScoreBColumnCount; ++i)
            values[i] = fromStored(select, i, ScoreB[i]);
        m_scoreB = std::move(values);
    } else {
        m_scoreB.reset();
    }
    // Closes the read; left open it would go on holding its view of the database.
    select.finish();
}

void ScoreStore::clearTempResult()
{
    if (!m_tempResult)
        throw AppError(u"Unable to clear TempResult: the table is not open"_s);
    // Done before the delete runs, so that no list from before can be handed out whatever becomes
    // of the statement.
    forgetTempResultRows();
    QSqlQuery &clear = m_tempResult->clear;
    if (!clear.exec())
        throw AppError(u"Unable to clear TempResult: %1"_s.arg(engineText(clear.lastError())));
    clear.finish();
}

void ScoreStore::insertTempResult(const TempResultValues &values)
{
    using namespace ScoreTables;
    if (!m_tempResult)
        throw AppError(u"Unable to insert into TempResult: the table is not open"_s);
    // An insert changes what any list would give, so the remembered rows go even if a value is
    // refused below; the next read then simply asks the engine again.
    forgetTempResultRows();
    // Every value is checked before anything is bound.
    TempResultValues stored;
    for (int i = 0; i < TempResultColumnCount; ++i)
        stored[i] = toStored(values[i], TempResult[i], TempResultName);

    const QString error = runOnEngine(m_engine, m_tempResult->insert, stored.data(), TempResult.data(),
                                      TempResultColumnCount);
    if (!error.isEmpty())
        throw AppError(u"Unable to insert into TempResult: %1"_s.arg(error));
}

int ScoreStore::tempResultCount() const
{
    if (!m_tempResult)
        throw AppError(u"Unable to count TempResult: the table is not open"_s);
    QSqlQuery &count = m_tempResult->count;
    if (!count.exec() || !count.next())
        throw AppError(u"Unable to count TempResult: %1"_s.arg(engineText(count.lastError())));
    const int rows = count.value(0).toInt();
    count.finish();
    return rows;
}

QList<QVariantList> ScoreStore::tempResultRows(const TempResultQuery &query) const
{
    if (!m_tempResult)
        throw AppError(u"Unable to read TempResult: the table is not open"_s);
    // Rows read earlier can answer without the engine, for the same query or for one whose result
    // is a stretch of them. With a slice of first 10 and count 5, the rows at index 10 to 14 are
    // returned.
    for (const ReadRows &read : std::as_const(m_readRows)) {
        if (read.query == query)
            return read.rows;
        if (const auto slice = query.sliceOf(read.query, read.rows.size()))
            return read.rows.mid(slice->first, slice->count);
    }
    // Each distinct statement is prepared once per opening of the tables, on
    // the engine itself: a list is read at every import.
    const QString text = query.text();
    auto statement = m_readStatements.find(text);
    if (statement == m_readStatements.end()) {
        // The number of statements held is bounded. At the limit all of them are dropped together,
        // and the iterator is set anew by the insert below, so none is used from before the
        // clearing.
        if (m_readStatements.size() >= MostReadStatements)
            m_readStatements.clear();
        const QByteArray utf8 = text.toUtf8();
        sqlite3_stmt *prepared = nullptr;
        if (sqlite3_prepare_v3(m_engine, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                               &prepared, nullptr) != SQLITE_OK)
            throw AppError(u"Unable to read TempResult: %1"_s.arg(QString::fromUtf8(sqlite3_errmsg(m_engine))));
        // The shared pointer carries sqlite3_finalize, so clearing the hash also releases the
        // statements. A text that fails to prepare is not entered.
        statement = m_readStatements.insert(text, std::shared_ptr<sqlite3_stmt>(prepared, sqlite3_finalize));
    }
    sqlite3_stmt *rows = statement->get();
    int stepped = SQLITE_OK;
    // The limits are bound and not part of the key in m_readStatements, so different pages with
    // the same text share one statement. The count is parameter 1 and the offset parameter 2.
    if (const auto limits = query.limits()) {
        stepped = sqlite3_bind_int64(rows, 1, limits->count);
        if (stepped == SQLITE_OK)
            stepped = sqlite3_bind_int64(rows, 2, limits->offset);
    }
    const int columns = sqlite3_column_count(rows);
    QList<QVariantList> read;
    // The values as the engine's Qt driver gives them: whole numbers as 64 bits, NULL as a null text.
    while (stepped == SQLITE_OK || stepped == SQLITE_ROW) {
        stepped = sqlite3_step(rows);
        if (stepped != SQLITE_ROW)
            break;
        QVariantList values;
        values.reserve(columns);
        for (int column = 0; column < columns; ++column) {
            switch (sqlite3_column_type(rows, column)) {
            case SQLITE_INTEGER: values.append(qint64(sqlite3_column_int64(rows, column))); break;
            case SQLITE_FLOAT: values.append(sqlite3_column_double(rows, column)); break;
            case SQLITE_NULL: values.append(QVariant(QMetaType::fromType<QString>())); break;
            case SQLITE_BLOB:
                values.append(QByteArray(static_cast<const char *>(sqlite3_column_blob(rows, column)),
                                         sqlite3_column_bytes(rows, column)));
                break;
            default:
                // The engine's buffer holds only until the next step, so the text is copied. The
                // size comes in bytes and is divided by two: 10 bytes are five characters.
                values.append(QString(static_cast<const QChar *>(sqlite3_column_text16(rows, column)),
                                      sqlite3_column_bytes16(rows, column) / qsizetype(sizeof(QChar))));
                break;
            }
        }
        read.append(std::move(values));
    }
    const QString error = stepped == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(m_engine));
    // The statement stays in m_readStatements for the next read. Without the reset it would stop
    // where it is and, after an early end, keep its read open.
    sqlite3_reset(rows);
    sqlite3_clear_bindings(rows);
    if (!error.isEmpty())
        throw AppError(u"Unable to read TempResult: %1"_s.arg(error));
    // Reached only when the read ran to its end, so a list cut short by an error is not
    // remembered. The next call with an equal query is answered from here.
    m_readRows.append({query, std::move(read)});
    return m_readRows.constLast().rows;
}

ScoreStore::Batch::Batch(ScoreStore &store)
    : m_store(store), m_uncaughtAtStart(std::uncaught_exceptions())
{
    if (m_store.m_batchDepth > 0) {
        ++m_store.m_batchDepth;
        return;
    }
    QSqlDatabase db = m_store.database();
    if (!db.transaction())
        throw AppError(u"Unable to begin a transaction: %1"_s.arg(engineText(db.lastError())));
    m_outermost = true;
    m_store.m_scoreBBeforeBatch = m_store.m_scoreB;
    m_store.m_scoreBSavedInBatch = false;
    m_store.m_batchSpoilt = false;
    ++m_store.m_batchDepth;
}

void ScoreStore::Batch::commit()
{
    Q_ASSERT(!m_finished);
    if (m_finished)
        return;
    m_finished = true;
    --m_store.m_batchDepth;
    if (!m_outermost)
        return;
    if (m_store.m_batchSpoilt) {
        m_store.rollBackBatch();
        throw AppError(u"Unable to commit a transaction: a part of it did not complete"_s);
    }
    QSqlDatabase db = m_store.database();
    if (!db.commit()) {
        const QString error = engineText(db.lastError());
        m_store.rollBackBatch();
        throw AppError(u"Unable to commit a transaction: %1"_s.arg(error));
    }
    m_store.m_scoreBBeforeBatch.reset();
    // The displays hear of the new record only once it is there for good.
    if (std::exchange(m_store.m_scoreBSavedInBatch, false))
        emit m_store.scoreBSaved();
}

ScoreStore::Batch::~Batch()
{
    if (m_finished)
        return;
    m_finished = true;
    --m_store.m_batchDepth;
    // Without an error on its way, a missing commit() is the caller's slip.
    if (std::uncaught_exceptions() == m_uncaughtAtStart)
        qCWarning(lcStore) << "A batch of writes ended without commit(); it is rolled back";
    if (m_outermost)
        m_store.rollBackBatch();
    else
        m_store.m_batchSpoilt = true;
}

void ScoreStore::rollBackBatch() noexcept
{
    // The engine may have rolled back by itself already (a full disk, for one).
    if (!m_engine || !sqlite3_get_autocommit(m_engine)) {
        QSqlDatabase db = database();
        if (!db.rollback())
            qCWarning(lcStore) << "Unable to roll back a transaction:" << engineText(db.lastError());
    }
    qCDebug(lcStore) << "a batch of writes was rolled back";
    m_scoreB = std::exchange(m_scoreBBeforeBatch, std::nullopt);
    // Rows read inside the transaction may be of rows that are gone again.
    forgetTempResultRows();
    m_scoreBSavedInBatch = false;
    m_batchSpoilt = false;
}
