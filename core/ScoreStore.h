#pragma once

#include "core/ScoreTables.h"
#include "core/TempResultQuery.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <array>
#include <memory>
#include <optional>

using ScoreBValues = std::array<QVariant, ScoreTables::ScoreBColumnCount>;
using TempResultValues = std::array<QVariant, ScoreTables::TempResultColumnCount>;

struct sqlite3;
struct sqlite3_stmt;

// The local score store: the catalog of databases, the database TWUDatabase
// and its two run-time tables ScoreB and TempResult. Every failure raises
// AppError with the engine's own text; every value goes in as a bound parameter.
//
// Values given to the tables: a null QVariant is NULL; an integer column takes
// a whole number in 32 bits (also as text), a Boolean column a bool, 0 or 1, or
// the text true or false; a text column takes any value as text, cut to the
// column's size. A value of another kind raises AppError naming the column
// before anything of that row is written.
class ScoreStore : public QObject
{
    Q_OBJECT
public:
    static inline const QString DatabaseName = QStringLiteral("TWUDatabase");
    static inline const QString DatabaseDescription = QStringLiteral("Tarnwell Utilities database");
    static inline const QString CatalogFileName = QStringLiteral("Configuration.sqlite");
    static inline const QString DatabaseFolderName = QStringLiteral("TWUData");
    static inline const QString DatabaseFileName = QStringLiteral("TWUDatabase.sqlite");
    static inline const QString TempResultScript = QStringLiteral("NewTabTVTempResult.SQL");
    static inline const QString ScoreBScript = QStringLiteral("NewTabTVScoreB.SQL");
    static inline const QString CatalogTableName = QStringLiteral("Databases");
    static inline const QString ConnectionBaseName = QStringLiteral("DiveDB");

    explicit ScoreStore(QObject *parent = nullptr);
    ~ScoreStore() override;

    // Start-up: the catalog in dataDir, TWUDatabase created or pointed at
    // dataDir + "TWUData" again, the two table scripts from scriptDir run
    // (TempResult's first), both tables opened. Stops at the first failure.
    // Both folders end with a separator.
    //
    // A database file the engine finds damaged (not a database, a damaged
    // page, or its check finds fault) is renamed, with its log files, to
    // TWUDatabase.sqlite.corrupt-<yyyyMMdd-HHmmss> and replaced by a new
    // one; that is reported once through the crash reporter. A damaged
    // catalog still stops start-up.
    void bringUp(const QString &dataDir, const QString &scriptDir);
    // The same tables in a private in-memory database, for tests and fuzzing.
    void bringUpInMemory(const QString &scriptDir);
    // Shutdown: both tables closed and dropped, the database closed. After a
    // bring-up that stopped early it undoes only the steps that were done.
    void takeDown();

    bool tablesOpen() const { return m_tablesOpen; }
    // The connection the list windows' read-only queries run on. A query
    // on it still part-way through its rows when the tables are dropped makes
    // take-down fail.
    QSqlDatabase database() const;

    // ScoreB: at most one row.
    bool hasScoreB() const { return m_scoreB.has_value(); }
    // The stored record; each value as its column's kind, or a null QVariant.
    const ScoreBValues *scoreB() const { return m_scoreB ? &*m_scoreB : nullptr; }
    QVariant scoreBValue(ScoreBField field) const;
    // Writes the one row (inserting it the first time), re-reads it and emits
    // scoreBSaved (inside a Batch once, when the outermost one commits).
    void saveScoreB(const ScoreBValues &values);

    // TempResult.
    void clearTempResult();
    // One row, the six values in column order.
    void insertTempResult(const TempResultValues &values);
    int tempResultCount() const;
    // The rows `query` reads, each value as the engine gives it. Read once
    // per change of TempResult however many displays ask for the same rows;
    // raises AppError when the engine refuses.
    QList<QVariantList> tempResultRows(const TempResultQuery &query) const;

    // Groups writes into one transaction that takes effect whole or not at
    // all. The work ends with commit(), which raises AppError when the commit
    // fails, and then rolls back. A Batch left without commit() (an error on
    // its way) rolls back: the tables, scoreB() and the rows read are again
    // what they were when it began, and scoreBSaved is not emitted. A Batch
    // inside another one joins it and the outermost commits; an inner one
    // left without commit() spoils the whole, so the outer commit() rolls
    // back and raises AppError rather than keep half of the work.
    class Batch
    {
    public:
        explicit Batch(ScoreStore &store);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

        void commit();

    private:
        ScoreStore &m_store;
        bool m_outermost = false;
        bool m_finished = false;
        int m_uncaughtAtStart = 0;
    };

    // Runs the statements of a script text, one after another; the first
    // failing statement stops it.
    void runScript(const QString &scriptText);

    // The connection names this store uses, unique per instance: the first
    // store of the process has DiveDB, later ones DiveDB#2, DiveDB#3, ...
    const QString &connectionName() const { return m_connection; }
    const QString &catalogConnectionName() const { return m_catalogConnection; }

signals:
    void scoreBSaved();

private:
    struct TempResultStatements;
    struct ScoreBStatements;

    void requireDown() const;
    void openDatabase(const QString &fileName);
    void prepareDatabase(const QString &fileName, const QString &scriptDir);
    void checkIntact(const QString &fileName);
    void ensureDatabase(const QString &dataDir);
    void runScriptFile(const QString &path);
    void runStatements(const QString &scriptText, const QString &origin);
    void openTables();
    void checkColumns(QLatin1StringView table, const ColumnDef *columns, int count);
    void closeTables();
    void closeDatabase();
    void reloadScoreB();
    void forgetTempResultRows() { m_readRows.clear(); }
    // Undoes the outermost Batch's transaction and what was kept of it; never raises.
    void rollBackBatch() noexcept;

    QString m_catalogConnection;
    QString m_connection;
    bool m_databaseOpen = false;
    // Which tables a script of ours created, so take-down drops only those.
    bool m_tempResultCreated = false;
    bool m_scoreBCreated = false;
    bool m_tablesOpen = false;
    int m_batchDepth = 0;
    bool m_scoreBSavedInBatch = false;
    // An inner Batch was left without commit(): the outermost must not commit.
    bool m_batchSpoilt = false;
    // The stored record as the outermost Batch found it, for a rollback.
    std::optional<ScoreBValues> m_scoreBBeforeBatch;
    // The engine's own connection under DiveDB, while the tables are open.
    sqlite3 *m_engine = nullptr;
    std::unique_ptr<TempResultStatements> m_tempResult;
    std::unique_ptr<ScoreBStatements> m_scoreBStatements;
    std::optional<ScoreBValues> m_scoreB;
    // What each distinct query read since TempResult last changed: a few
    // lists, never more than the displays ask for between two imports.
    struct ReadRows
    {
        TempResultQuery query;
        QList<QVariantList> rows;
    };
    // A read cache: reading through a const store fills it.
    mutable QList<ReadRows> m_readRows;
    static constexpr qsizetype MostReadStatements = 16;
    mutable QHash<QString, std::shared_ptr<sqlite3_stmt>> m_readStatements;
};
