/*
 * Starts and shuts down complete TDM data modules in temporary folders and checks what they leave
 * in the settings file, the store, the crash reports and the dialogs. The constructor does the
 * start-up and the destructor the work at exit, so tests that look at the results of an exit keep
 * the TDM in an inner block. seamsFor() puts the test's own folder, dialogs, addresses and locale
 * in place of the system's. Before a test or table row, init() provides a new folder, empty
 * recorders and a global CrashReporter that reports into m_view; cleanup() takes that reporter
 * away again.
 */
#include "core/CrashReporter.h"
#include "core/DiveDM.h"
#include "core/HeapTrim.h"
#include "core/SettingsFile.h"

#include "support/FullDisk.h"
#include "support/RecordBuilder.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {
// Plays the operator: it notes what would have been shown and answers the address question with a
// prepared choice, so no test waits for input.
struct RecordingDialogs : StartupDialogs
{
    QStringList shown;
    void showCriticalError(const QString &text) override { shown.append(text); }
    int chooseNetworkAddress(const QStringList &entries) override
    {
        offered.append(entries);
        return choice;
    }
    // One element per question, so its size tells how often the operator was asked.
    QList<QStringList> offered;
    // Index into the offered entries; -1 means the dialog was closed without a choice.
    int choice = -1;
};

// Keeps a copy of each report, so a test can still read it after the TDM that caused it is gone.
struct RecordingView : CrashView
{
    QList<CrashReport> reports;
    void showReport(const CrashReport &report) override { reports.append(report); }
};

// Gives an empty string for a file that cannot be opened as well as for an empty one. The callers
// look for a text in the result, so either case makes their check fail.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

class tst_DataModule : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstStartMakesFoldersAndStore();
    void settingsReadAtStartWrittenAtExit();
    void missingDataFolderIsCritical();
    void storeFailureStopsStartUp();
    void shutdownOnAFullDiskKeepsTheSettings();
    void damagedScoreDatabaseDoesNotStopTheShow();
    void languageAtStartUp_data();
    void languageAtStartUp();
    void malformedLanguageFileIsReportedOnce();
    void networkSelection_data();
    void networkSelection();
    void onlyAHugeRecordTrimsTheHeapOnceQuiet_data();
    void onlyAHugeRecordTrimsTheHeapOnceQuiet();

private:
    // The root is captured by value because the callback is called after this function has
    // returned. Addresses and locale are read through this when the module asks for them, so a
    // test must set m_addresses and m_locale before it builds the TDM. An empty root plays a
    // system without a common data folder.
    TDM::Seams seamsFor(const QString &root)
    {
        TDM::Seams seams;
        seams.commonDataFolder = [root] { return root; };
        seams.dialogs = &m_dialogs;
        seams.localAddresses = [this] { return m_addresses; };
        seams.systemLocale = [this] { return m_locale; };
        seams.listenPort = 0; // any free port: several run side by side
        return seams;
    }

    // Optional so that init() can replace it: emplace() destroys the previous folder object, which
    // removes that folder from the disk, and makes a new one.
    std::optional<QTemporaryDir> m_tmp;
    RecordingDialogs m_dialogs;
    QStringList m_addresses;
    QLocale m_locale{QLocale::English, QLocale::UnitedKingdom};
    RecordingView m_view;
    // Declared after the view it points to, and so destroyed before it.
    CrashReporter m_reporter;
};

void tst_DataModule::initTestCase()
{
    // Before anything can start a thread; a failure only makes the full-disk case skip.
    FullDisk::privateMounts();
}

void tst_DataModule::init()
{
    m_tmp.emplace();
    QVERIFY(m_tmp->isValid());
    m_dialogs.shown.clear();
    m_dialogs.offered.clear();
    m_dialogs.choice = -1;
    m_addresses.clear();
    m_locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
    m_view.reports.clear();
    // A new reporter forgets the report file that an earlier module set. The assignment replaces
    // the whole state, so the view has to be set after it and not before.
    m_reporter = CrashReporter();
    m_reporter.setView(&m_view);
    CrashReporter::setGlobal(&m_reporter);
}

void tst_DataModule::cleanup()
{
    // Runs after the test function has returned, when its local TDM is already destroyed. Reports
    // made during an exit therefore still reach m_reporter.
    CrashReporter::setGlobal(nullptr);
}

void tst_DataModule::firstStartMakesFoldersAndStore()
{
    const QString root = m_tmp->filePath(QStringLiteral("common"));
    // DataDir() ends in a slash, and the paths below rely on it by appending file names directly.
    const QString dataDir = root + QStringLiteral("/Orvik/TWUtils/");
    {
        TDM dm(seamsFor(root));
        // The first report's text explains a failed start. The test for an empty list is needed
        // because the message is built from element 0.
        QVERIFY2(dm.startedUp(), m_view.reports.isEmpty() ? "" : qPrintable(m_view.reports[0].text));
        QCOMPARE(dm.DataDir(), dataDir);
        QVERIFY(dm.ExeDir().endsWith(QLatin1Char('/')));
        QVERIFY(QDir(dataDir + QStringLiteral("Xfer")).exists());
        QVERIFY(dm.store().tablesOpen());
        QCOMPARE(dm.store().tempResultCount(), 0);
        QVERIFY(!dm.store().hasScoreB());
        QCOMPARE(dm.VersionText(), QStringLiteral(QUORVANE_VERSION_TEXT));
        QCOMPARE(dm.VersionText().split(QLatin1Char('.')).size(), 4);
        // Start-up sets the path of the report file but does not create the file; the last check
        // of this test makes sure that a run without errors leaves none.
        QCOMPARE(m_reporter.reportFile(), dataDir + QStringLiteral("bugreport_quorvane.txt"));
        QVERIFY(!dm.TransferBusy());
    }
    QVERIFY(m_view.reports.isEmpty());
    QVERIFY(m_dialogs.shown.isEmpty());
    // Checked after the block, when the module's exit has had its turn to write the settings.
    QVERIFY(QFile::exists(dataDir + QStringLiteral("Quorvane.ini")));
    QVERIFY(!QFile::exists(dataDir + QStringLiteral("bugreport_quorvane.txt")));
}

void tst_DataModule::settingsReadAtStartWrittenAtExit()
{
    const QString root = m_tmp->filePath(QStringLiteral("common"));
    const QString dataDir = root + QStringLiteral("/Orvik/TWUtils/");
    QVERIFY(QDir().mkpath(dataDir));
    {
        QFile ini(dataDir + QStringLiteral("Quorvane.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // ClBack stands in both sections with different values, and the one in Colours has to win.
        // It is written in hexadecimal: 0xFF00 is 65280. TWStart=2 checks that a number other than
        // 0 and 1 counts as true, and Languages=111 is shorter than the full 19 characters.
        ini.write("[General]\r\nClBack=255\r\nClTextA=1\r\nClPenalty=2\r\nTWStart=2\r\nLanguages=111\r\n"
                  "[Colours]\r\nClBack=0xFF00\r\n");
    }
    {
        TDM dm(seamsFor(root));
        QVERIFY(dm.startedUp());
        QCOMPARE(dm.Settings().ColourBack, 65280);
        // ClTextA=1 stands in General, where colours are not read from, so the text colour stays
        // 0.
        QCOMPARE(dm.Settings().ColourText, 0);
        QVERIFY(dm.Settings().ShowStartList);
        // The three given characters are kept, 15 zeros follow, and the 19th position is 1
        // although the file did not say so.
        QCOMPARE(dm.Settings().EnabledLanguages, QStringLiteral("1110000000000000001"));
        dm.setShowRankList(true); // changed while running, reaches the file at exit
    }
    SettingsFile ini(dataDir + QStringLiteral("Quorvane.ini"));
    // The exit writes values in their normal form: the hexadecimal colour comes back as decimal
    // 65280, and the 2 in TWStart as 1.
    QCOMPARE(ini.readString(QStringLiteral("Colours"), QStringLiteral("ClBack"), {}), QStringLiteral("65280"));
    QCOMPARE(ini.readString(QStringLiteral("General"), QStringLiteral("TWStart"), {}), QStringLiteral("1"));
    QCOMPARE(ini.readString(QStringLiteral("General"), QStringLiteral("TWRank"), {}), QStringLiteral("1"));
    // Colour keys in the General section are removed at exit, so they cannot contradict the
    // Colours section later.
    QVERIFY(!ini.valueExists(QStringLiteral("General"), QStringLiteral("ClBack")));
    QVERIFY(!ini.valueExists(QStringLiteral("General"), QStringLiteral("ClPenalty")));
}

void tst_DataModule::missingDataFolderIsCritical()
{
    {
        TDM dm(seamsFor(QString()));
        QVERIFY(!dm.startedUp());
        QVERIFY(dm.DataDir().isEmpty());
        // Without a data folder there is no settings file object, so the destructor at the end of
        // this block has to cope with a null one and with a store that was not opened.
        QVERIFY(dm.settingsFile() == nullptr);
        QVERIFY(!dm.store().tablesOpen());
    }
    // This failure is shown in a dialog and not sent to the crash reporter. The exact list also
    // proves that it appeared once.
    QCOMPARE(m_dialogs.shown, QStringList{QStringLiteral(
                                  "Unable to locate Common Application Data folder.\r\nThis is a Critical Error.")});
    // Shutdown touched nothing that start-up never made.
    QVERIFY(m_view.reports.isEmpty());
}

void tst_DataModule::storeFailureStopsStartUp()
{
    const QString root = m_tmp->filePath(QStringLiteral("common"));
    const QString dataDir = root + QStringLiteral("/Orvik/TWUtils/");
    // A folder where the catalog file belongs: the store cannot open it.
    QVERIFY(QDir().mkpath(dataDir + QStringLiteral("Configuration.sqlite")));
    {
        TDM dm(seamsFor(root));
        QVERIFY(!dm.startedUp());
        // The report arrives during start-up. The same count after the block shows that the exit
        // of a half-started module adds no second one.
        QCOMPARE(m_view.reports.size(), 1);
        QCOMPARE(m_view.reports[0].where, QStringLiteral("DataModuleCreate"));
        // The settings are opened before the store, so they exist even though the store failed.
        QVERIFY(dm.settingsFile() != nullptr);
        QVERIFY(!dm.store().tablesOpen());
    }
    QCOMPARE(m_view.reports.size(), 1);
    QVERIFY(readAll(dataDir + QStringLiteral("bugreport_quorvane.txt")).contains(QLatin1String("DataModuleCreate")));
}

// The data folder's disk fills while the program runs. At exit the first
// settings write fails: the operator is told why, the file keeps every byte,
// and the next start finds everything as it was.
void tst_DataModule::shutdownOnAFullDiskKeepsTheSettings()
{
    FullDisk disk(4096);
    // Skips the test where no such disk can be set up.
    QUORVANE_REQUIRE_FULL_DISK(disk);
    const QString root = disk.path() + QStringLiteral("/common");
    const QString dataDir = root + QStringLiteral("/Orvik/TWUtils/");
    const QString iniPath = dataDir + QStringLiteral("Quorvane.ini");
    QVERIFY(QDir().mkpath(dataDir));
    // The file also holds a Ranking section, which the module must not lose. The later comparison
    // is made over the whole content, byte by byte.
    const QByteArray content = "[General]\r\nLanguage=3\r\nLanguages=1111111111111111111\r\nTWStart=1\r\n"
                               "TWRank=1\r\nTWJudges=1\r\n\r\n[Colours]\r\nClBack=65280\r\nClTextA=255\r\n"
                               "ClPenalty=0\r\n\r\n[Ranking]\r\nTop=10\r\nLeft=20\r\n";
    {
        QFile ini(iniPath);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        QCOMPARE(ini.write(content), content.size());
    }
    {
        TDM dm(seamsFor(root));
        QVERIFY(dm.startedUp());
        QVERIFY(dm.Settings().ShowJudgePanel);
        // Gives the exit a value that differs from the file. The disk is filled inside the block,
        // so that the destructor is the first to meet the lack of space.
        dm.setShowJudgePanel(false);
        QVERIFY(disk.fill());
    }
    QCOMPARE(m_view.reports.size(), 1);
    QCOMPARE(m_view.reports[0].where, QStringLiteral("DataModuleDestroy"));
    // The second line is the system's own message for a full disk, passed on to the operator after
    // the path.
    QCOMPARE(m_view.reports[0].text, QStringLiteral("Unable to write to %1\nNo space left on device").arg(iniPath));
    QFile ini(iniPath);
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QCOMPARE(ini.readAll(), content);

    // The store could not fold its log into the database file on the full
    // disk either; the file alone is then half-way, which is no damage.
    disk.release();
    {
        TDM dm(seamsFor(root));
        QVERIFY(dm.startedUp());
        QCOMPARE(dm.Settings().LanguageNumber, 3);
        // True again: the change to false was made in the run whose write failed, so TWJudges=1
        // from the untouched file applies.
        QVERIFY(dm.Settings().ShowJudgePanel);
        QCOMPARE(dm.Settings().ColourBack, 65280);
    }
    // The count is unchanged, so the second run started and ended without a report.
    QCOMPARE(m_view.reports.size(), 1);
}

// A damaged score database is set aside at start-up, reported once, and the
// scoreboard works on a new one.
void tst_DataModule::damagedScoreDatabaseDoesNotStopTheShow()
{
    const QString root = m_tmp->filePath(QStringLiteral("common"));
    const QString dataDir = root + QStringLiteral("/Orvik/TWUtils/");
    QVERIFY(QDir().mkpath(dataDir + QStringLiteral("TWUData")));
    {
        QFile damaged(dataDir + QStringLiteral("TWUData/TWUDatabase.sqlite"));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // A database begins with these 15 characters and a zero byte, 16 bytes in all. The zero is
        // appended separately because a QByteArray made from a C string stops before it. The file
        // so looks like a database, but the 8000 bytes after the header make no sense.
        damaged.write(QByteArray("SQLite format 3").append('\0').append(QByteArray(8000, '\x55')));
    }
    // Not in an inner block: the checks, including the last count of reports, are made while the
    // module is still running.
    TDM dm(seamsFor(root));
    QVERIFY2(dm.startedUp(), m_view.reports.isEmpty() ? "" : qPrintable(m_view.reports[0].text));
    QCOMPARE(m_view.reports.size(), 1);
    QCOMPARE(m_view.reports[0].where, QStringLiteral("TWUDatabase"));
    QVERIFY2(m_view.reports[0].text.contains(QLatin1String("TWUDatabase.sqlite.corrupt-")), qPrintable(m_view.reports[0].text));
    QVERIFY(readAll(dataDir + QStringLiteral("bugreport_quorvane.txt")).contains(QLatin1String("was damaged")));

    QFile update(dm.UpdateFile());
    QVERIFY(update.open(QIODevice::WriteOnly));
    update.write(RecordBuilder().set(QStringLiteral("DiverA"), QStringLiteral("Ines Okafor")).utf8());
    // Closed before DoUpdate(), so that the buffered record is in the file when the module reads
    // it. The value then read from the store proves that the replacement database takes records.
    update.close();
    QVERIFY_THROWS_NO_EXCEPTION(dm.DoUpdate());
    QCOMPARE(dm.store().scoreBValue(ScoreBField::DiverA).toString(), QStringLiteral("Ines Okafor"));
    QCOMPARE(m_view.reports.size(), 1);
}

void tst_DataModule::languageAtStartUp_data()
{
    QTest::addColumn<QString>("stored"); // the Language key, or empty for none
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("active");
    QTest::addColumn<QString>("penalty2");
    QTest::addColumn<QChar>("separator");
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    // Without a stored number the system's language decides, and German gives 4. The penalty text
    // is still the English one, while the decimal comma comes from the locale.
    QTest::newRow("first start on a German system")
        << QString() << german << 4 << 4 << QStringLiteral("Restarted -2 points") << QChar(u',');
    // The stored 3 wins over the German locale for the language, but the separator keeps following
    // the locale and stays a comma.
    QTest::newRow("French chosen earlier")
        << QStringLiteral("3") << german << 3 << 3 << QStringLiteral("Faux d\u00E9part -2 points") << QChar(u',');
    // Ukrainian leads to language 1, again with the comma of the locale.
    QTest::newRow("first start on a Ukrainian system")
        << QString() << QLocale(QLocale::Ukrainian, QLocale::Ukraine) << 1 << 1 << QStringLiteral("Restarted -2 points")
        << QChar(u',');
    // The settings keep 25 and write it back at exit; just the active language falls back to 1.
    QTest::newRow("language 25 is kept, interface in English")
        << QStringLiteral("25") << english << 25 << 1 << QStringLiteral("Restarted -2 points") << QChar(u'.');
    QTest::newRow("Farsi") << QStringLiteral("18") << english << 18 << 18
                           << QStringLiteral("\u0634\u0631\u0648\u0639 \u062F\u0648\u0628\u0627\u0631\u0647 2 \u0627\u0645\u062A\u06CC\u0627\u0632 \u0645\u0646\u0641\u06CC")
                           << QChar(u'.');
}

void tst_DataModule::languageAtStartUp()
{
    QFETCH(QString, stored);
    QFETCH(QLocale, locale);
    QFETCH(int, number);
    QFETCH(int, active);
    QFETCH(QString, penalty2);
    QFETCH(QChar, separator);
    const QString root = m_tmp->filePath(QStringLiteral("common"));
    const QString ini = root + QStringLiteral("/Orvik/TWUtils/Quorvane.ini");
    QVERIFY(QDir().mkpath(root + QStringLiteral("/Orvik/TWUtils")));
    if (!stored.isEmpty())
        SettingsFile(ini).writeString(QStringLiteral("General"), QStringLiteral("Language"), stored);
    m_locale = locale;
    {
        TDM dm(seamsFor(root));
        QVERIFY(dm.startedUp());
        QCOMPARE(dm.Settings().LanguageNumber, number);
        QCOMPARE(dm.languages().activeLanguage(), active);
        QCOMPARE(dm.PenaltyTexts().size(), 5);
        // Index 0 is an empty text, so a penalty number can be used directly as the index, from 1
        // to 4.
        QCOMPARE(dm.PenaltyTexts()[0], QString());
        QCOMPARE(dm.PenaltyTexts()[2], penalty2);
        QCOMPARE(dm.LocalDecimalSeparator(), separator);
        QCOMPARE(dm.readingOrder(), active == 18 ? Qt::RightToLeft : Qt::LeftToRight);
    }
    // Read after the exit: the number picked at a first start is now stored, so the next start no
    // longer depends on the system's language.
    QCOMPARE(SettingsFile(ini).readInteger(QStringLiteral("General"), QStringLiteral("Language"), 0), number);
}

void tst_DataModule::malformedLanguageFileIsReportedOnce()
{
    const QString dataDir = m_tmp->filePath(QStringLiteral("common")) + QStringLiteral("/Orvik/TWUtils/");
    QVERIFY(QDir().mkpath(dataDir));
    QFile sib(dataDir + QStringLiteral("Quorvane.sib"));
    QVERIFY(sib.open(QIODevice::WriteOnly));
    sib.write("this is not a language table\n");
    sib.close();
    // French is chosen so that the built-in texts that replace the broken file can be told from
    // the English ones.
    SettingsFile(dataDir + QStringLiteral("Quorvane.ini")).writeInteger(QStringLiteral("General"), QStringLiteral("Language"), 3);
    TDM dm(seamsFor(m_tmp->filePath(QStringLiteral("common"))));
    QVERIFY(dm.startedUp());
    QCOMPARE(m_view.reports.size(), 1);
    QCOMPARE(m_view.reports[0].where, QStringLiteral("Quorvane.sib"));
    QCOMPARE(dm.PenaltyTexts()[1], QStringLiteral("Plongeon manqu\u00E9")); // built-in French still serves
}

void tst_DataModule::networkSelection_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("chosen");
    // An entry is address and mask joined by a colon, and ChosenAddress() gives the part before
    // the colon.
    const QString a = QStringLiteral("10.0.0.5:255.0.0.0");
    const QString b = QStringLiteral("192.168.1.20:255.255.255.0");
    QTest::newRow("no address") << QStringList{} << 0 << false << QString();
    // With one address there is nothing to ask: it is taken without a dialog.
    QTest::newRow("one address") << QStringList{b} << 0 << false << QStringLiteral("192.168.1.20");
    QTest::newRow("two, operator picks") << QStringList{a, b} << 0 << true << QStringLiteral("10.0.0.5");
    // A closed dialog leaves the address empty, even though two were available.
    QTest::newRow("two, dialog closed") << QStringList{a, b} << -1 << true << QString();
}

void tst_DataModule::networkSelection()
{
    QFETCH(QStringList, addresses);
    QFETCH(int, choice);
    QFETCH(bool, asked);
    QFETCH(QString, chosen);
    m_addresses = addresses;
    m_dialogs.choice = choice;
    TDM dm(seamsFor(m_tmp->filePath(QStringLiteral("common"))));
    QVERIFY(dm.startedUp()); // start-up goes on whatever the operator did
    QCOMPARE(m_dialogs.offered.size(), asked ? 1 : 0);
    if (asked)
        QCOMPARE(m_dialogs.offered[0], addresses);
    QCOMPARE(dm.ChosenAddress(), chosen);
}

void tst_DataModule::onlyAHugeRecordTrimsTheHeapOnceQuiet_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("trims");
    QTest::newRow("an event's record") << 40 << 3 << 0;
    QTest::newRow("one of thousands") << 1500 << 1 << 1;
    // Three huge records share one trim, because the next one arrives before the delay after the
    // last has passed.
    QTest::newRow("a run of them") << 1500 << 3 << 1;
}

void tst_DataModule::onlyAHugeRecordTrimsTheHeapOnceQuiet()
{
    // Ordinary records come too often for a trim each; one past any event's
    // size leaves enough freed behind it to give back, once things are quiet.
    QFETCH(int, entries);
    QFETCH(int, records);
    QFETCH(int, trims);
    TDM dm(seamsFor(m_tmp->filePath(QStringLiteral("common"))));
    QVERIFY(dm.startedUp());
    // Lets a trim requested during start-up happen first, so that it is part of the count taken
    // next and not mistaken for one caused by a record.
    QTest::qWait(HeapTrim::DelayMs + 200); // whatever start-up asked for
    const int before = HeapTrim::count();
    for (int n = 0; n < records; ++n) {
        RecordBuilder record;
        for (int i = 1; i <= entries; ++i)
            record.entry(QString::number(i), QStringLiteral("%1.50").arg(200 + i % 90), QStringLiteral("2"),
                         QStringLiteral("Diver %1").arg(i), QString::number(i), QStringLiteral("CLB"));
        QFile update(dm.UpdateFile());
        QVERIFY(update.open(QIODevice::WriteOnly));
        update.write(record.utf8());
        update.close();
        dm.DoUpdate();
        QCOMPARE(dm.Update().EntryCount, entries);
        // Three such waits add up to three quarters of DelayMs, so no trim should be due while the
        // records still come in. The comparison after the loop checks this.
        QTest::qWait(HeapTrim::DelayMs / 4);
    }
    QCOMPARE(HeapTrim::count(), before);
    // Longer than the full delay, with 500 ms to spare for a slow machine. This wait also runs the
    // event loop that a timer needs.
    QTest::qWait(HeapTrim::DelayMs + 500);
    QCOMPARE(HeapTrim::count(), before + trims);
}

QTEST_GUILESS_MAIN(tst_DataModule)
#include "tst_datamodule.moc"
