#include "support/DatabaseReader.h"
#include "support/HostSimProcess.h"
#include "support/QuorvaneProcess.h"
#include "support/SampleReplay.h"
#include "support/TestNetwork.h"
#include "support/XvfbDisplay.h"

#include "core/DataFolderLock.h"
#include "core/ScoreTables.h"
#include "core/SettingsFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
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

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QList<QVariantList> scoreBOf(const QString &db)
{
    return QFile::exists(db) ? DatabaseReader(db).rows(QStringLiteral("SELECT * FROM ScoreB")) : QList<QVariantList>();
}

// What is in the data folder, by name and size, leaving out the store's
// journal files, which belong to the running program's open connection.
QStringList folderContent(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (info.fileName().endsWith(QLatin1String("-wal")) || info.fileName().endsWith(QLatin1String("-shm")))
            continue;
        // The running program's own log may grow while it is raised.
        if (info.fileName().startsWith(QLatin1String("quorvane.log")))
            continue;
        out << QDir(dir).relativeFilePath(info.filePath()) + QLatin1Char(' ') + QString::number(info.isDir() ? 0 : info.size());
    }
    out.sort();
    return out;
}

bool reportFileEmpty(const QString &dataDir)
{
    QFile report(dataDir + QStringLiteral("bugreport_quorvane.txt"));
    return !report.exists() || report.size() == 0;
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
    void restartShowsARecentUpdateFile_data();
    void restartShowsARecentUpdateFile();
    void secondStartLeavesTheRunningProgramAlone();
    void secondStartBringsTheMainWindowForward();
    void secondStartWithoutAnAnswerSaysSoAndEnds();
    void killedRunDoesNotBlockTheNextStart();
    void signalEndsTheFailedStartMessage_data();
    void signalEndsTheFailedStartMessage();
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

void tst_E2EStartup::restartShowsARecentUpdateFile_data()
{
    QTest::addColumn<qint64>("ageSeconds");
    QTest::addColumn<bool>("shown");
    QTest::newRow("written a minute before the restart") << qint64(60) << true;
    QTest::newRow("older than half an hour") << qint64(31 * 60) << false;
}

void tst_E2EStartup::restartShowsARecentUpdateFile()
{
    QFETCH(qint64, ageSeconds);
    QFETCH(bool, shown);
    // The last run's update file: the sample competition's first dive.
    QString record;
    for (const QString &candidate : SampleReplay::records()) {
        if (candidate.split(QLatin1Char('|')).value(30) == QLatin1String("1")) {
            record = candidate;
            break;
        }
    }
    QVERIFY(!record.isEmpty());
    const QStringList items = record.left(record.indexOf(QLatin1String("|^"))).split(QLatin1Char('|'));
    const int entries = int((items.size() - 73) / 6);
    QVERIFY(entries > 0);

    QTemporaryDir home;
    QuorvaneProcess quorvane(home.path());
    const QString updateFile = quorvane.dataDir() + QStringLiteral("Xfer/Update.txt");
    const QByteArray content = record.toUtf8() + "\r\n";
    const QDateTime written = QDateTime::currentDateTime().addSecs(-ageSeconds);
    {
        QVERIFY(QDir().mkpath(quorvane.dataDir() + QStringLiteral("Xfer")));
        QFile file(updateFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
        QVERIFY(file.flush()); // else the close would stamp the file afresh
        QVERIFY(file.setFileTime(written, QFileDevice::FileModificationTime));
    }
    const QDateTime modified = QFileInfo(updateFile).lastModified();
    const QString db = quorvane.dataDir() + QStringLiteral("TWUData/TWUDatabase.sqlite");
    const QString log = quorvane.dataDir() + QStringLiteral("quorvane.log");
    quorvane.start();
    QVERIFY2(QuorvaneProcess::waitUntil([&] { return tablesOf(db).contains(QLatin1String("ScoreB")); }),
             "the store never came up");
    if (shown) {
        // On air from the start, with no host on the network at all.
        QVERIFY2(QuorvaneProcess::waitUntil([&] { return scoreBOf(db).size() == 1; }), "nothing was restored");
        DatabaseReader reader(db);
        QCOMPARE(reader.value(QStringLiteral("SELECT DiverA FROM ScoreB")).toString(),
                 items.value(4 + ScoreTables::scoreBIndex(QStringLiteral("DiverA"))));
        QCOMPARE(reader.value(QStringLiteral("SELECT count(*) FROM TempResult")).toInt(), entries);
    } else {
        QVERIFY2(QuorvaneProcess::waitUntil([&] { return readText(log).contains(QLatin1String("not restored at start")); }),
                 qPrintable(readText(log)));
        QVERIFY2(readText(log).contains(QStringLiteral("%1 s old, more than 1800 s").arg(ageSeconds)),
                 qPrintable(readText(log)));
        QVERIFY(scoreBOf(db).isEmpty());
        QCOMPARE(DatabaseReader(db).value(QStringLiteral("SELECT count(*) FROM TempResult")).toInt(), 0);
    }
    // The file is left as it was either way.
    QCOMPARE(readText(updateFile).toUtf8(), content);
    QCOMPARE(QFileInfo(updateFile).lastModified(), modified);
    QVERIFY(quorvane.terminate());
    QCOMPARE(quorvane.process().exitCode(), 0);
    QVERIFY2(reportFileEmpty(quorvane.dataDir()), qPrintable(readText(quorvane.dataDir() + QStringLiteral("bugreport_quorvane.txt"))));
}

void tst_E2EStartup::secondStartLeavesTheRunningProgramAlone()
{
    QUORVANE_REQUIRE_TEST_NETWORK();
    TestNetwork network(QStringLiteral("second"));
    const QString ns = network.addHost(QStringLiteral("q"));
    QVERIFY(network.ok());
    QTemporaryDir home;
    QuorvaneProcess running(home.path());
    TestNetwork::prepare(running.process(), ns, QuorvaneProcess::binary(), {});
    running.startPrepared();
    const QString db = running.dataDir() + QStringLiteral("TWUData/TWUDatabase.sqlite");
    QVERIFY(QuorvaneProcess::waitUntil([&] { return tablesOf(db).contains(QLatin1String("ScoreB")); }));

    HostSimProcess host;
    TestNetwork::prepare(host.process(), ns, HostSimProcess::binary(),
                         {QStringLiteral("--name"), QStringLiteral("SECOND"), QStringLiteral("--replay"),
                          SampleReplay::path()});
    QVERIFY(host.startPrepared());
    host.command(QStringLiteral("notify"));
    QVERIFY(!host.waitFor(QStringLiteral("served")).isEmpty());
    QVERIFY(QuorvaneProcess::waitUntil([&] { return scoreBOf(db).size() == 1; }));
    const QList<QVariantList> imported = scoreBOf(db);
    const QStringList before = folderContent(running.dataDir());

    // The operator starts it again on the same data folder.
    QuorvaneProcess second(home.path());
    TestNetwork::prepare(second.process(), ns, QuorvaneProcess::binary(), {});
    second.startPrepared();
    QVERIFY2(second.endsWith(0), "the second start did not end by itself with exit code 0");

    QVERIFY(running.process().state() == QProcess::Running);
    QCOMPARE(tablesOf(db), (QStringList{QStringLiteral("ScoreB"), QStringLiteral("TempResult")}));
    QCOMPARE(scoreBOf(db), imported);
    QCOMPARE(folderContent(running.dataDir()), before);

    // And the running one goes on importing.
    host.command(QStringLiteral("next"));
    QVERIFY(!host.waitFor(QStringLiteral("served")).isEmpty());
    QVERIFY2(QuorvaneProcess::waitUntil([&] {
                 const QList<QVariantList> now = scoreBOf(db);
                 return now.size() == 1 && now != imported;
             }),
             "the running program stopped importing");
    QVERIFY(running.terminate());
    QCOMPARE(running.process().exitCode(), 0);
    QVERIFY2(reportFileEmpty(running.dataDir()), qPrintable(readText(running.dataDir() + QStringLiteral("bugreport_quorvane.txt"))));
}

void tst_E2EStartup::secondStartBringsTheMainWindowForward()
{
    QUORVANE_REQUIRE_TEST_NETWORK();
    if (!XvfbDisplay::available())
        QSKIP("Xvfb and xdotool are needed (scripts/packages.txt)");
    TestNetwork network(QStringLiteral("front"));
    const QString ns = network.addHost(QStringLiteral("q"));
    QVERIFY(network.ok());
    XvfbDisplay display(ns);
    QVERIFY2(!display.display().isEmpty(), "Xvfb did not come up");
    QTemporaryDir home;
    const auto onDisplay = [&](QuorvaneProcess &quorvane) {
        QProcessEnvironment env = quorvane.process().processEnvironment();
        display.addTo(env);
        quorvane.process().setProcessEnvironment(env);
        TestNetwork::prepare(quorvane.process(), ns, QuorvaneProcess::binary(), {});
    };
    QuorvaneProcess running(home.path());
    onDisplay(running);
    running.startPrepared();
    QStringList mainWindow, judges;
    QVERIFY2(QuorvaneProcess::waitUntil([&] { return !(mainWindow = display.windowsNamed(QStringLiteral("^Quorvane v ?[0-9]"))).isEmpty(); }),
             "the main window never showed");
    QVERIFY(!(judges = display.windowsNamed(QStringLiteral("^Judges$"))).isEmpty());
    // The operator works in another window; the main window is behind.
    QVERIFY(display.raise(judges.first()));
    QVERIFY(display.focus(judges.first()));
    QCOMPARE(display.focusedWindow(), judges.first());
    const auto above = [&](const QString &upper, const QString &lower) {
        const QStringList order = display.stackingOrder();
        return order.contains(upper) && order.contains(lower) && order.indexOf(upper) < order.indexOf(lower);
    };
    QVERIFY2(above(judges.first(), mainWindow.first()), qPrintable(display.stackingOrder().join(u' ')));

    const QStringList named = display.windowsNamed(QStringLiteral("^Quorvane$"));
    QuorvaneProcess second(home.path());
    onDisplay(second);
    second.startPrepared();
    QVERIFY2(second.endsWith(0), "the second start did not end by itself with exit code 0");
    QVERIFY2(QuorvaneProcess::waitUntil([&] { return above(mainWindow.first(), judges.first()); }, 5000),
             qPrintable(display.stackingOrder().join(u' ')));
    // No second main window, no box. (The keyboard stays where it was: without
    // a window manager the X server refuses a focus change from a client that
    // saw no newer event; a desktop's window manager decides for itself.)
    QCOMPARE(display.windowsNamed(QStringLiteral("^Quorvane v ?[0-9]")), mainWindow);
    QCOMPARE(display.windowsNamed(QStringLiteral("^Quorvane$")), named);
    QVERIFY(running.terminate());
    QCOMPARE(running.process().exitCode(), 0);
}

void tst_E2EStartup::secondStartWithoutAnAnswerSaysSoAndEnds()
{
    // This test holds the folder's lock, as a program that does not answer would.
    QTemporaryDir home;
    QuorvaneProcess second(home.path());
    DataFolderLock holder(second.dataDir());
    QCOMPARE(holder.take(), DataFolderLock::Result::Taken);
    const QStringList before = folderContent(second.dataDir());
    const QString log = home.filePath(QStringLiteral("stderr.txt"));
    second.logTo(log);
    second.start();
    QVERIFY2(QuorvaneProcess::waitUntil([&] { return readText(log).contains(QLatin1String("start-up box:")); }),
             qPrintable(readText(log)));
    const QString shown = readText(log);
    QVERIFY2(shown.contains(QStringLiteral("Quorvane is already running with the data folder %1 (process %2)")
                                .arg(second.dataDir())
                                .arg(QCoreApplication::applicationPid())),
             qPrintable(shown));
    QVERIFY(second.terminate(SIGTERM, 5000));
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process().exitCode(), 1);
    QCOMPARE(folderContent(second.dataDir()), before);
}

void tst_E2EStartup::killedRunDoesNotBlockTheNextStart()
{
    QTemporaryDir home;
    QuorvaneProcess killed(home.path());
    const QString db = killed.dataDir() + QStringLiteral("TWUData/TWUDatabase.sqlite");
    const QString lock = killed.dataDir() + QLatin1String(DataFolderLock::FileName);
    killed.start();
    QVERIFY(QuorvaneProcess::waitUntil([&] { return tablesOf(db).contains(QLatin1String("ScoreB")); }));
    QVERIFY(killed.terminate(SIGKILL));
    QVERIFY2(QFile::exists(lock), "the killed run should have left its lock behind");

    QuorvaneProcess next(home.path());
    next.start();
    QVERIFY(next.process().waitForStarted());
    const QString pid = QString::number(next.process().processId());
    // The lock is the new run's, and its store is up.
    QVERIFY2(QuorvaneProcess::waitUntil([&] { return readText(lock).section(QLatin1Char('\n'), 0, 0) == pid; }),
             qPrintable(readText(lock)));
    QVERIFY(QuorvaneProcess::waitUntil([&] { return tablesOf(db).contains(QLatin1String("ScoreB")); }));
    QVERIFY(next.terminate());
    QCOMPARE(next.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(next.process().exitCode(), 0);
    QVERIFY(tablesOf(db).isEmpty());
    QVERIFY(!QFile::exists(lock));
    QVERIFY(reportFileEmpty(next.dataDir()));
}

void tst_E2EStartup::signalEndsTheFailedStartMessage_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void tst_E2EStartup::signalEndsTheFailedStartMessage()
{
    QFETCH(int, signal);
    QTemporaryDir home;
    QuorvaneProcess quorvane(home.path());
    // A folder where the store's catalog belongs: start-up stops at the store.
    QVERIFY(QDir().mkpath(quorvane.dataDir() + QStringLiteral("Configuration.sqlite")));
    const QString log = home.filePath(QStringLiteral("stderr.txt"));
    quorvane.logTo(log);
    quorvane.start();
    QVERIFY2(QuorvaneProcess::waitUntil([&] { return readText(log).contains(QLatin1String("start-up box:")); }),
             qPrintable(readText(log)));
    const QString shown = readText(log);
    QVERIFY2(shown.contains(QLatin1String("Quorvane could not start.\nQuorvane cannot open its score store in "))
                 && shown.contains(QLatin1String("What the system said:")),
             qPrintable(shown));

    QVERIFY2(quorvane.terminate(signal, 5000), "the failed start-up's message did not end on the signal");
    QCOMPARE(quorvane.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(quorvane.process().exitCode(), 1);
    // Only what was made was touched: no database, the lock given back.
    QVERIFY(!QFile::exists(quorvane.dataDir() + QStringLiteral("TWUData/TWUDatabase.sqlite")));
    QVERIFY(QFileInfo(quorvane.dataDir() + QStringLiteral("Configuration.sqlite")).isDir());
    QVERIFY(!QFile::exists(quorvane.dataDir() + QLatin1String(DataFolderLock::FileName)));
}

QTEST_GUILESS_MAIN(tst_E2EStartup)
#include "tst_e2e_startup.moc"
