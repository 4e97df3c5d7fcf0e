// The dives so far and the standing after a round, from an event's records
// as they came: the sample competition's, whose rank lists the host worked
// out itself, and small records that show a correction, a tie, a comma
// locale and a record that does not read.
#include "archive/DiveHistory.h"

#include "support/LogCapture.h"
#include "support/RecordBuilder.h"
#include "support/SampleReplay.h"

#include <QTest>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString Women = u"Women's 1 m Springboard Final"_s;
const QString Synchro = u"Men's 3 m Synchronised Springboard"_s;

// The sample's records up to `last` (an index into its records) for `event`.
DiveHistory sampleUpTo(const QString &event, qsizetype last)
{
    DiveHistory history(u"."_s, 1252);
    history.startEvent(event);
    const QStringList records = SampleReplay::records();
    for (qsizetype i = 0; i <= last && i < records.size(); ++i)
        history.addBytes("\xEF\xBB\xBF" + records[i].toUtf8());
    return history;
}

// "round dive tariff points total place" a dive.
QStringList written(const QList<DiveHistory::Dive> &dives)
{
    QStringList lines;
    for (const DiveHistory::Dive &d : dives)
        lines.append(QStringList{QString::number(d.round), d.diveNo + d.position, d.tariff, d.points, d.total, d.place}
                         .join(u' '));
    return lines;
}

// The host's own rank list of a sample record, best first, as "place score
// name"; where it breaks a tie, the tied share the better place.
QStringList hostRanking(qsizetype record)
{
    const QString line = SampleReplay::records().value(record);
    const QStringList items = line.left(line.indexOf(u"|^"_s)).split(u'|');
    QList<QStringList> entries;
    for (qsizetype at = 73; at + 5 < items.size(); at += 6)
        entries.append(items.mid(at, 6));
    std::sort(entries.begin(), entries.end(),
              [](const QStringList &a, const QStringList &b) { return a[0].toInt() < b[0].toInt(); });
    QStringList lines;
    QString place;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i == 0 || entries[i][1] != entries[i - 1][1])
            place = entries[i][0];
        lines.append(QStringList{place, entries[i][1], entries[i][3]}.join(u' '));
    }
    return lines;
}

QStringList written(const QList<DiveHistory::Standing> &standing)
{
    QStringList lines;
    for (const DiveHistory::Standing &s : standing)
        lines.append(QStringList{QString::number(s.place), s.total, s.name}.join(u' '));
    return lines;
}

RecordBuilder diveOf(int start, const QString &diver, int round, const QString &points, const QString &total)
{
    RecordBuilder record;
    record.set(u"EventTitle"_s, u"Girls 3m"_s).set(u"EStart"_s, QString::number(start)).set(u"DiverA"_s, diver)
        .set(u"ERound"_s, QString::number(round)).set(u"DiveNo"_s, u"105"_s).set(u"Position"_s, u"B"_s)
        .set(u"Tariff"_s, u"2.4"_s).set(u"Points"_s, points).set(u"CumPoints"_s, total).set(u"Place"_s, u"P1"_s);
    return record;
}

} // namespace

class tst_DiveHistory : public QObject
{
    Q_OBJECT
private slots:
    void divesAfterTheThirdRound_data();
    void divesAfterTheThirdRound();
    void standingMatchesTheHostsRankList_data();
    void standingMatchesTheHostsRankList();
    void aDiveSentAgainReplacesItAndEqualTotalsSharePlaces();
    void aCommaLocaleReadsArchivedRecordsAsTheImportDoes();
    void otherEventsAndUnreadableRecordsArePassedOver();
};

void tst_DiveHistory::divesAfterTheThirdRound_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<qsizetype>("last");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("diverA");
    QTest::addColumn<QString>("diverB");
    QTest::addColumn<QStringList>("dives");
    QTest::addColumn<int>("rounds");

    // The places are those after each whole round, as the host's rank lists give them.
    QTest::newRow("diver") << Women << qsizetype(70) << 1 << u"Maren Holtby"_s << QString()
                           << QStringList{u"1 203C 2.0 37.00 37.00 13"_s, u"2 401B 1.5 36.00 73.00 15"_s,
                                          u"3 5231D 2.1 47.25 120.25 9"_s} << 3;
    QTest::newRow("pair") << Synchro << qsizetype(102) << 2 << u"Caspian Drury"_s << u"Matteo Renwick"_s
                          << QStringList{u"1 5154B 3.2 62.40 62.40 6"_s, u"2 107B 3.3 63.36 125.76 6"_s,
                                         u"3 407C 3.2 70.08 195.84 3"_s} << 3;
    // Under way: her third dive is in, the others' are not yet.
    QTest::newRow("round under way")
        << Women << qsizetype(49) << 2 << u"Isolde Varga"_s << QString()
        << QStringList{u"1 301B 1.7 35.70 35.70 14"_s, u"2 403C 2.2 58.30 94.00 3"_s, u"3 103B 1.7 35.70 129.70 1"_s}
        << 3;
    QTest::newRow("someone else's name at that start") << Women << qsizetype(70) << 1 << u"Isolde Varga"_s
                                                       << QString() << QStringList{} << 3;
    // Not ranked: no place, though the host sends one; the guest's mark cut off his name.
    QTest::newRow("not ranked") << u"Masters 1 m Springboard Exhibition"_s << qsizetype(123) << 2 << u"Hal Moberly"_s
                                << QString() << QStringList{u"1 201A 1.6 33.60 33.60 "_s} << 1;
}

void tst_DiveHistory::divesAfterTheThirdRound()
{
    QFETCH(QString, event);
    QFETCH(qsizetype, last);
    QFETCH(int, start);
    QFETCH(QString, diverA);
    QFETCH(QString, diverB);
    QFETCH(QStringList, dives);
    QFETCH(int, rounds);

    const DiveHistory history = sampleUpTo(event, last);
    QCOMPARE(written(history.dives({start, diverA, diverB})), dives);
    QCOMPARE(history.lastRound(), rounds);
}

void tst_DiveHistory::standingMatchesTheHostsRankList_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("round");
    QTest::addColumn<qsizetype>("rankRecord");

    QTest::newRow("after round 1") << Women << 1 << qsizetype(24);
    QTest::newRow("after round 2") << Women << 2 << qsizetype(47);
    QTest::newRow("final") << Women << 3 << qsizetype(70);
    QTest::newRow("pairs after round 2") << Synchro << 2 << qsizetype(92);
    QTest::newRow("pairs final") << Synchro << 3 << qsizetype(102);
}

void tst_DiveHistory::standingMatchesTheHostsRankList()
{
    QFETCH(QString, event);
    QFETCH(int, round);
    QFETCH(qsizetype, rankRecord);

    // Every dive of the event is in: a later round does not leak into the standing.
    const DiveHistory history = sampleUpTo(event, 123);
    QCOMPARE(written(history.standingAfter(round)), hostRanking(rankRecord));
}

void tst_DiveHistory::aDiveSentAgainReplacesItAndEqualTotalsSharePlaces()
{
    DiveHistory history(u"."_s, 1252);
    history.startEvent(u"Girls 3m"_s);
    history.addBytes(diveOf(1, u"Ann"_s, 1, u"40.00"_s, u"40.00"_s).utf8());
    history.addBytes(diveOf(2, u"Bea"_s, 1, u"45.00"_s, u"45.00"_s).utf8());
    history.addBytes(diveOf(3, u"Cat"_s, 1, u"45.00"_s, u"45.00"_s).utf8());
    // The host corrects Ann's first dive.
    history.addBytes(diveOf(1, u"Ann"_s, 1, u"50.00"_s, u"50.00"_s).utf8());
    history.addBytes(diveOf(2, u"Bea"_s, 2, u"30.00"_s, u"75.00"_s).utf8());

    QCOMPARE(written(history.dives({1, u"Ann"_s, {}})), QStringList{u"1 105B 2.4 50.00 50.00 1"_s});
    QCOMPARE(written(history.standingAfter(1)),
             (QStringList{u"1 50.00 Ann"_s, u"2 45.00 Bea"_s, u"2 45.00 Cat"_s}));
    QCOMPARE(written(history.standingAfter(2)),
             (QStringList{u"1 75.00 Bea"_s, u"2 50.00 Ann"_s, u"3 45.00 Cat"_s}));
    QCOMPARE(written(history.standingAfter(0)), QStringList{});
    // A new event forgets the last one's dives.
    history.startEvent(u"Boys 1m"_s);
    QCOMPARE(history.lastRound(), 0);
    QVERIFY(history.dives({1, u"Ann"_s, {}}).isEmpty());
}

void tst_DiveHistory::aCommaLocaleReadsArchivedRecordsAsTheImportDoes()
{
    DiveHistory history(u","_s, 1252);
    history.startEvent(u"Girls 3m"_s);
    history.addBytes(diveOf(4, u"Dot -- guest"_s, 1, u"45.10"_s, u"45.10"_s).utf8());
    history.addBytes(diveOf(5, u"Eve"_s, 1, u"45.20"_s, u"45.20"_s).utf8());
    QCOMPARE(written(history.dives({4, u"Dot"_s, {}})), QStringList{u"1 105B 2,4 45,10 45,10 2"_s});
    QCOMPARE(written(history.standingAfter(1)), (QStringList{u"1 45,20 Eve"_s, u"2 45,10 Dot"_s}));
}

void tst_DiveHistory::otherEventsAndUnreadableRecordsArePassedOver()
{
    DiveHistory history(u"."_s, 1252);
    history.startEvent(u"Girls 3m"_s);
    RecordBuilder other = diveOf(1, u"Ann"_s, 2, u"99.00"_s, u"99.00"_s);
    other.set(u"EventTitle"_s, u"Boys 3m"_s);
    RecordBuilder list = diveOf(1, u"Ann"_s, 2, u"99.00"_s, u"99.00"_s);
    list.set(u"SBMode"_s, u"2"_s);
    RecordBuilder broken = diveOf(1, u"Ann"_s, 3, u"99.00"_s, u"99.00"_s);
    broken.set(u"ERound"_s, u"three"_s);
    // A round no event has: every standing would loop up to it.
    RecordBuilder farRound = diveOf(1, u"Ann"_s, 2, u"99.00"_s, u"99.00"_s);
    farRound.set(u"ERound"_s, u"2147483647"_s);
    history.addBytes(diveOf(1, u"Ann"_s, 1, u"40.00"_s, u"40.00"_s).utf8());
    history.addBytes(other.utf8());
    history.addBytes(list.utf8());
    LogCapture log;
    history.addBytes(broken.utf8());
    history.addBytes("no record at all");
    history.addBytes(farRound.utf8());
    QCOMPARE(log.count(u"left out of the dives so far"_s), 3);
    QCOMPARE(written(history.dives({1, u"Ann"_s, {}})), QStringList{u"1 105B 2.4 40.00 40.00 1"_s});
    QCOMPARE(history.lastRound(), 1);
}

QTEST_GUILESS_MAIN(tst_DiveHistory)
#include "tst_divehistory.moc"
