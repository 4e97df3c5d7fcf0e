#include "core/AppError.h"
#include "core/ScoreStore.h"
#include "support/FullDisk.h"
#include "support/RecordBuilder.h"
#include "support/TestData.h"
#include "support/UpdateRecordFixture.h"
#include "update/UpdateImport.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
QVariant column(const ScoreStore &store, const char *name)
{
    return store.scoreBValue(static_cast<ScoreBField>(ScoreTables::scoreBIndex(QLatin1String(name))));
}

// TempResult rows as "Place|Score|StartOrder|Round|Name|TCode", NULL as "~", in insertion order.
QStringList rows(const ScoreStore &store)
{
    QStringList out;
    QSqlQuery query(store.database());
    query.exec(u"SELECT Place, Score, StartOrder, Round, Name, TCode FROM TempResult ORDER BY rowid"_s);
    while (query.next()) {
        QStringList cells;
        for (int i = 0; i < 6; ++i)
            cells << (query.value(i).isNull() ? u"~"_s : query.value(i).toString());
        out << cells.join(u'|');
    }
    return out;
}
} // namespace

class tst_UpdateImport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void adjustments_data();
    void adjustments();
    void entries_data();
    void entries();
    void recordWithoutEntries();
    void manyEntries();
    void failures_data();
    void failures();
    void missingAndEmptyFiles();
    void fullDiskRollsTheRecordBack();

private:
    std::optional<qint32> import(const RecordBuilder &record, const QString &separator = u"."_s)
    {
        m_import->setDecimalSeparator(separator);
        return m_import->importBytes(record.utf8());
    }

    std::unique_ptr<ScoreStore> m_store;
    std::unique_ptr<UpdateImport> m_import;
};

void tst_UpdateImport::initTestCase()
{
    // Before anything can start a thread; a failure only makes the full-disk case skip.
    FullDisk::privateMounts();
}

void tst_UpdateImport::init()
{
    m_store = std::make_unique<ScoreStore>();
    m_store->bringUpInMemory(TestData::sqlDir());
    m_import = std::make_unique<UpdateImport>(*m_store);
}

void tst_UpdateImport::adjustments_data()
{
    QTest::addColumn<QString>("columnName");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("doNotRank");
    QTest::addColumn<QString>("stored");
    QTest::newRow("place P3") << u"Place"_s << u"P3"_s << u"."_s << false << u"3"_s;
    QTest::newRow("place PP3 loses one P") << u"Place"_s << u"PP3"_s << u"."_s << false << u"P3"_s;
    QTest::newRow("place p3 kept") << u"Place"_s << u"p3"_s << u"."_s << false << u"p3"_s;
    QTest::newRow("place with DoNotRank") << u"Place"_s << u"P3"_s << u"."_s << true << QString();
    QTest::newRow("tariff comma") << u"Tariff"_s << u"2.8"_s << u","_s << false << u"2,8"_s;
    QTest::newRow("tariff point") << u"Tariff"_s << u"2.8"_s << u"."_s << false << u"2.8"_s;
    QTest::newRow("points comma") << u"Points"_s << u"58.50"_s << u","_s << false << u"58,50"_s;
    QTest::newRow("total comma") << u"CumPoints"_s << u"158.50"_s << u","_s << false << u"158,50"_s;
    QTest::newRow("judge award not localised") << u"J1"_s << u"7.5"_s << u","_s << false << u"7.5"_s;
    QTest::newRow("needs not localised") << u"Needs"_s << u"45.20"_s << u","_s << false << u"45.20"_s;
    QTest::newRow("diver with a note") << u"DiverA"_s << u"Mira Castellane -- guest"_s << u"."_s << false
                                       << u"Mira Castellane"_s;
    QTest::newRow("diver hyphens without blank") << u"DiverA"_s << u"Mira--Castellane"_s << u"."_s << false << QString();
    QTest::newRow("diver plain") << u"DiverA"_s << u"Mira Castellane-Ode"_s << u"."_s << false
                                 << u"Mira Castellane-Ode"_s;
    QTest::newRow("second diver") << u"DiverB"_s << u"Ines Varo -- reserve"_s << u"."_s << false << u"Ines Varo"_s;
    QTest::newRow("text cut to its column") << u"SurnameA"_s << u"Abcdefghijklmnopqrstuvwxyz"_s << u"."_s << false
                                            << u"Abcdefghijklmnopqrst"_s;
}

void tst_UpdateImport::adjustments()
{
    QFETCH(QString, columnName);
    QFETCH(QString, item);
    QFETCH(QString, separator);
    QFETCH(bool, doNotRank);
    QFETCH(QString, stored);
    const auto round = import(RecordBuilder().set(columnName, item).set(u"DoNotRank"_s, doNotRank ? u"T"_s : u"F"_s),
                              separator);
    QVERIFY(round.has_value());
    QCOMPARE(column(*m_store, columnName.toLatin1().constData()).toString(), stored);
}

void tst_UpdateImport::entries_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("score");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("doNotRank");
    QTest::addColumn<QString>("row");
    QTest::newRow("placed and scored") << u"4"_s << u"345.60"_s << u"."_s << false << u"4|345.60|9|3|Ana Ruiz|HDC"_s;
    QTest::newRow("no place, score, comma") << QString() << u"345.60"_s << u","_s << false
                                            << u"~|345,60|9|3|Ana Ruiz|HDC"_s;
    QTest::newRow("place, no score") << u"4"_s << QString() << u"."_s << false << u"4|~|9|3|Ana Ruiz|HDC"_s;
    QTest::newRow("neither") << QString() << QString() << u"."_s << false << u"~|NoScore|9|3|Ana Ruiz|HDC"_s;
    QTest::newRow("literal NoScore") << u"2"_s << u"NoScore"_s << u"."_s << false << u"2|~|9|3|Ana Ruiz|HDC"_s;
    QTest::newRow("place 1000 is no place") << u"1000"_s << u"12.00"_s << u"."_s << false
                                            << u"~|12.00|9|3|Ana Ruiz|HDC"_s;
    QTest::newRow("DoNotRank drops the place") << u"4"_s << u"12.00"_s << u"."_s << true << u"~|12.00|9|3|Ana Ruiz|HDC"_s;
    QTest::newRow("DoNotRank ignores a bad place") << u"x"_s << u"12.00"_s << u"."_s << true
                                                   << u"~|12.00|9|3|Ana Ruiz|HDC"_s;
    QTest::newRow("long score cut to 8") << u"1"_s << u"123456789012"_s << u"."_s << false
                                         << u"1|12345678|9|3|Ana Ruiz|HDC"_s;
}

void tst_UpdateImport::entries()
{
    QFETCH(QString, place);
    QFETCH(QString, score);
    QFETCH(QString, separator);
    QFETCH(bool, doNotRank);
    QFETCH(QString, row);
    RecordBuilder record;
    record.set(u"DoNotRank"_s, doNotRank ? u"T"_s : u"F"_s).entry(place, score, u"3"_s, u"Ana Ruiz"_s, u"9"_s, u"HDC"_s);
    QCOMPARE(import(record, separator), std::optional<qint32>(3));
    QCOMPARE(rows(*m_store), QStringList{row});
    QCOMPARE(m_import->state().EntryCount, 1);
}

void tst_UpdateImport::recordWithoutEntries()
{
    RecordBuilder record;
    record.set(u"Synch"_s, u"t"_s);
    QCOMPARE(import(record), std::optional<qint32>(0));
    QCOMPARE(m_import->state().EntryCount, 0);
    QCOMPARE(m_import->state().CurrentMode, RecordMode::Dive);
    QVERIFY(m_import->state().SynchFlag);
    QVERIFY(rows(*m_store).isEmpty());
}

void tst_UpdateImport::manyEntries()
{
    RecordBuilder record;
    record.set(u"SBMode"_s, u"2"_s);
    for (int i = 1; i <= 250; ++i)
        record.entry(QString::number(i), u"%1.50"_s.arg(400 - i), u"5"_s, u"Diver %1"_s.arg(i), QString::number(i), u"C%1"_s.arg(i));
    QCOMPARE(import(record), std::optional<qint32>(5));
    QCOMPARE(m_import->state().EntryCount, 250);
    QCOMPARE(m_import->state().CurrentMode, RecordMode::RankList);
    const QStringList stored = rows(*m_store);
    QCOMPARE(stored.first(), u"1|399.50|1|5|Diver 1|C1"_s);
    QCOMPARE(stored.last(), u"250|150.50|250|5|Diver 250|C250"_s);
    // The next record replaces the rows, it does not merge.
    QCOMPARE(import(RecordBuilder().entry(u"1"_s, u"1.00"_s, u"6"_s, u"Solo"_s, u"1"_s, u"X"_s)), std::optional<qint32>(6));
    QCOMPARE(rows(*m_store), QStringList{u"1|1.00|1|6|Solo|X"_s});
}

void tst_UpdateImport::failures_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("mode"); // CurrentMode afterwards

    const auto next = [] {
        return RecordBuilder().set(u"SBMode"_s, u"2"_s).set(u"DiverA"_s, u"New Diver"_s).set(u"Place"_s, u"P2"_s)
            .set(u"Synch"_s, u"T"_s);
    };
    const auto entries = [](RecordBuilder r) {
        return r.entry(u"1"_s, u"9.00"_s, u"2"_s, u"A"_s, u"1"_s, u"X"_s).entry(u"2"_s, u"8.00"_s, u"2"_s, u"B"_s, u"2"_s, u"X"_s);
    };
    // Before each row the store holds the record "Old Diver", Place 1, not
    // synchro, three rows; a failed record leaves all of it, CurrentMode too.
    QTest::newRow("mode not a number") << entries(next().set(u"SBMode"_s, u"abc"_s)).line()
                                       << u"'abc' is not a valid integer value"_s << 1;
    QTest::newRow("mode not acted on") << entries(next().set(u"SBMode"_s, u"3"_s)).line() << QString() << 3;
    QTest::newRow("item rejected twice") << entries(next().set(u"Penalty"_s, u"1.5"_s)).line()
                                         << u"'1,5' is not a valid integer value for field 'Penalty'"_s << 1;
    QTest::newRow("boolean rejected") << entries(next().set(u"NewEvent"_s, u"yes"_s)).line()
                                      << u"'yes' is not a valid boolean value for field 'NewEvent'"_s << 1;
    QTest::newRow("empty Synch") << entries(next().set(u"Synch"_s, QString())).line()
                                 << u"Could not convert variant of type (Null) into type (Boolean)"_s << 1;
    QTest::newRow("empty DoNotRank") << entries(next().set(u"DoNotRank"_s, QString())).line()
                                     << u"Could not convert variant of type (Null) into type (Boolean)"_s << 1;
    QTest::newRow("bad place in the third entry")
        << entries(next()).entry(u"x"_s, u"7.00"_s, u"2"_s, u"C"_s, u"3"_s, u"X"_s).line()
        << u"'x' is not a valid integer value"_s << 1;
    QTest::newRow("bad round") << next().entry(u"1"_s, u"9.00"_s, QString(), u"A"_s, u"1"_s, u"X"_s).line()
                               << u"'' is not a valid integer value"_s << 1;
    QTest::newRow("bad start order in the first entry")
        << entries(next().entry(u"3"_s, u"7.00"_s, u"2"_s, u"C"_s, u"7b"_s, u"X"_s)).line()
        << u"'7b' is not a valid integer value"_s << 1;
    QTest::newRow("no mode item") << u"TEST|1|2|3|1|4|5|^"_s << u"List index out of bounds (30)"_s << 1;
    const QStringList items = next().line().split(u'|');
    QTest::newRow("fewer than 73 items") << items.mid(0, 40).join(u'|') + u"|^"_s << u"short"_s << 1;
    QTest::newRow("incomplete last entry") << entries(next()).rawItem(QString()).line() << u"incomplete"_s << 1;
}

void tst_UpdateImport::failures()
{
    QFETCH(QString, line);
    QFETCH(QString, error);
    QFETCH(int, mode);

    RecordBuilder old;
    old.set(u"DiverA"_s, u"Old Diver"_s).set(u"Place"_s, u"1"_s);
    for (int i = 1; i <= 3; ++i)
        old.entry(QString::number(i), u"1.00"_s, u"1"_s, u"Old %1"_s.arg(i), QString::number(i), u"O"_s);
    QVERIFY(import(old).has_value());
    const QStringList oldRows = rows(*m_store);
    const ScoreBValues oldRecord = *m_store->scoreB();

    QString raised;
    std::optional<qint32> round;
    m_import->setDecimalSeparator(u","_s);
    try {
        round = m_import->importBytes(line.toUtf8());
    } catch (const AppError &e) {
        raised = e.message();
    }
    if (error.isEmpty()) {
        QVERIFY2(raised.isEmpty(), qPrintable(raised));
        QVERIFY(!round.has_value()); // the display step must not run
    } else if (error == u"short"_s || error == u"incomplete"_s) {
        QVERIFY2(raised.contains(error, Qt::CaseInsensitive), qPrintable(raised));
    } else {
        QCOMPARE(raised, error);
    }
    QCOMPARE(m_import->state().CurrentMode, RecordMode{mode});
    QVERIFY(*m_store->scoreB() == oldRecord);
    QCOMPARE(column(*m_store, "DiverA").toString(), u"Old Diver"_s);
    QVERIFY(!m_import->state().SynchFlag);
    QCOMPARE(rows(*m_store), oldRows);
    QCOMPARE(m_import->state().EntryCount, 3);

    // The next record is imported normally.
    QVERIFY(import(RecordBuilder().set(u"DiverA"_s, u"Later"_s)).has_value());
    QCOMPARE(column(*m_store, "DiverA").toString(), u"Later"_s);
    QCOMPARE(m_import->state().CurrentMode, RecordMode::Dive);
    QCOMPARE(m_import->state().EntryCount, 0);
}

void tst_UpdateImport::missingAndEmptyFiles()
{
    QTemporaryDir dir;
    QVERIFY(import(RecordBuilder().set(u"DiverA"_s, u"Kept"_s)).has_value());
    const QString path = dir.filePath(u"Update.txt"_s);
    QVERIFY(!m_import->importFile(path).has_value());
    QCOMPARE(column(*m_store, "DiverA").toString(), u"Kept"_s);

    QFile empty(path);
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QVERIFY_THROWS_EXCEPTION(AppError, m_import->importFile(path));
    try {
        m_import->importFile(path);
    } catch (const AppError &e) {
        QCOMPARE(e.message(), u"List index out of bounds (0)"_s);
    }
    QCOMPARE(column(*m_store, "DiverA").toString(), u"Kept"_s);
}

void tst_UpdateImport::fullDiskRollsTheRecordBack()
{
    FullDisk disk(2048);
    QUORVANE_REQUIRE_FULL_DISK(disk);
    const QString dataDir = disk.path() + u"/data/"_s;
    QVERIFY(QDir().mkpath(dataDir));
    ScoreStore store;
    store.bringUp(dataDir, TestData::sqlDir());
    UpdateImport import(store);
    RecordBuilder onAir;
    onAir.set(u"DiverA"_s, u"On Air"_s).set(u"Synch"_s, u"T"_s);
    for (int i = 1; i <= 3; ++i)
        onAir.entry(QString::number(i), u"1.00"_s, u"1"_s, u"Old %1"_s.arg(i), QString::number(i), u"O"_s);
    QVERIFY(import.importBytes(onAir.utf8()).has_value());
    const QStringList rowsBefore = rows(store);
    const ScoreBValues recordBefore = *store.scoreB();
    QSignalSpy saved(&store, &ScoreStore::scoreBSaved);

    // Far more than the log has room for: the engine cannot write it.
    RecordBuilder big;
    big.set(u"DiverA"_s, u"Never Shown"_s).set(u"SBMode"_s, u"2"_s);
    for (int i = 1; i <= 4000; ++i)
        big.entry(QString::number(i), u"2.00"_s, u"4"_s, u"A rather long name of diver number %1"_s.arg(i),
                  QString::number(i), u"NEW"_s);
    QVERIFY(disk.fill());
    const QString error = errorOf([&] { import.importBytes(big.utf8()); });
    QVERIFY2(error.contains(u"full"_s), qPrintable(error));
    QCOMPARE(saved.count(), 0);
    QVERIFY(*store.scoreB() == recordBefore);
    QCOMPARE(rows(store), rowsBefore);
    QCOMPARE(store.tempResultCount(), 3);
    QCOMPARE(import.state().CurrentMode, RecordMode::Dive);
    QCOMPARE(import.state().EntryCount, 3);
    QVERIFY(import.state().SynchFlag);

    // With room again the next record goes in.
    disk.release();
    QCOMPARE(import.importBytes(big.utf8()), std::optional<qint32>(4));
    QCOMPARE(saved.count(), 1);
    QCOMPARE(store.tempResultCount(), 4000);
    QCOMPARE(column(store, "DiverA").toString(), u"Never Shown"_s);
    store.takeDown();
}

QTEST_GUILESS_MAIN(tst_UpdateImport)
#include "tst_updateimport.moc"
