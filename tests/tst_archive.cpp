#include "archive/ArchiveCommitter.h"
#include "archive/ArchiveFile.h"
#include "archive/ArchiveReader.h"
#include "archive/ArchiveWriter.h"
#include "console/LanguageDispatcher.h"
#include "console/TranslationComponent.h"
#include "core/AppError.h"
#include "core/DataFolder.h"
#include "core/DiveDM.h"
#include "core/SettingsFile.h"

#include "support/ArchiveDay.h"
#include "support/FakeTransferHost.h"
#include "support/FullDisk.h"
#include "support/LogCapture.h"
#include "support/QuorvaneProcess.h"
#include "support/SampleReplay.h"
#include "support/TestNetwork.h"
#include "support/RecordBuilder.h"
#include "support/TestSeams.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {


bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

qint64 at(const char *localTime)
{
    return QDateTime::fromString(QString::fromLatin1(localTime), Qt::ISODate).toMSecsSinceEpoch();
}

const QList<ArchiveDay::Row> SampleDay = {
    {at("2027-01-02T14:00:00"), u"HOST-A"_s, 6, u"Women 1m"_s, 1, "UPDATE start list\r\n"_ba},
    {at("2027-01-02T14:00:05"), u"HOST-A"_s, 1, u"Women 1m"_s, 1, QByteArray("dive\0one\r\n", 10)},
    {at("2027-01-02T14:01:00"), u"HOST-B"_s, 1, u"Men 3m"_s, 2, "men dive\r\n"_ba},
    {at("2027-01-02T14:02:00"), u""_s, 3, u""_s, std::nullopt, "mode three\r\n"_ba},
    {at("2027-01-02T14:03:00"), u"HOST-A"_s, 2, u"Women 1m"_s, 3, "\xEF\xBB\xBFrank\r\n"_ba},
};

HostScript replyingWith(const QByteArray &content)
{
    HostScript script;
    QByteArray length(4, '\0');
    qToBigEndian<qint32>(qint32(content.size()), length.data());
    script.reply = length + content;
    return script;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sorted names of a folder's files.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

const QDateTime Start(QDate(2027, 1, 2), QTime(14, 0, 0));

// The data module on a folder of its own, with the test's clock, until it ends.
class ArchivingProgram
{
public:
    explicit ArchivingProgram(const QByteArray &settings = {}, quint16 transferPort = 0)
    {
        const QString dataDir = DataFolder::in(m_root.path());
        QDir().mkpath(dataDir);
        if (!settings.isEmpty()) {
            QFile ini(dataDir + u"Quorvane.ini"_s);
            if (!ini.open(QIODevice::WriteOnly) || ini.write(settings) != settings.size())
                qFatal("cannot write the settings");
        }
        TDM::Seams seams = TestSeams::forFolder(m_root.path(), m_dialogs);
        seams.clock = [this] { return now; };
        if (transferPort)
            seams.transferPort = transferPort;
        m_dm = std::make_unique<TDM>(std::move(seams));
    }
    TDM &dm() { return *m_dm; }
    QString archiveDir() const { return DataFolder::in(m_root.path()) + u"Archive/"_s; }
    QString dataDir() const { return DataFolder::in(m_root.path()); }
    // The end of the run: the last batch is written.
    void stop() { m_dm.reset(); }
    QList<ArchiveReader::Record> records(const QString &day = u"2027-01-02"_s) const
    {
        return ArchiveReader(archiveDir()).records(day);
    }

    QDateTime now = Start;

private:
    QTemporaryDir m_root;
    TestSeams::QuietDialogs m_dialogs;
    std::unique_ptr<TDM> m_dm;
};

ArchiveReader::Record recordAt(qint64 ms, const QByteArray &bytes = "x\r\n"_ba)
{
    return ArchiveReader::Record{ms, u"HOST"_s, 1, u"Event"_s, 1, bytes};
}

} // namespace

class TestArchive : public QObject
{
    Q_OBJECT
private slots:
    void readerListsDaysNewestFirst();
    void readerRecords_data();
    void readerRecords();
    void readerEvents();
    void readerReportsDamage_data();
    void readerReportsDamage();

    void initTestCase();
    void init();
    void cleanup();
    void importedRecordsAreArchived();
    void restoreAtStartIsNotArchived();
    void daysZeroWritesNothing();
    void settingsRead_data();
    void settingsRead();
    void rotation_data();
    void rotation();
    void damagedFileMovedAside_data();
    void damagedFileMovedAside();
    void fullDiskDropsTheBatchAfterRetries();
    void pendingBatchIsBounded();
    void killedRunLosesAtMostTheLastSecond();

private:
    TestSeams::RecordingView m_view;
    CrashReporter m_reporter;
};

void TestArchive::readerListsDaysNewestFirst()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const char *name : {"2027-01-01.sqlite", "2026-12-31.sqlite", "2027-01-02.sqlite", "2027-02-30.sqlite",
                             "2027-01-03.sqlite.damaged-20270103-101010", "notes.sqlite", "2027-01-04.sqlite-wal"})
        QVERIFY(writeFile(folder.filePath(QString::fromLatin1(name)), "x"));
    QDir(folder.path()).mkdir(u"2027-01-05.sqlite"_s);
    QCOMPARE(ArchiveReader::days(folder.path()), (QStringList{u"2027-01-02"_s, u"2027-01-01"_s, u"2026-12-31"_s}));
    QCOMPARE(ArchiveReader::days(folder.filePath(u"missing"_s)), QStringList());
}

void TestArchive::readerRecords_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<qint64>("fromMs");
    QTest::addColumn<qint64>("toMs");
    QTest::addColumn<QList<int>>("expected");

    const qint64 all = std::numeric_limits<qint64>::max();
    QTest::newRow("the whole day") << QString() << qint64(0) << all << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("one event") << u"Women 1m"_s << qint64(0) << all << QList<int>{0, 1, 4};
    QTest::newRow("from is kept, to is not") << QString() << at("2027-01-02T14:00:05") << at("2027-01-02T14:02:00")
                                             << QList<int>{1, 2};
    QTest::newRow("one event in a range") << u"Women 1m"_s << at("2027-01-02T14:00:01") << all << QList<int>{1, 4};
    QTest::newRow("an event of no record") << u"Men 10m"_s << qint64(0) << all << QList<int>{};
}

void TestArchive::readerRecords()
{
    QFETCH(QString, event);
    QFETCH(qint64, fromMs);
    QFETCH(qint64, toMs);
    QFETCH(QList<int>, expected);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(ArchiveDay::write(folder.filePath(u"2027-01-02.sqlite"_s), SampleDay));
    const ArchiveReader reader(folder.path());
    const QList<ArchiveReader::Record> records = reader.records(u"2027-01-02"_s, event, fromMs, toMs);
    QCOMPARE(records.size(), expected.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        const ArchiveDay::Row &want = SampleDay.at(expected.at(i));
        const ArchiveReader::Record &got = records.at(i);
        QCOMPARE(got.receivedMs, want.receivedMs);
        QCOMPARE(got.host, want.host);
        QCOMPARE(got.mode, want.mode);
        QCOMPARE(got.event, want.event);
        QCOMPARE(got.round, want.round);
        QCOMPARE(got.bytes, want.bytes);
    }
    // A day without a file, and a name that would leave the folder, hold nothing.
    QVERIFY(reader.records(u"2027-01-03"_s).isEmpty());
    QVERIFY(reader.records(u"../2027-01-02"_s).isEmpty());
    // Today's file as the writer has only begun it holds nothing yet; it is not damaged.
    QVERIFY(writeFile(folder.filePath(u"2027-01-04.sqlite"_s), QByteArray()));
    QVERIFY(reader.records(u"2027-01-04"_s).isEmpty());
    QVERIFY(reader.events(u"2027-01-04"_s).isEmpty());
}

void TestArchive::readerEvents()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(ArchiveDay::write(folder.filePath(u"2027-01-02.sqlite"_s), SampleDay));
    const QList<ArchiveReader::Event> events = ArchiveReader(folder.path()).events(u"2027-01-02"_s);
    QCOMPARE(events.size(), 3);
    QCOMPARE(events[0].title, u"Women 1m"_s);
    QCOMPARE(events[0].host, u"HOST-A"_s);
    QCOMPARE(events[0].firstMs, at("2027-01-02T14:00:00"));
    QCOMPARE(events[0].lastMs, at("2027-01-02T14:03:00"));
    QCOMPARE(events[0].records, 3);
    QCOMPARE(events[1].title, u"Men 3m"_s);
    QCOMPARE(events[1].host, u"HOST-B"_s);
    QCOMPARE(events[1].records, 1);
    QCOMPARE(events[2].title, QString());
}

void TestArchive::readerReportsDamage_data()
{
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("not a database") << QByteArray() << QByteArray(8192, 'x');
    QTest::newRow("another version") << "PRAGMA user_version = 7"_ba << QByteArray();
    QTest::newRow("no table of records") << "DROP TABLE records"_ba << QByteArray();
}

void TestArchive::readerReportsDamage()
{
    QFETCH(QByteArray, sql);
    QFETCH(QByteArray, content);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(u"2027-01-02.sqlite"_s);
    if (!content.isEmpty()) {
        QVERIFY(writeFile(path, content));
    } else {
        QVERIFY(ArchiveDay::write(path, SampleDay));
        const QString name = u"archive-breaker"_s;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY2(query.exec(QString::fromLatin1(sql)), qPrintable(query.lastError().text()));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    QString raised;
    try {
        ArchiveReader(folder.path()).records(u"2027-01-02"_s);
    } catch (const AppError &error) {
        raised = error.message();
    }
    QVERIFY2(raised.contains(u"is damaged"_s), qPrintable(raised));
    QVERIFY2(raised.contains(QDir::toNativeSeparators(path)), qPrintable(raised));
}

void TestArchive::initTestCase()
{
    // Before any thread: the full-disk test mounts a file system of its own.
    FullDisk::privateMounts();
}

void TestArchive::init()
{
    m_view.reports.clear();
    m_reporter = CrashReporter();
    m_reporter.setView(&m_view);
    CrashReporter::setGlobal(&m_reporter);
}

void TestArchive::cleanup()
{
    CrashReporter::setGlobal(nullptr);
}

void TestArchive::importedRecordsAreArchived()
{
    const QByteArray dive = RecordBuilder().set(u"ERound"_s, u"3"_s).utf8();
    const QByteArray rankList = RecordBuilder()
                                    .set(u"SBMode"_s, u"2"_s)
                                    .set(u"EventTitle"_s, u"Men 3m Springboard"_s)
                                    .set(u"ERound"_s, u"5"_s)
                                    .entry(u"1"_s, u"301.50"_s, u"5"_s, u"Ada Brun"_s, u"2"_s, u"NOR"_s)
                                    .utf8();
    // A mode the display does not act on still came in; its bytes are not UTF-8.
    const QByteArray other = "\xA7" + RecordBuilder().set(u"SBMode"_s, u"3"_s).set(u"ERound"_s, QString()).utf8();
    const QByteArray refused = RecordBuilder().set(u"SBMode"_s, u"1"_s).set(u"Synch"_s, QString()).utf8();
    const QByteArray direct = RecordBuilder().set(u"SBMode"_s, u"6"_s).set(u"ERound"_s, u"1"_s).utf8();

    FakeTransferHost hostA(replyingWith(dive));
    const quint16 port = hostA.listen(QHostAddress(u"127.0.0.1"_s));
    QVERIFY(port);
    FakeTransferHost hostB(replyingWith(rankList));
    QCOMPARE(hostB.listen(QHostAddress(u"127.0.0.2"_s), port), port);
    FakeTransferHost hostC(replyingWith(other));
    QCOMPARE(hostC.listen(QHostAddress(u"127.0.0.3"_s), port), port);
    FakeTransferHost hostD(replyingWith(refused));
    QCOMPARE(hostD.listen(QHostAddress(u"127.0.0.4"_s), port), port);

    ArchivingProgram program({}, port);
    TDM &dm = program.dm();
    QVERIFY(dm.startedUp());
    QVERIFY(dm.archive());
    QSignalSpy written(dm.archive(), &ArchiveWriter::written);
    const auto fetch = [&](const char *host, const char *address) {
        dm.GetUpdateFile(u"UPDATE|17|%1|1|%2"_s.arg(QLatin1String(host), QLatin1String(address)));
        QTRY_VERIFY(!dm.TransferBusy());
    };
    fetch("HOSTA", "127.0.0.1");
    program.now = Start.addMSecs(2500);
    fetch("HOSTB", "127.0.0.2");
    program.now = Start.addSecs(4);
    fetch("HOSTC", "127.0.0.3");
    program.now = Start.addSecs(5);
    fetch("HOSTD", "127.0.0.4");
    QCOMPARE(m_view.reports.size(), 1); // the refused record, as always
    program.now = Start.addSecs(6);
    dm.DoUpdate(direct);

    // Written while the program runs, about a second later, and told.
    QTRY_COMPARE_WITH_TIMEOUT(program.records().size(), 4, 5000);
    const auto told = [&written] {
        qsizetype records = 0;
        for (const QList<QVariant> &signal : std::as_const(written))
            records += signal.at(0).value<qsizetype>();
        return records;
    };
    QTRY_COMPARE(told(), 4);
    QCOMPARE(written.last().at(1).toLongLong(), Start.addSecs(6).toMSecsSinceEpoch());
    program.stop();

    const QList<ArchiveReader::Record> records = program.records();
    QCOMPARE(records.size(), 4);
    const struct
    {
        QDateTime at;
        QString host;
        qint32 mode;
        QString event;
        std::optional<qint32> round;
        QByteArray bytes;
    } expected[] = {
        {Start, u"HOSTA"_s, 1, u"Women 1m Springboard"_s, 3, dive},
        {Start.addMSecs(2500), u"HOSTB"_s, 2, u"Men 3m Springboard"_s, 5, rankList},
        {Start.addSecs(4), u"HOSTC"_s, 3, u"Women 1m Springboard"_s, std::nullopt, other},
        {Start.addSecs(6), QString(), 6, u"Women 1m Springboard"_s, 1, direct},
    };
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(records[i].receivedMs, expected[i].at.toMSecsSinceEpoch());
        QCOMPARE(records[i].host, expected[i].host);
        QCOMPARE(records[i].mode, expected[i].mode);
        QCOMPARE(records[i].event, expected[i].event);
        QCOMPARE(records[i].round, expected[i].round);
        QCOMPARE(records[i].bytes, expected[i].bytes);
    }
    QCOMPARE(ArchiveReader::days(program.archiveDir()), QStringList{u"2027-01-02"_s});
}

void TestArchive::restoreAtStartIsNotArchived()
{
    ArchivingProgram program;
    QVERIFY(program.dm().startedUp());
    const QByteArray left = RecordBuilder().set(u"DiverA"_s, u"Left Behind"_s).utf8();
    QFile file(program.dm().UpdateFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(left), left.size());
    file.close();
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(Start.addSecs(-10), QFileDevice::FileModificationTime));
    file.close();

    program.dm().RestoreLastUpdate();
    QCOMPARE(program.dm().store().scoreBValue(ScoreBField::DiverA).toString(), u"Left Behind"_s);
    const QByteArray live = RecordBuilder().set(u"DiverA"_s, u"Live Diver"_s).utf8();
    program.dm().DoUpdate(live);
    program.stop();

    const QList<ArchiveReader::Record> records = program.records();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].bytes, live);
}

void TestArchive::daysZeroWritesNothing()
{
    ArchivingProgram program("[Archive]\nDays=0\n"_ba);
    QVERIFY(program.dm().startedUp());
    QVERIFY(!program.dm().archive());
    program.dm().DoUpdate(RecordBuilder().utf8());
    program.stop();
    QVERIFY(!QFileInfo::exists(program.archiveDir()));
    QCOMPARE(QDir(program.dataDir()).entryList({u"*rchive*"_s}, QDir::AllEntries), QStringList());
}

void TestArchive::settingsRead_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("days");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<bool>("enabled");
    const qint64 mib = 1024 * 1024;
    QTest::newRow("no section: 30 days, 2 GiB") << QByteArray() << 30 << 2048 * mib << true;
    QTest::newRow("both given") << "[Archive]\nDays=7\nMaxMB=100\n"_ba << 7 << 100 * mib << true;
    QTest::newRow("off") << "[archive]\ndays=0\n"_ba << 0 << 2048 * mib << false;
    QTest::newRow("a negative day count is off") << "[Archive]\nDays=-3\n"_ba << 0 << 2048 * mib << false;
    QTest::newRow("no size is 1 MiB") << "[Archive]\nMaxMB=0\n"_ba << 30 << mib << true;
    QTest::newRow("not a number keeps the default") << "[Archive]\nDays=many\n"_ba << 30 << 2048 * mib << true;
}

void TestArchive::settingsRead()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, days);
    QFETCH(qint64, maxBytes);
    QFETCH(bool, enabled);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(u"Quorvane.ini"_s);
    if (!ini.isEmpty())
        QVERIFY(writeFile(path, ini));
    const ArchiveSettings settings = ArchiveSettings::read(SettingsFile(path));
    QCOMPARE(settings.days, days);
    QCOMPARE(settings.maxBytes(), maxBytes);
    QCOMPARE(settings.enabled(), enabled);
}

void TestArchive::rotation_data()
{
    QTest::addColumn<QStringList>("existing"); // "name:KiB"
    QTest::addColumn<int>("days");
    QTest::addColumn<qint64>("maxKiB");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("nextDay"); // a record of it comes during the run; null for none
    QTest::addColumn<QStringList>("kept");

    const QDate today(2027, 1, 2);
    const QStringList three{u"2026-12-30.sqlite:100"_s, u"2026-12-31.sqlite:100"_s, u"2027-01-01.sqlite:100"_s};
    QTest::newRow("days, today among them")
        << three << 3 << qint64(1 << 20) << today << QDate()
        << QStringList{u"2026-12-31.sqlite"_s, u"2027-01-01.sqlite"_s, u"2027-01-02.sqlite"_s};
    QTest::newRow("within both bounds nothing goes")
        << three << 4 << qint64(1 << 20) << today << QDate()
        << QStringList{u"2026-12-30.sqlite"_s, u"2026-12-31.sqlite"_s, u"2027-01-01.sqlite"_s, u"2027-01-02.sqlite"_s};
    QTest::newRow("size, oldest first")
        << three << 30 << qint64(250) << today << QDate()
        << QStringList{u"2026-12-31.sqlite"_s, u"2027-01-01.sqlite"_s, u"2027-01-02.sqlite"_s};
    QTest::newRow("size counts the logs and what was moved aside")
        << QStringList{u"2026-12-30.sqlite:50"_s, u"2026-12-30.sqlite-wal:60"_s, u"2026-12-31.sqlite:50"_s,
                       u"2026-12-31.sqlite.damaged-20261231-120000:100"_s, u"2027-01-01.sqlite:10"_s}
        << 30 << qint64(200) << today << QDate()
        << QStringList{u"2026-12-31.sqlite"_s, u"2026-12-31.sqlite.damaged-20261231-120000"_s, u"2027-01-01.sqlite"_s,
                       u"2027-01-02.sqlite"_s};
    QTest::newRow("other files stay")
        << QStringList{u"notes.txt:500"_s, u"2027-01-01.sqlite:10"_s} << 1 << qint64(100) << today << QDate()
        << QStringList{u"2027-01-02.sqlite"_s, u"notes.txt"_s};
    QTest::newRow("a new day during the run")
        << QStringList{u"2026-12-30.sqlite:10"_s, u"2026-12-31.sqlite:10"_s} << 2 << qint64(1 << 20)
        << QDate(2027, 1, 1) << today << QStringList{u"2027-01-01.sqlite"_s, u"2027-01-02.sqlite"_s};
}

void TestArchive::rotation()
{
    QFETCH(QStringList, existing);
    QFETCH(int, days);
    QFETCH(qint64, maxKiB);
    QFETCH(QDate, today);
    QFETCH(QDate, nextDay);
    QFETCH(QStringList, kept);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const QString &entry : existing) {
        const QStringList parts = entry.split(u':');
        QVERIFY(writeFile(folder.filePath(parts[0]), QByteArray(parts[1].toInt() * 1024, 'a')));
    }
    ArchiveCommitter::Limits limits;
    limits.days = days;
    limits.maxBytes = maxKiB * 1024;
    QList<ArchiveCommitter::Problem> problems;
    {
        ArchiveCommitter committer(folder.path(), limits,
                                   [&](const ArchiveCommitter::Problem &p) { problems.append(p); });
        committer.begin(today);
        committer.commit({recordAt(QDateTime(today, QTime(12, 0)).toMSecsSinceEpoch())});
        if (nextDay.isValid())
            committer.commit({recordAt(QDateTime(nextDay, QTime(0, 0, 1)).toMSecsSinceEpoch())});
        QCOMPARE(committer.retained(), 0);
    }
    QVERIFY(problems.isEmpty());
    const QStringList files = filesIn(folder.path());
    QCOMPARE(files, kept);
}

void TestArchive::damagedFileMovedAside_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("not a database") << u"garbage"_s;
    QTest::newRow("another version") << u"version"_s;
    QTest::newRow("a failed check") << u"page"_s;
}

void TestArchive::damagedFileMovedAside()
{
    QFETCH(QString, damage);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString archiveDir = DataFolder::in(folder.path()) + u"Archive/"_s;
    QVERIFY(QDir().mkpath(archiveDir));
    const QString path = archiveDir + u"2027-01-02.sqlite"_s;
    if (damage == u"garbage"_s) {
        QVERIFY(writeFile(path, QByteArray(10000, 'g')));
    } else {
        QList<ArchiveDay::Row> rows;
        for (int i = 0; i < 200; ++i)
            rows.append({Start.toMSecsSinceEpoch() - 100000 + i, u"H"_s, 1, u"E"_s, 1, QByteArray(600, char('a' + i % 26))});
        QVERIFY(ArchiveDay::write(path, rows));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (damage == u"version"_s) {
            QVERIFY(file.seek(60)); // the header's user version, big-endian
            QVERIFY(file.write(QByteArray("\0\0\0\2", 4)) == 4);
        } else {
            QVERIFY(file.size() > 10 * 4096);
            QVERIFY(file.seek(5 * 4096));
            QVERIFY(file.write(QByteArray(4096, '\xFF')) == 4096);
        }
    }
    const QByteArray before = bytesOf(path);

    TestSeams::QuietDialogs dialogs;
    TDM::Seams seams = TestSeams::forFolder(folder.path(), dialogs);
    seams.clock = [] { return Start; };
    LogCapture log;
    auto dm = std::make_unique<TDM>(std::move(seams));
    QVERIFY(dm->startedUp());
    QTRY_COMPARE(m_view.reports.size(), 1);
    const CrashReport &report = m_view.reports.first();
    QCOMPARE(report.where, u"Archive"_s);
    QVERIFY2(report.advice.contains(u"was damaged"_s), qPrintable(report.advice));
    QVERIFY2(report.advice.contains(QDir::toNativeSeparators(path)), qPrintable(report.advice));

    // The damaged file is kept whole beside the new one.
    const QStringList aside = QDir(archiveDir).entryList({u"2027-01-02.sqlite.damaged-*"_s}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QVERIFY2(report.advice.contains(aside.first()), qPrintable(report.advice));
    QCOMPARE(bytesOf(archiveDir + aside.first()), before);
    QVERIFY2(log.text().contains(u"damaged archive file"_s), qPrintable(log.text()));

    // The show goes on, into a fresh file.
    const QByteArray record = RecordBuilder().utf8();
    dm->DoUpdate(record);
    dm.reset();
    const QList<ArchiveReader::Record> records = ArchiveReader(archiveDir).records(u"2027-01-02"_s);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].bytes, record);
    QCOMPARE(ArchiveReader::days(archiveDir), QStringList{u"2027-01-02"_s});
}

void TestArchive::fullDiskDropsTheBatchAfterRetries()
{
    FullDisk disk(512);
    if (!disk.isReady())
        QSKIP(qPrintable(disk.reason()));
    const QString folder = disk.path() + u"/Archive"_s;
    ArchiveCommitter::Limits limits;
    limits.attempts = 3;
    QList<ArchiveCommitter::Problem> problems;
    ArchiveCommitter committer(folder, limits, [&](const ArchiveCommitter::Problem &p) { problems.append(p); });
    const QDate today = Start.date();
    committer.begin(today);
    committer.commit({recordAt(Start.toMSecsSinceEpoch(), "kept\r\n"_ba)});
    QVERIFY(disk.fill());

    // Each try is one batch later; the records wait until the last.
    const QByteArray big(64 * 1024, 'b');
    committer.commit({recordAt(Start.toMSecsSinceEpoch() + 1, big), recordAt(Start.toMSecsSinceEpoch() + 2, big)});
    QCOMPARE(committer.retained(), 2);
    committer.commit({recordAt(Start.toMSecsSinceEpoch() + 3, big)});
    QCOMPARE(committer.retained(), 3);
    QVERIFY(problems.isEmpty());
    committer.commit({recordAt(Start.toMSecsSinceEpoch() + 4, big)});
    QCOMPARE(committer.retained(), 0);
    QCOMPARE(problems.size(), 1);
    QCOMPARE(problems[0].kind, ArchiveCommitter::Problem::Kind::Lost);
    QCOMPARE(problems[0].records, 4);
    QVERIFY2(problems[0].detail.contains(u"full"_s), qPrintable(problems[0].detail));

    // Told once while the disk stays full.
    for (int i = 0; i < 3; ++i)
        committer.commit({recordAt(Start.toMSecsSinceEpoch() + 10 + i, big)});
    QCOMPARE(problems.size(), 1);

    // The operator reads it in the active language, with the folder and the count.
    {
        LanguageDispatcher languages;
        QObject owner;
        TranslationComponent texts(languages, u"TDM"_s, &owner);
        texts.link();
        languages.activate(4);
        ArchiveWriter::Options options;
        options.folder = disk.path() + u"/Other"_s;
        options.today = today;
        options.commitIntervalMs = 20;
        ArchiveWriter writer(options, [&texts](const QString &item) { return texts.text(item); });
        for (int i = 0; i < 5; ++i)
            writer.add(recordAt(Start.toMSecsSinceEpoch() + 30 + i, big));
        QTRY_COMPARE(m_view.reports.size(), 1);
        const QString advice = m_view.reports.first().advice;
        QVERIFY2(advice.startsWith(u"Quorvane konnte 5 Datensätze nicht"_s), qPrintable(advice));
        QVERIFY2(advice.contains(QDir::toNativeSeparators(options.folder)), qPrintable(advice));
    }

    disk.release();
    committer.commit({recordAt(Start.toMSecsSinceEpoch() + 20, "after\r\n"_ba)});
    QCOMPARE(committer.retained(), 0);
    const QList<ArchiveReader::Record> records = ArchiveReader(folder).records(ArchiveFile::dayText(today));
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[0].bytes, "kept\r\n"_ba);
    QCOMPARE(records[1].bytes, "after\r\n"_ba);
}

void TestArchive::pendingBatchIsBounded()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ArchiveWriter::Options options;
    options.folder = folder.filePath(u"Archive"_s);
    options.today = Start.date();
    // Nothing is committed before the end: the disk "cannot keep up".
    options.commitIntervalMs = 600000;
    const QByteArray bytes(1000, 'r');
    options.maxPendingBytes = 10 * ArchiveCommitter::weightOf(recordAt(0, bytes));
    LogCapture log;
    {
        ArchiveWriter writer(options, [](const QString &item) { return item; });
        for (int i = 0; i < 50; ++i)
            writer.add(recordAt(Start.toMSecsSinceEpoch() + i, bytes));
    }
    const QList<ArchiveReader::Record> records = ArchiveReader(options.folder).records(u"2027-01-02"_s);
    QCOMPARE(records.size(), 10);
    QCOMPARE(records.first().receivedMs, Start.toMSecsSinceEpoch() + 40);
    QCOMPARE(records.last().receivedMs, Start.toMSecsSinceEpoch() + 49);
    QVERIFY2(log.text().contains(u"40 of the oldest records not archived"_s), qPrintable(log.text()));
}

void TestArchive::killedRunLosesAtMostTheLastSecond()
{
    // The program and the simulator meet in a namespace of their own, on its
    // loopback, away from the other suites' default ports.
    QUORVANE_REQUIRE_TEST_NETWORK();
    TestNetwork network(u"arch"_s);
    const QString ns = network.addHost(u"k"_s);
    QVERIFY(network.ok());

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QuorvaneProcess quorvane(home.path());
    // The debug lines say what was imported, and when.
    QVERIFY(quorvane.writeSettings("[Log]\r\nDebug=1\r\n"));
    TestNetwork::prepare(quorvane.process(), ns, QuorvaneProcess::binary(), {});
    quorvane.logTo(home.filePath(u"stderr.txt"_s));
    quorvane.startPrepared();
    const QString store = quorvane.dataDir() + u"TWUData/TWUDatabase.sqlite"_s;
    QVERIFY(QuorvaneProcess::waitUntil([&] { return QFile::exists(store); }));

    // A flood: a record every 20 ms, each one fetched and imported.
    QProcess host;
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    TestNetwork::prepare(host, ns, TestData::binDir() + u"/hostsim"_s,
                         {u"--name"_s, u"FLOOD"_s, u"--replay"_s, SampleReplay::path(), u"--interval"_s, u"20"_s,
                          u"--loop"_s});
    host.start();
    QVERIFY(host.waitForStarted(5000));
    const QString logPath = quorvane.dataDir() + u"quorvane.log"_s;
    const auto imports = [&logPath] {
        QList<qint64> times;
        static const QRegularExpression line(u"^(\\S+) \\S+ quorvane.import: imported mode "_s,
                                             QRegularExpression::MultilineOption);
        auto found = line.globalMatch(QString::fromUtf8(bytesOf(logPath)));
        while (found.hasNext())
            times.append(QDateTime::fromString(found.next().captured(1), Qt::ISODateWithMs).toMSecsSinceEpoch());
        return times;
    };
    QVERIFY(QuorvaneProcess::waitUntil([&] { return imports().size() >= 30; }, 20000));
    QTest::qWait(1300);
    const qint64 killedMs = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(quorvane.terminate(SIGKILL));
    host.kill();
    host.waitForFinished(5000);

    const QList<qint64> imported = imports();
    const qint64 before = std::count_if(imported.begin(), imported.end(), [killedMs](qint64 ms) {
        return ms < killedMs - 1200;
    });
    const QString archiveDir = quorvane.dataDir() + u"Archive/"_s;
    const QStringList days = ArchiveReader::days(archiveDir);
    QVERIFY(!days.isEmpty());
    QList<ArchiveReader::Record> archived;
    for (const QString &day : days)
        archived = ArchiveReader(archiveDir).records(day) + archived;
    QVERIFY(before >= 30);
    QVERIFY2(archived.size() >= before,
             qPrintable(u"%1 records archived, %2 imported more than 1.2 s before the kill, %3 in all"_s
                            .arg(archived.size())
                            .arg(before)
                            .arg(imported.size())));
    QVERIFY(archived.size() <= imported.size());
    QCOMPARE(archived.first().host, u"FLOOD"_s);
    QVERIFY(archived.first().bytes.contains("|^"));
}

QTEST_GUILESS_MAIN(TestArchive)
#include "tst_archive.moc"
