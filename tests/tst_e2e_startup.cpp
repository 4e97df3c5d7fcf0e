#include "support/DatabaseReader.h"
#include "support/QuorvaneProcess.h"

#include "core/SettingsFile.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace {
// One look at a database file, as another program would take it.
QStringList tablesOf(const QString &file)
{
    return QFile::exists(file) ? DatabaseReader(file).tables() : QStringList();
}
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
    QVERIFY2(QuorvaneProcess::waitUntil([&] { return tablesOf(db).contains(QLatin1String("ScoreB")); }),
             "the store never came up");
    QCOMPARE(tablesOf(db), (QStringList{QStringLiteral("ScoreB"), QStringLiteral("TempResult")}));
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

    const QList<QVariantList> rows = DatabaseReader(quorvane.dataDir() + QStringLiteral("Configuration.sqlite"))
                                         .rows(QStringLiteral("SELECT Name, Path FROM Databases"));
    QCOMPARE(rows.size(), 1);
    const QVariantList entry = rows.first();
    QCOMPARE(entry[0].toString(), QStringLiteral("TWUDatabase"));
    QVERIFY(entry[1].toString().startsWith(quorvane.dataDir()));
    QVERIFY(tablesOf(db).isEmpty());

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
        QVERIFY(QuorvaneProcess::waitUntil([&] { return tablesOf(db).contains(QLatin1String("ScoreB")); }));
        QVERIFY(quorvane.terminate());
        QCOMPARE(quorvane.process().exitCode(), 0);
        const QList<QVariantList> rows = DatabaseReader(catalog).rows(QStringLiteral("SELECT Description FROM Databases"));
        QCOMPARE(rows.size(), 1);
        if (run == 0)
            QVERIFY(rows[0][0].isNull());
        else
            QCOMPARE(rows[0][0].toString(), QStringLiteral("Tarnwell Utilities database"));
    }
}

QTEST_GUILESS_MAIN(tst_E2EStartup)
#include "tst_e2e_startup.moc"
