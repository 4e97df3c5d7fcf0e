#include "core/AppError.h"
#include "core/CrashReporter.h"
#include "core/ScoreStore.h"

#include "support/DatabaseReader.h"
#include "support/FullDisk.h"
#include "support/TestSeams.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString SqlDir = QStringLiteral(QUORVANE_BIN_DIR "/SQL/");

QString databaseFile(const QString &dataDir)
{
    return dataDir + u"TWUData/TWUDatabase.sqlite"_s;
}

QString catalogFile(const QString &dataDir)
{
    return dataDir + u"Configuration.sqlite"_s;
}

// A copy of both table scripts in folder, which ends with a separator.
bool copyScripts(const QString &folder)
{
    return QDir().mkpath(folder)
        && QFile::copy(SqlDir + ScoreStore::TempResultScript, folder + ScoreStore::TempResultScript)
        && QFile::copy(SqlDir + ScoreStore::ScoreBScript, folder + ScoreStore::ScoreBScript);
}

// Replaces what pattern matches in one script; false when it matched nothing,
// so a fixture never silently tests the unchanged script.
bool editScript(const QString &path, const QString &pattern, const QString &replacement)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString before = QString::fromUtf8(file.readAll());
    file.close();
    QString after = before;
    after.replace(QRegularExpression(pattern), replacement);
    if (after == before || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(after.toUtf8()) > 0;
}

// Runs statements on a database file through a connection of its own.
bool prepareFile(const QString &fileName, const QStringList &statements)
{
    const QString name = u"fixture"_s;
    bool ok = QDir().mkpath(QFileInfo(fileName).path());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(fileName);
        ok = ok && db.open();
        QSqlQuery query(db);
        for (const QString &statement : statements)
            ok = ok && query.exec(statement);
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// A record with a distinct value in every column, each of its column's kind.
ScoreBValues sampleRecord(int seed = 0)
{
    ScoreBValues values;
    for (int i = 0; i < ScoreTables::ScoreBColumnCount; ++i) {
        const ColumnDef &column = ScoreTables::ScoreB[i];
        switch (column.kind) {
        case ColumnKind::Integer:
            values[i] = i * 10 + seed;
            break;
        case ColumnKind::Boolean:
            values[i] = (i + seed) % 2 == 0;
            break;
        case ColumnKind::Text:
            values[i] = (QString(column.name) + QString::number(seed)).right(column.size);
            break;
        }
    }
    return values;
}

TempResultValues entry(const QVariant &place, const QVariant &score, int startOrder,
                       const QString &name = u"Diver"_s)
{
    return {place, score, startOrder, 1, name, u"ABC"_s};
}

int typeOf(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Integer:
        return QMetaType::Int;
    case ColumnKind::Boolean:
        return QMetaType::Bool;
    case ColumnKind::Text:
        return QMetaType::QString;
    }
    return QMetaType::UnknownType;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool putBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

// The database a run that did not end leaves: both tables, with rows on
// several pages.
QByteArray leftBehindDatabase(const QString &dataDir)
{
    {
        ScoreStore store;
        store.bringUp(dataDir, SqlDir);
        store.saveScoreB(sampleRecord());
        ScoreStore::Batch batch(store);
        for (int i = 1; i <= 400; ++i)
            store.insertTempResult(entry(i, u"%1.00"_s.arg(i), i, u"Diver number %1"_s.arg(i)));
        batch.commit();
    }
    return bytesOf(databaseFile(dataDir));
}

enum class Damage {
    Garbage,
    GarbageAfterHeader,
    CutInHeader,
    CutInHalf,
    SchemaPage,
    TablePage,
    WithIndexFile,
    WithLog,
};

// The database file after the damage; empty when the fixture could not make it.
QByteArray damaged(Damage damage, const QByteArray &good)
{
    const QByteArray fill = QByteArray("not a database page ").repeated(1000);
    const int pageSize = good.size() >= 18 ? ((quint8(good[16]) << 8) | quint8(good[17])) : 0;
    const auto overwritePage = [&](int page) {
        QByteArray bytes = good;
        const int from = page == 1 ? 100 : (page - 1) * pageSize;
        const int to = page * pageSize;
        if (pageSize < 512 || to > bytes.size())
            return QByteArray();
        bytes.replace(from, to - from, fill.left(to - from));
        return bytes;
    };
    switch (damage) {
    case Damage::Garbage:
    case Damage::WithIndexFile:
    case Damage::WithLog:
        return fill.left(8192);
    case Damage::GarbageAfterHeader:
        return good.left(100) + fill.left(good.size() - 100);
    case Damage::CutInHeader:
        return good.left(60);
    case Damage::CutInHalf:
        return good.left(good.size() / 2);
    case Damage::SchemaPage:
        return overwritePage(1);
    case Damage::TablePage:
        return overwritePage(3);
    }
    return {};
}

const QRegularExpression KeptName(u"^TWUDatabase\\.sqlite\\.corrupt-\\d{8}-\\d{6}(-\\d+)?$"_s);

// The recording reporter of one test, in place of the program's.
struct RecordedReports
{
    RecordedReports()
    {
        reporter.setView(&view);
        CrashReporter::setGlobal(&reporter);
    }
    ~RecordedReports() { CrashReporter::setGlobal(nullptr); }
    TestSeams::RecordingView view;
    CrashReporter reporter;
};

enum class Breakage {
    DataFolderMissing,
    DatabaseFolderIsAFile,
    TempResultScriptMissing,
    ScoreBScriptMissing,
    TempResultSyntaxError,
    ScoreBSyntaxError,
    ScoreBStatementFails,
};

// How a Batch inside another one ends.
enum class InnerBatch { Commits, LeftByAnError };

} // namespace

Q_DECLARE_METATYPE(Breakage)
Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(ScoreBField)
Q_DECLARE_METATYPE(InnerBatch)

class tst_ScoreStore : public QObject
{
    Q_OBJECT
private slots:
    // Before anything can start a thread; a failure only makes the full-disk case skip.
    void initTestCase() { FullDisk::privateMounts(); }
    void catalogRowCreatedThenAltered();
    void catalogFollowsAMovedDataFolder();
    void bringUpStopsAtTheFailingStep_data();
    void bringUpStopsAtTheFailingStep();
    void openingChecksTheFieldList_data();
    void openingChecksTheFieldList();
    void tablesExistEmptyAfterBringUpAndGoAtTakeDown();
    void leftoverTablesAreReplaced();
    void damagedDatabaseIsKeptAndReplaced_data();
    void damagedDatabaseIsKeptAndReplaced();
    void eachDamagedFileIsKeptUnderItsOwnName();
    void damagedCatalogStillStopsBringUp();
    void bringUpAgainAfterTakeDown();
    void scoreBHoldsOneRowInItsKinds();
    void scoreBValueRepresentations_data();
    void scoreBValueRepresentations();
    void scoreBRejectsValuesOfAnotherKind_data();
    void scoreBRejectsValuesOfAnotherKind();
    void textsCutToTheirColumnSize_data();
    void textsCutToTheirColumnSize();
    void tempResultKeepsNullsAndEmptyTexts();
    void tempResultClearAndCount();
    void batchLeftByAnErrorRollsBack();
    void batchLeftWithoutCommitRollsBack();
    void batchInsideBatch_data();
    void batchInsideBatch();
    void fullDiskIsSaidOnce();
    void outsideReaderNeverMakesAWriteFail();
    void inMemoryStoresArePrivate();
    void destructorRemovesConnections();
    void runScriptSplitsAtRealSeparatorsOnly();
    void runScriptNamesTheFailingStatement();
};

void tst_ScoreStore::catalogRowCreatedThenAltered()
{
    QTemporaryDir dir;
    const QString dataDir = dir.path() + u'/';
    const QString select = u"SELECT Name, Path, Description FROM Databases"_s;

    {
        ScoreStore store;
        store.bringUp(dataDir, SqlDir);
        store.takeDown();
    }
    {
        DatabaseReader catalog(catalogFile(dataDir));
        const QList<QVariantList> rows = catalog.rows(select);
        QVERIFY2(catalog.isOpen(), qPrintable(catalog.error()));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toString(), u"TWUDatabase"_s);
        QCOMPARE(rows[0][1].toString(), dataDir + u"TWUData"_s);
        QVERIFY2(rows[0][2].isNull(), "the first run gives the database no description");
    }

    for (int run = 2; run <= 3; ++run) {
        {
            ScoreStore store;
            store.bringUp(dataDir, SqlDir);
            store.takeDown();
        }
        DatabaseReader catalog(catalogFile(dataDir));
        const QList<QVariantList> rows = catalog.rows(select);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toString(), u"TWUDatabase"_s);
        QCOMPARE(rows[0][1].toString(), dataDir + u"TWUData"_s);
        QCOMPARE(rows[0][2].toString(), u"Tarnwell Utilities database"_s);
    }
}

void tst_ScoreStore::catalogFollowsAMovedDataFolder()
{
    QTemporaryDir root;
    const QString oldDir = root.path() + u"/old/"_s;
    const QString newDir = root.path() + u"/new/"_s;
    QVERIFY(QDir().mkpath(oldDir));
    {
        ScoreStore store;
        store.bringUp(oldDir, SqlDir);
        store.takeDown();
    }
    QVERIFY(QDir().rename(oldDir, newDir));

    ScoreStore store;
    store.bringUp(newDir, SqlDir);
    {
        DatabaseReader catalog(catalogFile(newDir));
        const QList<QVariantList> rows = catalog.rows(u"SELECT Path FROM Databases WHERE Name = 'TWUDatabase'"_s);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toString(), newDir + u"TWUData"_s);
    }
    QCOMPARE(store.database().databaseName(), databaseFile(newDir));
    QVERIFY(!QFileInfo::exists(oldDir));
    store.takeDown();
}

void tst_ScoreStore::bringUpStopsAtTheFailingStep_data()
{
    QTest::addColumn<Breakage>("breakage");
    QTest::addColumn<QStringList>("expectedInError");
    // Tables in the database file when bring-up stopped, and after take-down.
    // Every database starts with a ScoreB left behind by an earlier run, which
    // take-down must not touch unless a script of this run replaced it.
    QTest::addColumn<QStringList>("tablesAtFailure");
    QTest::addColumn<QStringList>("tablesAfterTakeDown");

    const QStringList none;
    const QStringList leftover{u"ScoreB"_s};
    const QStringList both{u"ScoreB"_s, u"TempResult"_s};

    QTest::newRow("data folder missing")
        << Breakage::DataFolderMissing
        << QStringList{u"absent/Configuration.sqlite"_s, u"unable to open database file"_s} << none << none;
    QTest::newRow("database folder name taken by a file")
        << Breakage::DatabaseFolderIsAFile
        << QStringList{u"Unable to create the database folder"_s, u"TWUData:"_s} << none << none;
    QTest::newRow("TempResult script missing")
        << Breakage::TempResultScriptMissing
        << QStringList{u"NewTabTVTempResult.SQL"_s, u"No such file"_s} << leftover << leftover;
    QTest::newRow("ScoreB script missing")
        << Breakage::ScoreBScriptMissing
        << QStringList{u"NewTabTVScoreB.SQL"_s, u"No such file"_s} << both << leftover;
    QTest::newRow("syntax error in the TempResult script")
        << Breakage::TempResultSyntaxError
        << QStringList{u"NewTabTVTempResult.SQL"_s, u"syntax error"_s, u"TABEL"_s} << leftover << leftover;
    QTest::newRow("syntax error in the ScoreB script")
        << Breakage::ScoreBSyntaxError
        << QStringList{u"NewTabTVScoreB.SQL"_s, u"syntax error"_s} << QStringList{u"TempResult"_s} << none;
    QTest::newRow("failing statement first in the ScoreB script")
        << Breakage::ScoreBStatementFails
        << QStringList{u"NewTabTVScoreB.SQL"_s, u"no such table: Nowhere"_s} << both << leftover;
}

void tst_ScoreStore::bringUpStopsAtTheFailingStep()
{
    QFETCH(Breakage, breakage);
    QFETCH(QStringList, expectedInError);
    QFETCH(QStringList, tablesAtFailure);
    QFETCH(QStringList, tablesAfterTakeDown);

    QTemporaryDir dir;
    QString dataDir = dir.path() + u"/data/"_s;
    const QString scriptDir = dir.path() + u"/SQL/"_s;
    QVERIFY(QDir().mkpath(dataDir));
    QVERIFY(copyScripts(scriptDir));

    switch (breakage) {
    case Breakage::DataFolderMissing:
        dataDir = dir.path() + u"/absent/"_s;
        break;
    case Breakage::DatabaseFolderIsAFile: {
        QFile blocker(dataDir + u"TWUData"_s);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        break;
    }
    case Breakage::TempResultScriptMissing:
        QVERIFY(QFile::remove(scriptDir + ScoreStore::TempResultScript));
        break;
    case Breakage::ScoreBScriptMissing:
        QVERIFY(QFile::remove(scriptDir + ScoreStore::ScoreBScript));
        break;
    case Breakage::TempResultSyntaxError:
        QVERIFY(editScript(scriptDir + ScoreStore::TempResultScript, u"CREATE TABLE"_s, u"CREATE TABEL"_s));
        break;
    case Breakage::ScoreBSyntaxError:
        QVERIFY(editScript(scriptDir + ScoreStore::ScoreBScript, u"\"DoNotRank\"\\s+BOOLEAN,"_s,
                           u"\"DoNotRank\" BOOLEAN,,"_s));
        break;
    case Breakage::ScoreBStatementFails:
        QVERIFY(editScript(scriptDir + ScoreStore::ScoreBScript, u"DROP TABLE"_s,
                           u"INSERT INTO Nowhere VALUES (1);\nDROP TABLE"_s));
        break;
    }
    const bool hasDatabase = breakage != Breakage::DataFolderMissing && breakage != Breakage::DatabaseFolderIsAFile;
    if (hasDatabase)
        QVERIFY(prepareFile(databaseFile(dataDir), {u"CREATE TABLE ScoreB (Old INTEGER)"_s}));

    ScoreStore store;
    QString error;
    try {
        store.bringUp(dataDir, scriptDir);
    } catch (const AppError &e) {
        error = e.message();
    }
    QVERIFY2(!error.isEmpty(), "bring-up went on past the broken step");
    for (const QString &part : expectedInError)
        QVERIFY2(error.contains(part, Qt::CaseInsensitive), qPrintable(u"'%1' not in: %2"_s.arg(part, error)));
    QVERIFY(!store.tablesOpen());
    QVERIFY(!store.hasScoreB());

    if (hasDatabase) {
        DatabaseReader reader(databaseFile(dataDir));
        QCOMPARE(reader.tables(), tablesAtFailure);
    }

    QVERIFY_THROWS_NO_EXCEPTION(store.takeDown());
    QVERIFY(!store.database().isOpen());
    if (hasDatabase) {
        DatabaseReader reader(databaseFile(dataDir));
        QCOMPARE(reader.tables(), tablesAfterTakeDown);
        DatabaseReader catalog(catalogFile(dataDir));
        QCOMPARE(catalog.value(u"SELECT count(*) FROM Databases"_s).toInt(), 1);
    } else {
        QVERIFY(!QFileInfo::exists(databaseFile(dataDir)));
    }
}

void tst_ScoreStore::openingChecksTheFieldList_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    // Empty: the table opens.
    QTest::addColumn<QStringList>("expectedInError");

    const QString scoreB = ScoreStore::ScoreBScript;
    const QString tempResult = ScoreStore::TempResultScript;

    QTest::newRow("integer column made text")
        << scoreB << u"\"Penalty\"\\s+INTEGER"_s << u"\"Penalty\" VARCHAR(4)"_s
        << QStringList{u"ScoreB"_s, u"Penalty"_s, u"VARCHAR(4)"_s, u"INTEGER"_s};
    QTest::newRow("Boolean column made integer")
        << scoreB << u"\"NewEvent\"\\s+BOOLEAN"_s << u"\"NewEvent\" INTEGER"_s
        << QStringList{u"ScoreB"_s, u"NewEvent"_s, u"BOOLEAN"_s};
    QTest::newRow("column without a declared kind")
        << scoreB << u"\"TeamEvent\"\\s+INTEGER"_s << u"\"TeamEvent\""_s
        << QStringList{u"ScoreB"_s, u"TeamEvent"_s};
    QTest::newRow("last ScoreB column missing")
        << scoreB << u",\\s+\"TeamEvent\"\\s+INTEGER"_s << QString()
        << QStringList{u"ScoreB"_s, u"TeamEvent"_s, u"missing"_s};
    QTest::newRow("TempResult column missing")
        << tempResult << u",\\s+\"TCode\"\\s+VARCHAR\\(9\\)"_s << QString()
        << QStringList{u"TempResult"_s, u"TCode"_s, u"missing"_s};
    QTest::newRow("text column of another size")
        << tempResult << u"VARCHAR\\(8\\)"_s << u"VARCHAR(12)"_s
        << QStringList{u"TempResult"_s, u"Score"_s, u"VARCHAR(12)"_s, u"VARCHAR(8)"_s};
    QTest::newRow("integer column made text in TempResult")
        << tempResult << u"\"Place\"\\s+INTEGER"_s << u"\"Place\" VARCHAR(4)"_s
        << QStringList{u"TempResult"_s, u"Place"_s};
    QTest::newRow("column renamed")
        << tempResult << u"\"StartOrder\""_s << u"\"StartNo\""_s
        << QStringList{u"TempResult"_s, u"StartOrder"_s, u"missing"_s};

    QTest::newRow("kinds in lower case with blanks open")
        << tempResult << u"VARCHAR\\(50\\)"_s << u"varchar ( 50 )"_s << QStringList{};
    QTest::newRow("column name in another case opens")
        << tempResult << u"\"StartOrder\""_s << u"\"startorder\""_s << QStringList{};
    QTest::newRow("extra column opens")
        << scoreB << u"\"NewEvent\""_s << u"\"Spare\" INTEGER, \"NewEvent\""_s << QStringList{};
}

void tst_ScoreStore::openingChecksTheFieldList()
{
    QFETCH(QString, script);
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(QStringList, expectedInError);

    QTemporaryDir dir;
    const QString scriptDir = dir.path() + u"/SQL/"_s;
    QVERIFY(copyScripts(scriptDir));
    QVERIFY(editScript(scriptDir + script, pattern, replacement));

    ScoreStore store;
    QString error;
    try {
        store.bringUpInMemory(scriptDir);
    } catch (const AppError &e) {
        error = e.message();
    }
    if (expectedInError.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(store.tablesOpen());
        store.insertTempResult(entry(1, u"10.00"_s, 1));
        store.saveScoreB(sampleRecord());
        QCOMPARE(store.tempResultCount(), 1);
        QVERIFY(store.hasScoreB());
    } else {
        QVERIFY2(!error.isEmpty(), "the table opened");
        for (const QString &part : expectedInError)
            QVERIFY2(error.contains(part), qPrintable(u"'%1' not in: %2"_s.arg(part, error)));
        QVERIFY(!store.tablesOpen());
        // ScoreB opens last, so it is closed whichever table failed.
        QVERIFY_THROWS_EXCEPTION(AppError, store.saveScoreB(sampleRecord()));
    }
    QVERIFY_THROWS_NO_EXCEPTION(store.takeDown());
}

void tst_ScoreStore::tablesExistEmptyAfterBringUpAndGoAtTakeDown()
{
    QTemporaryDir dir;
    const QString dataDir = dir.path() + u'/';
    ScoreStore store;
    store.bringUp(dataDir, SqlDir);
    QVERIFY(store.tablesOpen());
    QVERIFY(!store.hasScoreB());
    QVERIFY(store.scoreB() == nullptr);
    QCOMPARE(store.tempResultCount(), 0);
    QCOMPARE(store.database().databaseName(), databaseFile(dataDir));
    {
        DatabaseReader reader(databaseFile(dataDir));
        QCOMPARE(reader.tables(), (QStringList{u"ScoreB"_s, u"TempResult"_s}));
        QCOMPARE(reader.value(u"SELECT count(*) FROM ScoreB"_s).toInt(), 0);
        QCOMPARE(reader.value(u"SELECT count(*) FROM TempResult"_s).toInt(), 0);
        QCOMPARE(reader.value(u"PRAGMA journal_mode"_s).toString(), u"wal"_s);
    }

    store.takeDown();
    QVERIFY(!store.tablesOpen());
    QVERIFY(!store.database().isOpen());
    QVERIFY(QFileInfo(dataDir + u"TWUData"_s).isDir());
    {
        DatabaseReader reader(databaseFile(dataDir));
        QVERIFY2(reader.isOpen(), qPrintable(reader.error()));
        QCOMPARE(reader.tables(), QStringList{});
        DatabaseReader catalog(catalogFile(dataDir));
        QCOMPARE(catalog.value(u"SELECT Path FROM Databases WHERE Name = 'TWUDatabase'"_s).toString(),
                 dataDir + u"TWUData"_s);
    }
    QVERIFY_THROWS_NO_EXCEPTION(store.takeDown());
}

void tst_ScoreStore::leftoverTablesAreReplaced()
{
    QTemporaryDir dir;
    const QString dataDir = dir.path() + u'/';
    QVERIFY(prepareFile(databaseFile(dataDir), {
        u"CREATE TABLE TempResult (Place VARCHAR(3), Who VARCHAR(10))"_s,
        u"INSERT INTO TempResult VALUES ('1', 'a'), ('2', 'b')"_s,
        u"CREATE TABLE ScoreB (NewEvent BOOLEAN, ERound INTEGER)"_s,
        u"INSERT INTO ScoreB VALUES (1, 4)"_s,
    }));

    ScoreStore store;
    store.bringUp(dataDir, SqlDir);
    QVERIFY(store.tablesOpen());
    QVERIFY(!store.hasScoreB());
    QCOMPARE(store.tempResultCount(), 0);
    store.insertTempResult(entry(1, u"10.00"_s, 1));
    store.saveScoreB(sampleRecord());
    QCOMPARE(store.tempResultCount(), 1);
    store.takeDown();
}

void tst_ScoreStore::damagedDatabaseIsKeptAndReplaced_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::newRow("garbage bytes") << Damage::Garbage;
    QTest::newRow("valid header, garbage after it") << Damage::GarbageAfterHeader;
    QTest::newRow("cut inside the header") << Damage::CutInHeader;
    QTest::newRow("real database cut in half") << Damage::CutInHalf;
    QTest::newRow("valid header, damaged schema page") << Damage::SchemaPage;
    QTest::newRow("valid header, damaged table page") << Damage::TablePage;
    QTest::newRow("with an empty log and an index file") << Damage::WithIndexFile;
    QTest::newRow("with a log") << Damage::WithLog;
}

// A damaged database file is moved aside as it is, with its log files, and a
// new one serves: one report, the tables open and empty, writes work, and the
// next start finds nothing to report.
void tst_ScoreStore::damagedDatabaseIsKeptAndReplaced()
{
    QFETCH(Damage, damage);
    QTemporaryDir dir;
    const QString dataDir = dir.path() + u'/';
    const QString file = databaseFile(dataDir);
    const QString folder = QFileInfo(file).path();
    const QByteArray bytes = damaged(damage, leftBehindDatabase(dataDir));
    QVERIFY(!bytes.isEmpty());
    QVERIFY(putBytes(file, bytes));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{ScoreStore::DatabaseFileName});
    const QByteArray log = "a log left by a run that did not end";
    const QByteArray index = QByteArray(32768, '\x7f');
    if (damage == Damage::WithIndexFile) {
        QVERIFY(putBytes(file + u"-wal"_s, QByteArray()));
        QVERIFY(putBytes(file + u"-shm"_s, index));
    } else if (damage == Damage::WithLog) {
        QVERIFY(putBytes(file + u"-wal"_s, log));
    }

    RecordedReports reports;
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ScoreStore store;
    QVERIFY_THROWS_NO_EXCEPTION(store.bringUp(dataDir, SqlDir));
    QVERIFY(store.tablesOpen());
    QCOMPARE(store.tempResultCount(), 0);
    QVERIFY(!store.hasScoreB());

    QStringList kept = QDir(folder).entryList(QDir::Files).filter(KeptName);
    QCOMPARE(kept.size(), 1);
    const QString keptPath = folder + u'/' + kept.first();
    QCOMPARE(bytesOf(keptPath), bytes);
    const QDateTime stamp = QDateTime::fromString(kept.first().mid(kept.first().indexOf(u"corrupt-"_s) + 8, 15),
                                                  u"yyyyMMdd-HHmmss"_s);
    QVERIFY2(stamp >= before.addMSecs(-before.time().msec()) && stamp <= QDateTime::currentDateTime(),
             qPrintable(kept.first()));
    if (damage == Damage::WithIndexFile) {
        QVERIFY(QFileInfo::exists(keptPath + u"-wal"_s));
        QCOMPARE(bytesOf(keptPath + u"-shm"_s), index);
    }
    // Whatever the engine left of the old log went with the file, not to the new one.
    QVERIFY(!bytesOf(file + u"-wal"_s).contains(log));

    QCOMPARE(reports.view.reports.size(), 1);
    const CrashReport &report = reports.view.reports.first();
    QCOMPARE(report.where, u"TWUDatabase"_s);
    QVERIFY2(report.text.contains(QDir::toNativeSeparators(file) + u" was damaged"_s), qPrintable(report.text));
    QVERIFY2(report.text.contains(u"kept as "_s + QDir::toNativeSeparators(keptPath)), qPrintable(report.text));

    store.insertTempResult(entry(1, u"10.00"_s, 1));
    store.saveScoreB(sampleRecord(3));
    QCOMPARE(store.tempResultCount(), 1);
    QCOMPARE(store.scoreBValue(ScoreBField::EventTitle), sampleRecord(3)[int(ScoreBField::EventTitle)]);
    store.takeDown();
    {
        DatabaseReader reader(file);
        QVERIFY2(reader.isOpen(), qPrintable(reader.error()));
        QCOMPARE(reader.value(u"PRAGMA quick_check"_s).toString(), u"ok"_s);
    }

    ScoreStore again;
    again.bringUp(dataDir, SqlDir);
    again.takeDown();
    QCOMPARE(reports.view.reports.size(), 1);
    QCOMPARE(QDir(folder).entryList(QDir::Files).filter(KeptName).size(), 1);
}

// Damage found twice within one second keeps both files.
void tst_ScoreStore::eachDamagedFileIsKeptUnderItsOwnName()
{
    QTemporaryDir dir;
    const QString dataDir = dir.path() + u'/';
    const QString file = databaseFile(dataDir);
    RecordedReports reports;
    for (int run = 1; run <= 3; ++run) {
        QVERIFY(putBytes(file, "damaged file " + QByteArray::number(run).repeated(600)));
        ScoreStore store;
        store.bringUp(dataDir, SqlDir);
        store.takeDown();
    }
    const QStringList kept = QDir(QFileInfo(file).path()).entryList(QDir::Files).filter(KeptName);
    QCOMPARE(kept.size(), 3);
    QByteArrayList contents;
    for (const QString &name : kept)
        contents.append(bytesOf(QFileInfo(file).path() + u'/' + name));
    std::sort(contents.begin(), contents.end());
    for (int run = 1; run <= 3; ++run)
        QCOMPARE(contents[run - 1], "damaged file " + QByteArray::number(run).repeated(600));
    QCOMPARE(reports.view.reports.size(), 3);
}

// The catalog keeps what the program knows about its databases: damage there
// stops start-up, and the file is left for the operator.
void tst_ScoreStore::damagedCatalogStillStopsBringUp()
{
    QTemporaryDir dir;
    const QString dataDir = dir.path() + u'/';
    const QByteArray garbage = QByteArray("not a catalog ").repeated(600);
    QVERIFY(putBytes(catalogFile(dataDir), garbage));
    RecordedReports reports;
    ScoreStore store;
    QString error;
    try {
        store.bringUp(dataDir, SqlDir);
    } catch (const AppError &e) {
        error = e.message();
    }
    QVERIFY2(error.contains(catalogFile(dataDir)) && error.contains(u"not a database"_s), qPrintable(error));
    QVERIFY(!store.tablesOpen());
    QCOMPARE(bytesOf(catalogFile(dataDir)), garbage);
    QCOMPARE(QDir(dataDir).entryList(QDir::Files), QStringList{ScoreStore::CatalogFileName});
    QVERIFY(reports.view.reports.isEmpty());
}

void tst_ScoreStore::bringUpAgainAfterTakeDown()
{
    QTemporaryDir dir;
    const QString dataDir = dir.path() + u'/';
    ScoreStore store;
    store.bringUp(dataDir, SqlDir);
    QVERIFY_THROWS_EXCEPTION(AppError, store.bringUp(dataDir, SqlDir));
    store.saveScoreB(sampleRecord());
    store.takeDown();

    store.bringUp(dataDir, SqlDir);
    QVERIFY(store.tablesOpen());
    QVERIFY(!store.hasScoreB());
    store.saveScoreB(sampleRecord());
    QVERIFY(store.hasScoreB());
    store.takeDown();
}

void tst_ScoreStore::scoreBHoldsOneRowInItsKinds()
{
    ScoreStore store;
    store.bringUpInMemory(SqlDir);
    QSignalSpy saved(&store, &ScoreStore::scoreBSaved);

    ScoreBValues first = sampleRecord(1);
    first[static_cast<int>(ScoreBField::DiverB)] = QVariant();
    first[static_cast<int>(ScoreBField::Penalty)] = QVariant();
    first[static_cast<int>(ScoreBField::Synch)] = QVariant();
    store.saveScoreB(first);
    QCOMPARE(saved.size(), 1);
    QCOMPARE(store.scoreBValue(ScoreBField::Penalty), QVariant());
    QCOMPARE(store.scoreBValue(ScoreBField::Synch), QVariant());
    QCOMPARE(store.scoreBValue(ScoreBField::DiverB), QVariant());

    const ScoreBValues second = sampleRecord(2);
    store.saveScoreB(second);
    QCOMPARE(saved.size(), 2);

    QSqlQuery query(store.database());
    QVERIFY(query.exec(u"SELECT count(*) FROM ScoreB"_s) && query.next());
    QCOMPARE(query.value(0).toInt(), 1);
    query.finish();

    QVERIFY(store.hasScoreB());
    QVERIFY(store.scoreB() != nullptr);
    for (int i = 0; i < ScoreTables::ScoreBColumnCount; ++i) {
        const ColumnDef &column = ScoreTables::ScoreB[i];
        const QVariant value = store.scoreBValue(static_cast<ScoreBField>(i));
        QVERIFY2(value.typeId() == typeOf(column.kind), column.name.data());
        QCOMPARE(value, second[i]);
        QCOMPARE((*store.scoreB())[i], value);

        // The file holds each kind as the engine's own, so other readers see it too.
        QVERIFY(query.exec(u"SELECT typeof(\"%1\") FROM ScoreB"_s.arg(QString(column.name))) && query.next());
        QCOMPARE(query.value(0).toString(), column.kind == ColumnKind::Text ? u"text"_s : u"integer"_s);
        query.finish();
    }
    store.takeDown();
}

void tst_ScoreStore::scoreBValueRepresentations_data()
{
    QTest::addColumn<ScoreBField>("field");
    QTest::addColumn<QVariant>("given");
    QTest::addColumn<QVariant>("stored");

    QTest::newRow("integer from text") << ScoreBField::ERound << QVariant(u"12"_s) << QVariant(qint32(12));
    QTest::newRow("integer from 64-bit") << ScoreBField::ERound << QVariant(qlonglong(-7)) << QVariant(qint32(-7));
    QTest::newRow("integer from a whole double") << ScoreBField::SBMode << QVariant(3.0) << QVariant(qint32(3));
    QTest::newRow("integer at its lowest") << ScoreBField::BackGrnd << QVariant(qlonglong(-2147483648LL))
                                           << QVariant(qint32(-2147483647 - 1));
    QTest::newRow("Boolean from 1") << ScoreBField::NewEvent << QVariant(1) << QVariant(true);
    QTest::newRow("Boolean from text False") << ScoreBField::NewEvent << QVariant(u"False"_s) << QVariant(false);
    QTest::newRow("Boolean false") << ScoreBField::DoNotRank << QVariant(false) << QVariant(false);
    QTest::newRow("text from a number") << ScoreBField::DiverA << QVariant(42) << QVariant(u"42"_s);
    QTest::newRow("null text becomes empty text") << ScoreBField::DiverA << QVariant(QString()) << QVariant(u""_s);
    QTest::newRow("empty text stays empty") << ScoreBField::Place << QVariant(u""_s) << QVariant(u""_s);
    QTest::newRow("NULL text") << ScoreBField::DiverA << QVariant() << QVariant();
    QTest::newRow("typed null integer") << ScoreBField::Penalty << QVariant(QMetaType::fromType<int>()) << QVariant();
    QTest::newRow("NULL Boolean") << ScoreBField::DoNotRank << QVariant() << QVariant();
}

void tst_ScoreStore::scoreBValueRepresentations()
{
    QFETCH(ScoreBField, field);
    QFETCH(QVariant, given);
    QFETCH(QVariant, stored);

    ScoreStore store;
    store.bringUpInMemory(SqlDir);
    ScoreBValues values = sampleRecord();
    values[static_cast<int>(field)] = given;
    store.saveScoreB(values);

    const QVariant value = store.scoreBValue(field);
    QCOMPARE(value.isValid(), stored.isValid());
    QCOMPARE(value.typeId(), stored.typeId());
    QCOMPARE(value, stored);
    if (value.typeId() == QMetaType::QString)
        QVERIFY2(!value.toString().isNull(), "an empty text must not read back as NULL");

    QSqlQuery query(store.database());
    const QString name = QString(ScoreTables::column(field).name);
    QVERIFY(query.exec(u"SELECT \"%1\" IS NULL FROM ScoreB"_s.arg(name)) && query.next());
    QCOMPARE(query.value(0).toBool(), !stored.isValid());
    query.finish();
    store.takeDown();
}

void tst_ScoreStore::scoreBRejectsValuesOfAnotherKind_data()
{
    QTest::addColumn<ScoreBField>("field");
    QTest::addColumn<QVariant>("given");

    QTest::newRow("letters for an integer") << ScoreBField::ERound << QVariant(u"abc"_s);
    QTest::newRow("fraction for an integer") << ScoreBField::Penalty << QVariant(1.5);
    QTest::newRow("integer beyond 32 bits") << ScoreBField::EStart << QVariant(qlonglong(1) << 40);
    QTest::newRow("2 for a Boolean") << ScoreBField::Synch << QVariant(2);
    QTest::newRow("word for a Boolean") << ScoreBField::DoNotRank << QVariant(u"maybe"_s);
}

void tst_ScoreStore::scoreBRejectsValuesOfAnotherKind()
{
    QFETCH(ScoreBField, field);
    QFETCH(QVariant, given);

    ScoreStore store;
    store.bringUpInMemory(SqlDir);
    const ScoreBValues before = sampleRecord(1);
    store.saveScoreB(before);
    QSignalSpy saved(&store, &ScoreStore::scoreBSaved);

    ScoreBValues values = sampleRecord(2);
    values[static_cast<int>(field)] = given;
    QString error;
    try {
        store.saveScoreB(values);
    } catch (const AppError &e) {
        error = e.message();
    }
    const QString name = QString(ScoreTables::column(field).name);
    QVERIFY2(error.contains(name), qPrintable(error));
    QCOMPARE(saved.size(), 0);

    // Nothing of the rejected record was written.
    for (int i = 0; i < ScoreTables::ScoreBColumnCount; ++i)
        QCOMPARE(store.scoreBValue(static_cast<ScoreBField>(i)), before[i]);
    QSqlQuery query(store.database());
    QVERIFY(query.exec(u"SELECT \"DiverA\" FROM ScoreB"_s) && query.next());
    QCOMPARE(query.value(0), before[static_cast<int>(ScoreBField::DiverA)]);
    query.finish();
    store.takeDown();
}

void tst_ScoreStore::textsCutToTheirColumnSize_data()
{
    QTest::addColumn<bool>("inScoreB");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("stored");

    const int score = static_cast<int>(TempResultField::Score);
    const int name = static_cast<int>(TempResultField::Name);
    const int code = static_cast<int>(TempResultField::TCode);
    const QString smiley = QString::fromUcs4(U"\U0001F600");

    QTest::newRow("12-character score stored as 8")
        << false << score << u"123456789012"_s << u"12345678"_s;
    QTest::newRow("score of exactly 8 kept") << false << score << u"345,6000"_s << u"345,6000"_s;
    QTest::newRow("name cut to 50 characters, not bytes")
        << false << name << QString(60, u'\u00d8') << QString(50, u'\u00d8');
    QTest::newRow("half a surrogate pair is not kept")
        << false << code << u"ABCDEFGH"_s + smiley + u"X"_s << u"ABCDEFGH"_s;
    QTest::newRow("surrogate pair that fits is kept")
        << false << code << u"ABCDEFG"_s + smiley + u"X"_s << u"ABCDEFG"_s + smiley;
    QTest::newRow("ScoreB text cut to 50")
        << true << static_cast<int>(ScoreBField::DiverA) << QString(51, u'a') << QString(50, u'a');
    QTest::newRow("ScoreB text cut to 1")
        << true << static_cast<int>(ScoreBField::Position) << u"BX"_s << u"B"_s;
    QTest::newRow("ScoreB text cut to 55")
        << true << static_cast<int>(ScoreBField::DiveDescription) << QString(80, u'd') << QString(55, u'd');
}

void tst_ScoreStore::textsCutToTheirColumnSize()
{
    QFETCH(bool, inScoreB);
    QFETCH(int, column);
    QFETCH(QString, given);
    QFETCH(QString, stored);

    ScoreStore store;
    store.bringUpInMemory(SqlDir);
    QString name;
    if (inScoreB) {
        ScoreBValues values = sampleRecord();
        values[column] = given;
        store.saveScoreB(values);
        QCOMPARE(store.scoreBValue(static_cast<ScoreBField>(column)).toString(), stored);
        name = QString(ScoreTables::ScoreB[column].name);
    } else {
        TempResultValues values = entry(1, u"1.00"_s, 1);
        values[column] = given;
        store.insertTempResult(values);
        name = QString(ScoreTables::TempResult[column].name);
    }
    QSqlQuery query(store.database());
    QVERIFY(query.exec(u"SELECT \"%1\" FROM %2"_s.arg(name, inScoreB ? u"ScoreB"_s : u"TempResult"_s)));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), stored);
    query.finish();
    store.takeDown();
}

void tst_ScoreStore::tempResultKeepsNullsAndEmptyTexts()
{
    ScoreStore store;
    store.bringUpInMemory(SqlDir);
    store.insertTempResult({QVariant(), u"NoScore"_s, 1, 2, u"Unplaced"_s, u"AAA"_s});
    store.insertTempResult({4, QVariant(), 2, 2, u""_s, QString()});

    QSqlQuery query(store.database());
    QVERIFY(query.exec(u"SELECT typeof(Place), Place, typeof(Score), Score, typeof(StartOrder), "
                       "typeof(Name), Name, typeof(TCode) FROM TempResult ORDER BY StartOrder"_s));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), u"null"_s);
    QCOMPARE(query.value(3).toString(), u"NoScore"_s);
    QCOMPARE(query.value(4).toString(), u"integer"_s);
    QVERIFY(query.next());
    QCOMPARE(query.value(1).toInt(), 4);
    QCOMPARE(query.value(2).toString(), u"null"_s);
    QCOMPARE(query.value(5).toString(), u"text"_s);
    QCOMPARE(query.value(6).toString(), QString());
    QCOMPARE(query.value(7).toString(), u"text"_s);
    QVERIFY(!query.next());
    query.finish();
    store.takeDown();
}

void tst_ScoreStore::tempResultClearAndCount()
{
    ScoreStore store;
    store.bringUpInMemory(SqlDir);
    for (int i = 1; i <= 3; ++i)
        store.insertTempResult(entry(i, u"1.00"_s, i));
    QCOMPARE(store.tempResultCount(), 3);
    store.clearTempResult();
    QCOMPARE(store.tempResultCount(), 0);
    store.insertTempResult(entry(QVariant(), QVariant(), 1));
    QCOMPARE(store.tempResultCount(), 1);
    QVERIFY_THROWS_EXCEPTION(AppError, store.insertTempResult(entry(u"first"_s, u"1.00"_s, 2)));
    QCOMPARE(store.tempResultCount(), 1);
    store.takeDown();
    QVERIFY_THROWS_EXCEPTION(AppError, store.tempResultCount());
}

namespace {
TempResultQuery everyRow()
{
    return TempResultQuery({TempResultField::Place, TempResultField::Score, TempResultField::StartOrder,
                            TempResultField::Name},
                           TempResultField::StartOrder);
}
} // namespace

void tst_ScoreStore::batchLeftByAnErrorRollsBack()
{
    QTemporaryDir dir;
    const QString dataDir = dir.path() + u'/';
    ScoreStore store;
    store.bringUp(dataDir, SqlDir);
    store.saveScoreB(sampleRecord(1));
    for (int i = 1; i <= 3; ++i)
        store.insertTempResult(entry(i, u"1.00"_s, i));
    const ScoreBValues before = *store.scoreB();
    const QList<QVariantList> rowsBefore = store.tempResultRows(everyRow());
    QSignalSpy saved(&store, &ScoreStore::scoreBSaved);

    QString error;
    try {
        ScoreStore::Batch batch(store);
        store.saveScoreB(sampleRecord(2));
        store.clearTempResult();
        store.insertTempResult(entry(1, u"2.00"_s, 1));
        // Read inside the transaction: rows that the rollback takes away again.
        if (store.tempResultRows(everyRow()).size() != 1)
            QFAIL("the batch's own row was not read");
        store.insertTempResult(entry(u"P"_s, u"1.00"_s, 2));
        store.insertTempResult(entry(3, u"1.00"_s, 3));
        batch.commit();
    } catch (const AppError &e) {
        error = e.message();
    }
    QVERIFY2(error.contains(u"Place"_s), qPrintable(error));
    // What the store says is what the database holds: the state before the batch.
    QCOMPARE(saved.count(), 0);
    QVERIFY(*store.scoreB() == before);
    QCOMPARE(store.tempResultRows(everyRow()), rowsBefore);
    QCOMPARE(store.tempResultCount(), 3);
    {
        // Seen from outside, so not merely hidden from this connection.
        DatabaseReader reader(databaseFile(dataDir));
        QCOMPARE(reader.value(u"SELECT count(*) FROM TempResult"_s).toInt(), 3);
        QCOMPARE(reader.value(u"SELECT count(*) FROM TempResult WHERE Score = '2.00'"_s).toInt(), 0);
        QCOMPARE(reader.value(u"SELECT DiverA FROM ScoreB"_s).toString(), before[int(ScoreBField::DiverA)].toString());
    }

    // No transaction was left hanging.
    {
        ScoreStore::Batch batch(store);
        store.clearTempResult();
        store.insertTempResult(entry(1, u"2.00"_s, 1));
        store.saveScoreB(sampleRecord(3));
        batch.commit();
    }
    QCOMPARE(saved.count(), 1);
    DatabaseReader reader(databaseFile(dataDir));
    QCOMPARE(reader.value(u"SELECT count(*) FROM TempResult"_s).toInt(), 1);
    QCOMPARE(reader.value(u"SELECT Score FROM TempResult"_s).toString(), u"2.00"_s);
    QCOMPARE(reader.value(u"SELECT DiverA FROM ScoreB"_s).toString(),
             sampleRecord(3)[int(ScoreBField::DiverA)].toString());
    store.takeDown();
}

void tst_ScoreStore::batchLeftWithoutCommitRollsBack()
{
    ScoreStore store;
    store.bringUpInMemory(SqlDir);
    QSignalSpy saved(&store, &ScoreStore::scoreBSaved);
    QTest::ignoreMessage(QtWarningMsg, "A batch of writes ended without commit(); it is rolled back");
    {
        ScoreStore::Batch batch(store);
        store.saveScoreB(sampleRecord(1));
        store.insertTempResult(entry(1, u"1.00"_s, 1));
    }
    QVERIFY(!store.hasScoreB());
    QCOMPARE(store.tempResultCount(), 0);
    QCOMPARE(saved.count(), 0);
    QVERIFY(store.tempResultRows(everyRow()).isEmpty());
}

void tst_ScoreStore::batchInsideBatch_data()
{
    QTest::addColumn<InnerBatch>("inner");
    QTest::newRow("inner one commits") << InnerBatch::Commits;
    QTest::newRow("inner one left by an error that is caught") << InnerBatch::LeftByAnError;
}

void tst_ScoreStore::batchInsideBatch()
{
    QFETCH(InnerBatch, inner);
    QTemporaryDir dir;
    const QString dataDir = dir.path() + u'/';
    ScoreStore store;
    store.bringUp(dataDir, SqlDir);
    QSignalSpy saved(&store, &ScoreStore::scoreBSaved);
    QString error;
    {
        ScoreStore::Batch outer(store);
        store.insertTempResult(entry(1, u"1.00"_s, 1));
        try {
            ScoreStore::Batch batch(store);
            store.insertTempResult(entry(2, u"1.00"_s, 2));
            if (inner == InnerBatch::LeftByAnError)
                store.insertTempResult(entry(u"P"_s, u"1.00"_s, 3));
            batch.commit();
        } catch (const AppError &) {
        }
        store.insertTempResult(entry(3, u"1.00"_s, 3));
        store.saveScoreB(sampleRecord());
        // Nothing is told before the outermost ends.
        QCOMPARE(saved.count(), 0);
        try {
            outer.commit();
        } catch (const AppError &e) {
            error = e.message();
        }
    }
    DatabaseReader reader(databaseFile(dataDir));
    if (inner == InnerBatch::Commits) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(reader.value(u"SELECT count(*) FROM TempResult"_s).toInt(), 3);
        QCOMPARE(reader.value(u"SELECT count(*) FROM ScoreB"_s).toInt(), 1);
        QCOMPARE(saved.count(), 1);
    } else {
        // Half of the work is not kept: the whole goes.
        QCOMPARE(error, u"Unable to commit a transaction: a part of it did not complete"_s);
        QCOMPARE(reader.value(u"SELECT count(*) FROM TempResult"_s).toInt(), 0);
        QCOMPARE(reader.value(u"SELECT count(*) FROM ScoreB"_s).toInt(), 0);
        QVERIFY(!store.hasScoreB());
        QCOMPARE(saved.count(), 0);
    }
    store.takeDown();
}

// The engine's words and the driver's said one thing twice: "database or disk
// is full Unable to commit transaction".
void tst_ScoreStore::fullDiskIsSaidOnce()
{
    FullDisk disk(1024);
    QUORVANE_REQUIRE_FULL_DISK(disk);
    const QString dataDir = disk.path() + u'/';
    ScoreStore store;
    store.bringUp(dataDir, SqlDir);
    store.saveScoreB(sampleRecord());
    QVERIFY(disk.fill());

    QString error;
    try {
        ScoreStore::Batch batch(store);
        store.clearTempResult();
        for (int i = 1; i <= 2000; ++i)
            store.insertTempResult(entry(i, u"%1.00"_s.arg(i), i, u"Diver number %1 of a long list"_s.arg(i)));
        batch.commit();
    } catch (const AppError &e) {
        error = e.message();
    }
    QVERIFY2(error.endsWith(u": database or disk is full"_s), qPrintable(error));
    QCOMPARE(error.count(u"full"_s), 1);
    disk.release();
    store.takeDown();
}

void tst_ScoreStore::outsideReaderNeverMakesAWriteFail()
{
    const QString shell = QStandardPaths::findExecutable(u"sqlite3"_s);
    if (shell.isEmpty())
        QSKIP("The sqlite3 shell is not installed");

    QTemporaryDir dir;
    const QString dataDir = dir.path() + u'/';
    ScoreStore store;
    store.bringUp(dataDir, SqlDir);

    QProcess reader;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, dir.path()); // no ~/.sqliterc of the user's
    reader.setProcessEnvironment(environment);
    reader.start(shell, {databaseFile(dataDir)});
    QVERIFY2(reader.waitForStarted(), qPrintable(reader.errorString()));
    QByteArray output;
    const auto ask = [&](const QByteArray &commands) {
        reader.write(commands);
        output.clear();
        while (!output.contains('\n') && reader.waitForReadyRead(10000))
            output += reader.readAllStandardOutput();
        return output.trimmed();
    };

    QCOMPARE(ask("BEGIN; SELECT count(*) FROM ScoreB;\n"), QByteArray("0"));
    try {
        store.saveScoreB(sampleRecord(1));
        {
            ScoreStore::Batch batch(store);
            for (int i = 1; i <= 1000; ++i)
                store.insertTempResult(entry(i, u"1.00"_s, i));
            batch.commit();
        }
        store.clearTempResult();
        for (int i = 1; i <= 100; ++i)
            store.insertTempResult(entry(i, u"2.00"_s, i));
        store.saveScoreB(sampleRecord(2));
    } catch (const AppError &e) {
        QFAIL(qPrintable(e.message()));
    }
    // Still inside its snapshot: the read transaction really stayed open.
    QCOMPARE(ask("SELECT count(*) FROM ScoreB;\n"), QByteArray("0"));
    QCOMPARE(ask("COMMIT; SELECT count(*) FROM TempResult;\n"), QByteArray("100"));

    QCOMPARE(ask("BEGIN; SELECT count(*) FROM ScoreB;\n"), QByteArray("1"));
    QVERIFY_THROWS_NO_EXCEPTION(store.takeDown());

    reader.write("COMMIT;\n.quit\n");
    reader.closeWriteChannel();
    QVERIFY(reader.waitForFinished(10000));
    QCOMPARE(reader.exitCode(), 0);
    QCOMPARE(reader.readAllStandardError(), QByteArray());
}

void tst_ScoreStore::inMemoryStoresArePrivate()
{
    ScoreStore first;
    ScoreStore second;
    QVERIFY(first.connectionName() != second.connectionName());
    QVERIFY(first.catalogConnectionName() != second.catalogConnectionName());
    first.bringUpInMemory(SqlDir);
    second.bringUpInMemory(SqlDir);
    first.insertTempResult(entry(1, u"1.00"_s, 1));
    first.saveScoreB(sampleRecord());
    QCOMPARE(first.tempResultCount(), 1);
    QCOMPARE(second.tempResultCount(), 0);
    QVERIFY(!second.hasScoreB());
    second.takeDown();
    QCOMPARE(first.tempResultCount(), 1);
    first.takeDown();
}

void tst_ScoreStore::destructorRemovesConnections()
{
    QTemporaryDir dir;
    const QStringList before = QSqlDatabase::connectionNames();
    QString connection;
    {
        ScoreStore store;
        store.bringUp(dir.path() + u'/', SqlDir);
        connection = store.connectionName();
        QVERIFY(QSqlDatabase::connectionNames().contains(connection));
        QVERIFY(!QSqlDatabase::connectionNames().contains(store.catalogConnectionName()));
    }
    QCOMPARE(QSqlDatabase::connectionNames(), before);
}

void tst_ScoreStore::runScriptSplitsAtRealSeparatorsOnly()
{
    ScoreStore store;
    store.bringUpInMemory(SqlDir);
    store.runScript(u"CREATE TABLE Notes (Text VARCHAR(20)); -- a comment; with a semicolon\n"
                    "INSERT INTO Notes VALUES ('a;b'); /* ; */ INSERT INTO Notes VALUES ('it''s;');\n"
                    "INSERT INTO \"Notes\" VALUES ('--;')"_s);
    QSqlQuery query(store.database());
    QVERIFY(query.exec(u"SELECT Text FROM Notes ORDER BY rowid"_s));
    QStringList texts;
    while (query.next())
        texts.append(query.value(0).toString());
    QCOMPARE(texts, (QStringList{u"a;b"_s, u"it's;"_s, u"--;"_s}));
    query.finish();
    store.takeDown();
}

void tst_ScoreStore::runScriptNamesTheFailingStatement()
{
    ScoreStore store;
    store.bringUpInMemory(SqlDir);
    QString error;
    try {
        store.runScript(u"CREATE TABLE Notes (Text VARCHAR(20));\nSELEC 2;\nDROP TABLE Notes;"_s);
    } catch (const AppError &e) {
        error = e.message();
    }
    QVERIFY2(error.contains(u"syntax error"_s), qPrintable(error));
    QVERIFY2(error.contains(u"SELEC 2"_s), qPrintable(error));
    // The statement after the failing one did not run.
    QSqlQuery query(store.database());
    QVERIFY(query.exec(u"SELECT count(*) FROM Notes"_s));
    query.finish();
    store.takeDown();
}

QTEST_GUILESS_MAIN(tst_ScoreStore)
#include "tst_scorestore.moc"
