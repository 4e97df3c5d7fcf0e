// The real program and the scoring-host simulator in network namespaces of
// their own: notifications over UDP, update files over TCP, records in the store.
#include "support/DatabaseReader.h"
#include "support/HostSimProcess.h"
#include "support/QuorvaneProcess.h"
#include "support/SampleReplay.h"
#include "support/TestNetwork.h"

#include "core/ScoreStore.h"
#include "update/UpdateImport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
// ScoreB's row and TempResult's rows as text, from any connection.
QStringList contentOf(const QList<QVariantList> &scoreB, const QList<QVariantList> &rows)
{
    // Flattens two result sets into one list, ScoreB lines first, so that a store on disk and one
    // in memory can be compared with a single ==. NULL becomes ~ to stay distinct from an empty
    // string: the cells 7, NULL and empty read 7|~| once joined.
    QStringList out;
    for (const QVariantList &row : scoreB) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << (v.isNull() ? u"~"_s : v.toString());
        out << u"ScoreB "_s + cells.join(u'|');
    }
    for (const QVariantList &row : rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << (v.isNull() ? u"~"_s : v.toString());
        out << cells.join(u'|');
    }
    return out;
}

// The oracle reads ScoreBColumnCount columns by index while the reader takes the rows as they
// come, so the two sides agree only as long as that constant matches the table.
const QString ScoreBSql = u"SELECT * FROM ScoreB"_s;
// Six columns, the number Oracle::after() reads by index; a column added here has to raise that
// bound too. ORDER BY rowid is needed because SQLite promises no order without it, and both lists
// are compared in order.
const QString RowsSql = u"SELECT Place, Score, StartOrder, Round, Name, TCode FROM TempResult ORDER BY rowid"_s;

// Makes a new reader for each call, so it can be polled while the program is running.
QStringList storeContent(const QString &dbFile)
{
    DatabaseReader reader(dbFile);
    return contentOf(reader.rows(ScoreBSql), reader.rows(RowsSql));
}

// What the store must hold after importing `record`, worked out by the same
// import on a store of the test's own.
class Oracle
{
public:
    Oracle()
    {
        m_store.bringUpInMemory(TestData::sqlDir());
    }
    // Imports on top of what earlier calls left in the store, so one Oracle must be given the
    // records in the order the program imported them. The result is the whole content, not the
    // change.
    QStringList after(const QString &record)
    {
        // As the simulator serves it: UTF-8 with a byte-order mark.
        m_import.importBytes("\xEF\xBB\xBF" + (record + u"\r\n"_s).toUtf8());
        QList<QVariantList> scoreB, rows;
        QSqlQuery query(m_store.database());
        query.exec(ScoreBSql);
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < ScoreTables::ScoreBColumnCount; ++i)
                row << (query.isNull(i) ? QVariant() : query.value(i));
            scoreB << row;
        }
        // Running the second statement on the same query discards the first result, so the ScoreB
        // rows have to be copied out before this.
        query.exec(RowsSql);
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < 6; ++i)
                row << (query.isNull(i) ? QVariant() : query.value(i));
            rows << row;
        }
        return contentOf(scoreB, rows);
    }

private:
    // Must stay declared above m_import, which is constructed from it: members are built in
    // declaration order.
    ScoreStore m_store;
    UpdateImport m_import{m_store};
};

// Only configures the process to run in the namespace ns; the callers follow with startPrepared()
// and waitForStore() before they send a notification.
void prepareQuorvane(QuorvaneProcess &quorvane, const QString &ns)
{
    // A point as decimal separator and code page 1252, as the oracle has.
    quorvane.setEnvironment(u"LC_ALL"_s, u"C"_s);
    quorvane.setEnvironment(u"LANG"_s, u"C"_s);
    TestNetwork::prepare(quorvane.process(), ns, QuorvaneProcess::binary(), {});
}

// Forged datagrams sent from inside `ns` by the flood tool, from a hundred
// loopback addresses of their own, for as long as the test needs them.
class Flood
{
public:
    Flood(const QString &ns, const QString &text, int perSecond, int seconds)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        TestNetwork::prepare(m_process, ns, TestData::binDir() + u"/lanflood"_s,
                             {u"--from"_s, u"127.0.1.1"_s, u"--sources"_s, u"100"_s, u"--rate"_s,
                              QString::number(perSecond), u"--count"_s, QString::number(perSecond * seconds),
                              u"--text"_s, text});
        m_process.start();
    }
    ~Flood()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    bool running() { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

bool waitForStore(QuorvaneProcess &quorvane)
{
    // The database file can exist before its tables do, so both are asked for, the file first so
    // that no reader is made for a missing one.
    const QString db = quorvane.dataDir() + u"TWUData/TWUDatabase.sqlite"_s;
    return QuorvaneProcess::waitUntil([&] {
        return QFile::exists(db) && DatabaseReader(db).tables().contains(u"ScoreB"_s);
    });
}
} // namespace

class tst_E2ELink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QUORVANE_REQUIRE_TEST_NETWORK(); }
    void replaysTheSampleCompetition();
    void hostNameInTheNotificationIsResolved();
    void twoHostsOnALanFetchedOneAfterTheOther();
    void debugLogTracesOneUpdate();
    void realHostShownThroughAFlood_data();
    void realHostShownThroughAFlood();
};

void tst_E2ELink::replaysTheSampleCompetition()
{
    const QStringList records = SampleReplay::records();
    // A missing or cut-down sample would let the loop below pass with little or nothing compared.
    QVERIFY(records.size() > 20);
    TestNetwork network(u"replay"_s);
    const QString ns = network.addHost(u"q"_s);
    QVERIFY(network.ok());

    QTemporaryDir home;
    QuorvaneProcess quorvane(home.path());
    prepareQuorvane(quorvane, ns);
    quorvane.startPrepared();
    QVERIFY(waitForStore(quorvane));

    HostSimProcess host;
    TestNetwork::prepare(host.process(), ns, HostSimProcess::binary(),
                         {u"--name"_s, u"REPLAY"_s, u"--replay"_s, SampleReplay::path()});
    QVERIFY(host.startPrepared());

    const QString db = quorvane.dataDir() + u"TWUData/TWUDatabase.sqlite"_s;
    Oracle oracle;
    // Runs in lockstep: one record goes out, is fetched, is imported by the oracle and must show
    // in the store before the next is sent. A difference therefore surfaces at the record that
    // caused it. The simulator gets notify for the first record and next for each one after it.
    for (int i = 0; i < records.size(); ++i) {
        host.command(i == 0 ? u"notify"_s : u"next"_s);
        QVERIFY2(!host.waitFor(u"served"_s).isEmpty(), qPrintable(u"record %1 never fetched"_s.arg(i + 1)));
        const QStringList expected = oracle.after(records[i]);
        QStringList actual;
        // The word served only tells that the file was fetched; the import comes after it, hence
        // the polling. The assignment keeps the last reading, so that a timeout can show it beside
        // the expected content.
        const bool same = QuorvaneProcess::waitUntil([&] { return (actual = storeContent(db)) == expected; }, 5000);
        if (!same)
            QCOMPARE(actual, expected); // shows the difference
    }
    QVERIFY(quorvane.terminate());
    QCOMPARE(quorvane.process().exitCode(), 0);
    // Debug lines stay out of the log until the operator asks for them.
    QFile log(quorvane.dataDir() + u"quorvane.log"_s);
    // A log that cannot be opened, such as one that was not made, passes as well.
    QVERIFY(!log.open(QIODevice::ReadOnly) || !log.readAll().contains(" debug "));
    QFile report(quorvane.dataDir() + u"bugreport_quorvane.txt"_s);
    QVERIFY2(!report.exists() || report.size() == 0, report.open(QIODevice::ReadOnly) ? report.readAll().constData() : "");
}

void tst_E2ELink::hostNameInTheNotificationIsResolved()
{
    TestNetwork network(u"name"_s);
    const QString ns = network.addHost(u"q"_s);
    QTemporaryDir home;
    QuorvaneProcess quorvane(home.path());
    prepareQuorvane(quorvane, ns);
    quorvane.startPrepared();
    QVERIFY(waitForStore(quorvane));

    const QString record = SampleReplay::records().value(0);
    HostSimProcess host;
    // The simulator names localhost instead of a numeric address, so it can report served only
    // after the program has resolved that name and connected. Both run in the same namespace,
    // where localhost leads to the simulator.
    TestNetwork::prepare(host.process(), ns, HostSimProcess::binary(),
                         {u"--name"_s, u"BYNAME"_s, u"--address"_s, u"localhost"_s, u"--record"_s, record});
    QVERIFY(host.startPrepared());
    host.command(u"notify"_s);
    QVERIFY(!host.waitFor(u"served"_s).isEmpty());
    Oracle oracle;
    const QStringList expected = oracle.after(record);
    QVERIFY(QuorvaneProcess::waitUntil(
        [&] { return storeContent(quorvane.dataDir() + u"TWUData/TWUDatabase.sqlite"_s) == expected; }, 5000));
}

void tst_E2ELink::twoHostsOnALanFetchedOneAfterTheOther()
{
    TestNetwork network(u"lan"_s);
    // The index is the same in hosts and addresses: 0 is the program, 1 is ALPHA and 2 is BRAVO.
    const QStringList hosts = {network.addHost(u"q"_s), network.addHost(u"a"_s), network.addHost(u"b"_s)};
    const QStringList addresses = network.joinOnLan(hosts);
    QVERIFY(network.ok());

    QTemporaryDir home;
    QuorvaneProcess quorvane(home.path());
    prepareQuorvane(quorvane, hosts[0]);
    quorvane.startPrepared();
    QVERIFY(waitForStore(quorvane));

    const QStringList records = SampleReplay::records();
    HostSimProcess alpha, bravo;
    TestNetwork::prepare(alpha.process(), hosts[1], HostSimProcess::binary(),
                         {u"--name"_s, u"ALPHA"_s, u"--bind"_s, addresses[1], u"--target"_s, addresses[0],
                          u"--record"_s, records.value(0)});
    TestNetwork::prepare(bravo.process(), hosts[2], HostSimProcess::binary(),
                         {u"--name"_s, u"BRAVO"_s, u"--bind"_s, addresses[2], u"--target"_s, addresses[0],
                          u"--record"_s, records.value(1)});
    QVERIFY(alpha.startPrepared());
    QVERIFY(bravo.startPrepared());
    // Both notifications go out before either fetch is waited for, so the second can arrive while
    // the first is still being dealt with.
    alpha.command(u"notify"_s);
    bravo.command(u"notify"_s);
    QVERIFY(!alpha.waitFor(u"served"_s).isEmpty());
    QVERIFY(!bravo.waitFor(u"served"_s).isEmpty());

    // Each host's record reached the store in turn; the later one stays.
    Oracle oracle;
    // Called for its effect on the oracle's store; the content in between is not compared.
    oracle.after(records.value(0));
    const QStringList expected = oracle.after(records.value(1));
    const QString db = quorvane.dataDir() + u"TWUData/TWUDatabase.sqlite"_s;
    QStringList actual;
    if (!QuorvaneProcess::waitUntil([&] { return (actual = storeContent(db)) == expected; }, 5000)) {
        // Fetched in text order of the notifications, which may put BRAVO's first.
        Oracle other;
        // Needs an oracle of its own, because the first one has already imported both records.
        // This order passes too, but only after the 5 seconds above have run out.
        other.after(records.value(1));
        QCOMPARE(actual, other.after(records.value(0)));
    }
}

void tst_E2ELink::debugLogTracesOneUpdate()
{
    TestNetwork network(u"log"_s);
    const QString ns = network.addHost(u"q"_s);
    QVERIFY(network.ok());
    QTemporaryDir home;
    QuorvaneProcess quorvane(home.path());
    // The settings file has to be there before the program starts, and opening a QFile for writing
    // does not create missing folders.
    QVERIFY(QDir().mkpath(quorvane.dataDir()));
    {
        QFile ini(quorvane.dataDir() + u"Quorvane.ini"_s);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Log]\r\nDebug=1\r\n");
    }
    prepareQuorvane(quorvane, ns);
    quorvane.startPrepared();
    QVERIFY(waitForStore(quorvane));

    const QString record = SampleReplay::records().value(0);
    HostSimProcess host;
    TestNetwork::prepare(host.process(), ns, HostSimProcess::binary(),
                         {u"--name"_s, u"TRACED"_s, u"--record"_s, record});
    QVERIFY(host.startPrepared());
    host.command(u"notify"_s);
    QVERIFY(!host.waitFor(u"served"_s).isEmpty());

    // One line a step, in the order of the road, with its time.
    const QStringList steps = {u"quorvane.link: Notification from 127.0.0.1 accepted: UPDATE|"_s,
                               u"quorvane.link: fetching UPDATE|"_s,
                               u"quorvane.link: fetched "_s,
                               u"quorvane.import: imported mode "_s,
                               u"quorvane.ui: display step for mode "_s};
    QString text;
    const auto allThere = [&] {
        QFile log(quorvane.dataDir() + u"quorvane.log"_s);
        text = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        // Waits for the last step alone; the loop below then checks that the others came before
        // it.
        return text.contains(steps.last());
    };
    QVERIFY2(QuorvaneProcess::waitUntil(allThere, 5000), qPrintable(text));
    // Each search starts where the last hit ended, so a step that appears only earlier counts as
    // missing. A hit for the 23 characters of the fetched step at 200 makes the next search begin
    // at 223.
    qsizetype at = 0;
    for (const QString &step : steps) {
        const qsizetype found = text.indexOf(step, at);
        QVERIFY2(found >= 0, qPrintable(step + u" missing or out of order in:\n"_s + text));
        at = found + step.size();
    }
    QVERIFY(text.contains(QRegularExpression(u"fetched \\d+ bytes from 127.0.0.1 in \\d+ us"_s)));
    QVERIFY(text.contains(QRegularExpression(u"imported mode \\d+, \\d+ entries in \\d+ us"_s)));
}

void tst_E2ELink::realHostShownThroughAFlood_data()
{
    QTest::addColumn<QString>("forged"); // %n: the datagram's number
    QTest::addColumn<int>("perSecond");
    // 127.0.0.3 accepts and never answers; 127.0.0.4 never answers the connect.
    QTest::newRow("texts sorting ahead, naming a host that never answers the connect")
        << u"UPDATE|0%n|FORGED|1|127.0.0.4|^"_s << 200;
    QTest::newRow("naming a host that accepts and never answers")
        << u"UPDATE|0%n|FORGED|0|127.0.0.3|^"_s << 20;
    QTest::newRow("naming the real host itself, sorting ahead")
        << u"UPDATE|0%n|FORGED|0|127.0.0.2|^"_s << 200;
}

// The real host has delivered before; while a hundred addresses flood the
// listener, each of its new records is in the store within a second of its
// notification.
void tst_E2ELink::realHostShownThroughAFlood()
{
    QFETCH(QString, forged);
    QFETCH(int, perSecond);
    TestNetwork network(u"flood"_s);
    const QString ns = network.addHost(u"q"_s);
    QVERIFY(network.ok());
    QTemporaryDir home;
    QuorvaneProcess quorvane(home.path());
    prepareQuorvane(quorvane, ns);
    quorvane.startPrepared();
    QVERIFY(waitForStore(quorvane));

    const QStringList records = SampleReplay::records();
    HostSimProcess real, silent, unreachable;
    TestNetwork::prepare(real.process(), ns, HostSimProcess::binary(),
                         {u"--name"_s, u"REAL"_s, u"--bind"_s, u"127.0.0.2"_s, u"--replay"_s, SampleReplay::path()});
    TestNetwork::prepare(silent.process(), ns, HostSimProcess::binary(),
                         {u"--name"_s, u"SILENT"_s, u"--bind"_s, u"127.0.0.3"_s, u"--fault"_s, u"silent"_s,
                          u"--record"_s, records.value(0)});
    TestNetwork::prepare(unreachable.process(), ns, HostSimProcess::binary(),
                         {u"--name"_s, u"UNREACHABLE"_s, u"--bind"_s, u"127.0.0.4"_s, u"--fault"_s,
                          u"drop-connect"_s, u"--record"_s, records.value(0)});
    QVERIFY(real.startPrepared());
    QVERIFY(silent.startPrepared());
    QVERIFY(unreachable.startPrepared());

    const QString db = quorvane.dataDir() + u"TWUData/TWUDatabase.sqlite"_s;
    Oracle oracle;
    real.command(u"notify"_s);
    const QStringList first = oracle.after(records.value(0));
    QVERIFY(QuorvaneProcess::waitUntil([&] { return storeContent(db) == first; }, 5000));

    constexpr int Records = 7;
    constexpr int GapMs = 1500;
    Flood flood(ns, forged, perSecond, Records * GapMs / 1000 + 3);
    QTest::qWait(1000); // the flood under way
    for (int i = 1; i <= Records; ++i) {
        const QStringList expected = oracle.after(records.value(i));
        QElapsedTimer sinceNotified;
        sinceNotified.start();
        real.command(u"next"_s);
        if (!QuorvaneProcess::waitUntil([&] { return storeContent(db) == expected; }, 1000)) {
            const bool late = QuorvaneProcess::waitUntil([&] { return storeContent(db) == expected; }, 10000);
            QFAIL(qPrintable(u"record %1 of the real host not shown within 1 s (%2)"_s.arg(i).arg(
                late ? u"shown after %1 ms"_s.arg(sinceNotified.elapsed()) : u"not within 11 s"_s)));
        }
        QVERIFY2(flood.running(), "the flood lasts while the records come");
        QTest::qWait(GapMs - int(sinceNotified.elapsed() % GapMs));
    }
    QVERIFY(quorvane.process().state() == QProcess::Running);
}

// Needs no display here: the program with the windows is a separate process.
QTEST_GUILESS_MAIN(tst_E2ELink)
#include "tst_e2e_link.moc"
