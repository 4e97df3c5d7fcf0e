#include "support/QuorvaneProcess.h"

#include "core/SettingsFile.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Opens a database file read-only for one look, under a connection name of its own.
class Peek
{
public:
    explicit Peek(const QString &file) : m_name(QStringLiteral("peek%1").arg(++s_count))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        m_open = QFile::exists(file) && db.open();
    }
    ~Peek() { QSqlDatabase::removeDatabase(m_name); }

    QStringList tables() const
    {
        QStringList names;
        if (!m_open)
            return names;
        QSqlQuery query(QSqlDatabase::database(m_name));
        if (query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")))
            while (query.next())
                names.append(query.value(0).toString());
        return names;
    }

    QVariantList row(const QString &sql) const
    {
        QVariantList values;
        if (!m_open)
            return values;
        QSqlQuery query(QSqlDatabase::database(m_name));
        if (query.exec(sql) && query.next())
            for (int i = 0; i < query.record().count(); ++i)
                values.append(query.value(i));
        return values;
    }

private:
    static inline int s_count = 0;
    QString m_name;
    bool m_open = false;
};
} // namespace

class tst_E2EStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QUORVANE_REQUIRE_PRIVATE_NETWORK(); }
    void startAndStopWithSigterm_data();
    void startAndStopWithSigterm();
    void secondRunDescribesDatabase();
};

void tst_E2EStartup::startAndStopWithSigterm_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void tst_E2EStartup::startAndStopWithSigterm()
{
    QFETCH(int, signal);
    QTemporaryDir home;
    QuorvaneProcess quorvane(home.path());
    const QString db = quorvane.dataDir() + QStringLiteral("TWUData/TWUDatabase.sqlite");
    quorvane.start();
    QVERIFY2(QuorvaneProcess::waitUntil([&] { return Peek(db).tables().contains(QLatin1String("ScoreB")); }),
             "the store never came up");
    QCOMPARE(Peek(db).tables(), (QStringList{QStringLiteral("ScoreB"), QStringLiteral("TempResult")}));
    QVERIFY(quorvane.process().state() == QProcess::Running);

    QVERIFY(quorvane.terminate(signal));
    QCOMPARE(quorvane.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(quorvane.process().exitCode(), 0);

    SettingsFile ini(quorvane.dataDir() + QStringLiteral("Quorvane.ini"));
    for (const char *key : {"TWStart", "TWRank", "TWJudges", "Language", "Languages"})
        QVERIFY2(ini.valueExists(QStringLiteral("General"), QLatin1String(key)), key);
    for (const char *key : {"ClBack", "ClTextA", "ClPenalty"})
        QVERIFY2(ini.valueExists(QStringLiteral("Colours"), QLatin1String(key)), key);
    QCOMPARE(ini.readInteger(QStringLiteral("Colours"), QStringLiteral("ClBack"), 0), 12639424);
    QCOMPARE(ini.readString(QStringLiteral("General"), QStringLiteral("Languages"), {}),
             QStringLiteral("1110111100111100001"));

    const QVariantList entry = Peek(quorvane.dataDir() + QStringLiteral("Configuration.sqlite"))
                                   .row(QStringLiteral("SELECT Name, Path FROM Databases"));
    QCOMPARE(entry.size(), 2);
    QCOMPARE(entry[0].toString(), QStringLiteral("TWUDatabase"));
    QVERIFY(entry[1].toString().startsWith(quorvane.dataDir()));
    QVERIFY(Peek(db).tables().isEmpty());

    QFile report(quorvane.dataDir() + QStringLiteral("bugreport_quorvane.txt"));
    QVERIFY(!report.exists() || report.size() == 0);
}

void tst_E2EStartup::secondRunDescribesDatabase()
{
    QTemporaryDir home;
    const QString catalog = home.path() + QStringLiteral("/data/Orvik/TWUtils/Configuration.sqlite");
    for (int run = 0; run < 2; ++run) {
        QuorvaneProcess quorvane(home.path());
        const QString db = quorvane.dataDir() + QStringLiteral("TWUData/TWUDatabase.sqlite");
        quorvane.start();
        QVERIFY(QuorvaneProcess::waitUntil([&] { return Peek(db).tables().contains(QLatin1String("ScoreB")); }));
        QVERIFY(quorvane.terminate());
        QCOMPARE(quorvane.process().exitCode(), 0);
        const QVariantList description = Peek(catalog).row(QStringLiteral("SELECT Description FROM Databases"));
        QCOMPARE(description.size(), 1);
        if (run == 0)
            QVERIFY(description[0].isNull());
        else
            QCOMPARE(description[0].toString(), QStringLiteral("Tarnwell Utilities database"));
    }
}

QTEST_GUILESS_MAIN(tst_E2EStartup)
#include "tst_e2e_startup.moc"
