// A soak run: the whole program (offscreen windows) and the scoring-host
// simulator replaying the sample competition over and over at about ten
// updates a second, with faults mixed in (a silent host, refused connections,
// bad records). Prints what it saw and exits non-zero when a good record was
// not shown, memory grew, or the settings or the store were not intact.
//   unshare -n sh -c 'ip link set lo up && build/bin/soak [MINUTES]'
#include "bench/BenchSupport.h"
#include "core/CrashReporter.h"
#include "core/QuorvaneApplication.h"
#include "core/QuorvaneProgram.h"
#include "core/SettingsFile.h"
#include "update/UpdateImport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <cstdio>

namespace {
// The program and the simulator are driven in lockstep: each step sets the fault, asks for one
// notification, waits for the simulator to confirm it, and only then lets the program's event loop
// run. A record sent without a fault is also imported into a separate in-memory store, and counts
// as shown once the program's store matches that one. After the loop the program is shut down, its
// settings are read back and a second program is started on the same folder. Reported errors are
// counted and printed but do not affect the exit code.
struct CountingView : CrashView
{
    int reports = 0;
    void showReport(const CrashReport &) override { ++reports; }
};

// Keeps the file's order, which main relies on to pair a step with the record the simulator sends.
// Blank lines are dropped, and so are lines with # in the first column; the test is made before
// trimming, so an indented # would count as a record.
QStringList sampleRecords()
{
    QFile file(QStringLiteral(QUORVANE_SOURCE_DIR "/tools/hostsim/sample-competition.txt"));
    QStringList records;
    if (file.open(QIODevice::ReadOnly))
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1Char('#')))
                records.append(line.trimmed());
    return records;
}

// Lines ahead of the match are read and dropped, and the wait ends after about 10 s at the latest.
// It blocks on the process alone, so the program under test handles no events until run() is
// called.
void waitFor(QProcess &host, const char *prefix)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        while (host.canReadLine())
            if (host.readLine().startsWith(prefix))
                return;
        host.waitForReadyRead(20);
    }
}

// Runs the program's event loop for a while.
void run(int ms)
{
    QElapsedTimer clock;
    clock.start();
    // processEvents() returns at once when nothing is pending, so this keeps polling until the
    // time is up.
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QuorvaneApplication app(argc, argv);
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 10;
    CrashReporter reporter;
    CountingView reports;
    reporter.setView(&reports);
    CrashReporter::setGlobal(&reporter);

    const QStringList records = sampleRecords();
    QTemporaryDir data;
    BenchSupport::QuietDialogs dialogs;
    const quint16 listenPort = BenchSupport::freeUdpPort();
    const quint16 transferPort = BenchSupport::freeTcpPort();
    TDM::Seams seams = BenchSupport::seamsFor(data.path(), dialogs);
    seams.listenPort = listenPort;
    seams.transferPort = transferPort;

    int good = 0, shown = 0, faults = 0, served = 0;
    // -1 means not sampled yet; a run that never gets its first sample reports a growth of 0.
    long rssAtOneMinute = -1, rssAtEnd = -1;
    {
        auto program = std::make_unique<QuorvaneProgram>(seams);
        if (!program->startedUp())
            return 1;
        TDM &dm = program->dm();
        dm.setShowStartList(true);
        dm.setShowRankList(true);
        dm.setShowJudgePanel(true);

        QProcess host;
        host.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/hostsim"));
        host.setArguments({QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--notify-port"),
                           QString::number(listenPort), QStringLiteral("--xfer-port"), QString::number(transferPort),
                           QStringLiteral("--probe-port"), QString::number(BenchSupport::freeUdpPort()), QStringLiteral("--replay"),
                           QStringLiteral(QUORVANE_SOURCE_DIR "/tools/hostsim/sample-competition.txt"),
                           QStringLiteral("--loop"), QStringLiteral("--stdin")});
        host.start();
        waitFor(host, "ready");

        // The oracle: the same import on a store of our own.
        ScoreStore oracleStore;
        oracleStore.bringUpInMemory(QCoreApplication::applicationDirPath() + QStringLiteral("/SQL/"));
        UpdateImport oracle(oracleStore);

        QElapsedTimer clock;
        clock.start();
        const qint64 end = qint64(minutes) * 60 * 1000;
        for (int step = 0; clock.elapsed() < end; ++step) {
            // Due times count from the start of the run, not from the previous step. Step 50 is
            // due at 5000 ms; after a long fault the following steps are already overdue and run
            // without a pause until the schedule is caught up.
            const qint64 due = qint64(step) * 100; // ten a second
            if (clock.elapsed() < due)
                run(static_cast<int>(due - clock.elapsed()));
            const int index = step % records.size();
            // Now and then a fault instead of a good answer.
            const char *fault = step % 997 == 500 ? "silent"
                                : step % 53 == 7  ? "refuse"
                                : step % 61 == 11 ? "bad-record"
                                                  : nullptr;
            // Sent on good steps too, since it clears the fault of the step before. Waiting for
            // the reply makes sure the setting is in force before the notification goes out.
            host.write(fault ? QByteArray("fault ") + fault + '\n' : QByteArray("fault none\n"));
            waitFor(host, "ok fault");
            // Faulted steps advance the simulator as well, which is why the record index follows
            // the step number and not the count of good records.
            host.write(step == 0 ? "goto 1\n" : "next\n");
            waitFor(host, "notified");
            if (fault) {
                ++faults;
                // Gives the program time to finish with the fault before the next step changes it.
                // The oracle imports nothing here, so later comparisons expect the program to have
                // kept nothing from this step.
                run(strcmp(fault, "silent") == 0 ? 5600 : 400);
                continue;
            }
            ++good;
            // The oracle is handed a whole file image: the UTF-8 byte order mark, the record and a
            // CRLF line end.
            const QByteArray file = "\xEF\xBB\xBF" + (records[index] + QStringLiteral("\r\n")).toUtf8();
            oracle.importBytes(file);
            const ScoreBValues expected = *oracleStore.scoreB();
            QElapsedTimer waited;
            waited.start();
            bool same = false;
            while (!same && waited.elapsed() < 3000) {
                run(5);
                // The program may hold no record yet, hence the null test first. Equal score
                // values alone are not enough; the temporary result counts must agree too.
                same = dm.store().scoreB() && *dm.store().scoreB() == expected
                       && dm.store().tempResultCount() == oracleStore.tempResultCount();
            }
            shown += same ? 1 : 0;
            if (!same)
                std::fprintf(stderr, "record %d (line %d) not shown\n", step, index + 1);
            // The baseline comes from the first good step that ends after a minute, so memory
            // taken up before then is not counted as growth.
            if (rssAtOneMinute < 0 && clock.elapsed() >= 60000)
                rssAtOneMinute = BenchSupport::residentKiB();
        }
        host.write("quit\n");
        host.waitForFinished(3000);
        while (host.canReadLine())
            served += host.readLine().startsWith("served") ? 1 : 0;
        // Sampled before the program is destroyed, so both figures describe a running program.
        rssAtEnd = BenchSupport::residentKiB();
        program.reset(); // the full shutdown
    }

    // The settings and the store are intact: they read back, and the program starts on them again.
    SettingsFile ini(data.path() + QStringLiteral("/Orvik/TWUtils/Quorvane.ini"));
    // The fallbacks, false and 0, differ from the expected values, so a missing file or key counts
    // as not intact.
    const bool settingsIntact = ini.readBool(QStringLiteral("General"), QStringLiteral("TWRank"), false)
                                && ini.readInteger(QStringLiteral("Colours"), QStringLiteral("ClBack"), 0) == 12639424;
    bool restarts = false;
    {
        // Uses the same folder and ports as the first program, which therefore has to be gone by
        // now.
        QuorvaneProgram again(seams);
        restarts = again.startedUp() && again.dm().store().tablesOpen();
    }

    // Converts from KiB: 2560 KiB more gives 2.5, and 5120 KiB gives 5.0, which already fails the
    // limit below.
    const double growthMB = rssAtOneMinute < 0 ? 0 : static_cast<double>(rssAtEnd - rssAtOneMinute) / 1024.0;
    std::printf("minutes %d, good records %d, shown %d, faults injected %d, errors reported %d\n", minutes, good, shown,
                faults, reports.reports);
    std::printf("resident memory: %ld KiB after one minute, %ld KiB at the end, growth %.2f MB\n", rssAtOneMinute,
                rssAtEnd, growthMB);
    std::printf("settings intact: %s, restarts on the same store: %s\n", settingsIntact ? "yes" : "no",
                restarts ? "yes" : "no");
    // The reporter is local to main, so the global pointer is cleared before it goes out of scope.
    CrashReporter::setGlobal(nullptr);
    return shown == good && growthMB < 5.0 && settingsIntact && restarts ? 0 : 1;
}
