#include "archive/ArchiveFile.h"
#include "archive/ArchiveReader.h"
#include "core/AppError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// A day file with rows put in by another connection, as the writer leaves them.
struct ArchivedRow
{
    qint64 receivedMs;
    QString host;
    qint32 mode;
    QString event;
    std::optional<qint32> round;
    QByteArray bytes;
};

bool writeDay(const QString &path, const QList<ArchivedRow> &rows)
{
    {
        ArchiveFile created(path, ArchiveFile::Mode::Write);
    }
    const QString name = u"archive-fixture"_s;
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery insert(db);
        ok = ok && insert.prepare(u"INSERT INTO records(received_ms, host, mode, event, round, bytes) "
                                  "VALUES (?, ?, ?, ?, ?, ?)"_s);
        for (const ArchivedRow &row : rows) {
            insert.addBindValue(row.receivedMs);
            insert.addBindValue(row.host);
            insert.addBindValue(row.mode);
            insert.addBindValue(row.event);
            insert.addBindValue(row.round ? QVariant(*row.round) : QVariant(QMetaType(QMetaType::Int)));
            insert.addBindValue(row.bytes);
            ok = ok && insert.exec();
            if (!ok)
                qWarning() << insert.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

qint64 at(const char *localTime)
{
    return QDateTime::fromString(QString::fromLatin1(localTime), Qt::ISODate).toMSecsSinceEpoch();
}

const QList<ArchivedRow> SampleDay = {
    {at("2027-01-02T14:00:00"), u"HOST-A"_s, 6, u"Women 1m"_s, 1, "UPDATE start list\r\n"_ba},
    {at("2027-01-02T14:00:05"), u"HOST-A"_s, 1, u"Women 1m"_s, 1, QByteArray("dive\0one\r\n", 10)},
    {at("2027-01-02T14:01:00"), u"HOST-B"_s, 1, u"Men 3m"_s, 2, "men dive\r\n"_ba},
    {at("2027-01-02T14:02:00"), u""_s, 3, u""_s, std::nullopt, "mode three\r\n"_ba},
    {at("2027-01-02T14:03:00"), u"HOST-A"_s, 2, u"Women 1m"_s, 3, "\xEF\xBB\xBFrank\r\n"_ba},
};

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
    QVERIFY(writeDay(folder.filePath(u"2027-01-02.sqlite"_s), SampleDay));
    const ArchiveReader reader(folder.path());
    const QList<ArchiveReader::Record> records = reader.records(u"2027-01-02"_s, event, fromMs, toMs);
    QCOMPARE(records.size(), expected.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        const ArchivedRow &want = SampleDay.at(expected.at(i));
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
}

void TestArchive::readerEvents()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(writeDay(folder.filePath(u"2027-01-02.sqlite"_s), SampleDay));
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
        QVERIFY(writeDay(path, SampleDay));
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

QTEST_GUILESS_MAIN(TestArchive)
#include "tst_archive.moc"
