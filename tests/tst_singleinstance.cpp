// One program per data folder, in this process: the lock, its stale rule, the
// line a later start uses to bring the running program forward, and the words
// a start-up that cannot go on shows.
#include "support/DatabaseReader.h"
#include "support/TestSeams.h"

#include "console/Main.h"
#include "core/DataFolderLock.h"
#include "core/InstanceChannel.h"
#include "core/QuorvaneProgram.h"
#include "core/StartupMessages.h"
#include "overlays/Result.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {
// The result ends in a slash, so callers append bare file names. It has to be the folder that a
// program made through TestSeams::forFolder uses for the same root. Otherwise a lock written here
// would never be met by the program under test.
QString dataDirIn(const QTemporaryDir &root)
{
    return root.path() + u"/Orvik/TWUtils/"_s;
}

// A lock file as a run would leave it: process `pid`, program `name`, this host.
void writeLockFile(const QString &path, qint64 pid, const QString &name)
{
    // QVERIFY returns from this helper alone, so after a failed open the calling test still runs
    // on, already marked as failed.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Five lines in the layout QLockFile writes: process number, program, host name, machine id,
    // boot id. The last three are this machine's own, so the lock reads as local and from the
    // current boot, and only process, program and age are left to decide whether it is stale.
    file.write(QByteArray::number(pid) + '\n' + name.toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n'
               + QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n');
}

qint64 pidOfAFinishedProcess()
{
    // The number has to be read while the child runs, because QProcess reports 0 once it has
    // ended. waitForFinished then collects the child, so the number returned no longer names a
    // live process.
    QProcess done;
    done.start(u"true"_s);
    done.waitForStarted();
    const qint64 pid = done.processId();
    done.waitForFinished();
    return pid;
}
} // namespace

// Each test builds whole programs on a temporary folder of its own and reads the outcome from
// start(), the lock object and the recorded reports. Both programs of a test live in this one
// process, so a holder's process number is always compared with applicationPid().
class tst_SingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void secondProgramOnTheFolderTouchesNothing();
    void laterStartBringsTheMainWindowForward();
    void staleLockIsTakenOver_data();
    void staleLockIsTakenOver();
    void liveLockHoldsHoweverOld();
    void lockThatCannotBeMadeSaysWhichFile();
    void startupFailureSaysWhatToDo_data();
    void startupFailureSaysWhatToDo();

private:
    TestSeams::QuietDialogs m_dialogs;
    TestSeams::RecordingView m_view;
    // Holds a pointer to m_view, which is declared first and therefore outlives it.
    CrashReporter m_reporter;
};

void tst_SingleInstance::init()
{
    m_view.reports.clear();
    // Assigning a new reporter drops whatever the previous test left in it, its view included, so
    // setView has to come after this line.
    m_reporter = CrashReporter();
    m_reporter.setView(&m_view);
    CrashReporter::setGlobal(&m_reporter);
}

void tst_SingleInstance::cleanup()
{
    // The global pointer leads to a member of this object and must not stay set beyond the test.
    CrashReporter::setGlobal(nullptr);
}

void tst_SingleInstance::secondProgramOnTheFolderTouchesNothing()
{
    // Declared before the programs, so the folder is removed only after they have shut down and
    // let go of their files.
    QTemporaryDir root;
    QuorvaneProgram first(TestSeams::forFolder(root.path(), m_dialogs), 0);
    QVERIFY(first.startedUp());
    const QString db = first.dm().DataDir() + u"TWUData/TWUDatabase.sqlite"_s;
    QCOMPARE(DatabaseReader(db).tables(), (QStringList{u"ScoreB"_s, u"TempResult"_s}));
    const QStringList before = QDir(first.dm().DataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    {
        // The inner scope destroys the second program before the closing checks, which puts its
        // shutdown under test as well as its start.
        QuorvaneProgram second(TestSeams::forFolder(root.path(), m_dialogs), 0);
        QCOMPARE(second.start(), QuorvaneProgram::Start::AlreadyRunning);
        QVERIFY(second.lock());
        QCOMPARE(second.lock()->holderPid(), QCoreApplication::applicationPid());
        // A refused start creates neither window, but its lock object stays available for the
        // message text below.
        QVERIFY(!second.mainWindow() && !second.rankList());
        const QString text = StartupMessages::alreadyRunning(*second.lock());
        QVERIFY2(text.contains(u"already running"_s) && text.contains(QDir::toNativeSeparators(first.dm().DataDir())),
                 qPrintable(text));
    }
    // Neither start nor end of the second dropped the first's tables.
    QCOMPARE(DatabaseReader(db).tables(), (QStringList{u"ScoreB"_s, u"TempResult"_s}));
    QVERIFY(first.dm().store().tablesOpen());
    QCOMPARE(QDir(first.dm().DataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QVERIFY(m_view.reports.isEmpty());
}

void tst_SingleInstance::laterStartBringsTheMainWindowForward()
{
    QTemporaryDir root;
    QuorvaneProgram running(TestSeams::forFolder(root.path(), m_dialogs), 0);
    QVERIFY(running.startedUp());
    // Another window is made active and the main window minimized first, so the checks at the end
    // can pass only if the request itself restored and raised it.
    running.rankList()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(running.rankList()));
    running.mainWindow()->showMinimized();

    InstanceChannel later(running.dm().DataDir());
    // The spy is connected before the question goes out, so an answer cannot slip by unseen. The
    // wait runs the event loop that both the asking and the answering side depend on.
    QSignalSpy answered(&later, &InstanceChannel::answered);
    later.askToShow();
    QVERIFY(answered.wait(5000));
    QCOMPARE(answered.first().first().toBool(), true);
    QVERIFY(QTest::qWaitForWindowActive(running.mainWindow()));
    QVERIFY(!running.mainWindow()->isMinimized());
    QCOMPARE(QApplication::activeWindow(), running.mainWindow());
}

void tst_SingleInstance::staleLockIsTakenOver_data()
{
    QTest::addColumn<qint64>("pid");
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("ageSeconds");
    // Killed: its process is gone.
    QTest::newRow("process gone") << pidOfAFinishedProcess() << u"quorvane"_s << 0;
    // Its number went to another program.
    QTest::newRow("number reused by another program") << qint64(::getppid()) << u"quorvane"_s << 0;
    // Its number went to a Quorvane on another folder (this process stands in):
    // old, and nobody holds the file open.
    QTest::newRow("number reused by another Quorvane")
        << QCoreApplication::applicationPid() << QFileInfo(QCoreApplication::applicationFilePath()).fileName() << 60;
}

void tst_SingleInstance::staleLockIsTakenOver()
{
    QFETCH(qint64, pid);
    QFETCH(QString, program);
    QFETCH(int, ageSeconds);
    QTemporaryDir root;
    const QString dataDir = dataDirIn(root);
    QVERIFY(QDir().mkpath(dataDir));
    const QString lockFile = dataDir + QLatin1String(DataFolderLock::FileName);
    writeLockFile(lockFile, pid, program);
    if (ageSeconds > 0) {
        // The time is set back only after the content is written, because writing would renew it.
        // setFileTime needs an open file, hence the second open.
        QFile file(lockFile);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    }
    QuorvaneProgram program2(TestSeams::forFolder(root.path(), m_dialogs), 0);
    QCOMPARE(program2.start(), QuorvaneProgram::Start::StartedUp);
    QVERIFY(m_view.reports.isEmpty());
}

void tst_SingleInstance::liveLockHoldsHoweverOld()
{
    QTemporaryDir root;
    DataFolderLock held(dataDirIn(root));
    QCOMPARE(held.take(), DataFolderLock::Result::Taken);
    {
        // The scope closes this extra handle before the second take(), leaving `held` as the one
        // that keeps the lock. Three days is far beyond the 60 seconds that free a lock in the
        // stale rows, so age alone must not release it.
        QFile file(held.lockFile());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    }
    DataFolderLock later(dataDirIn(root));
    QCOMPARE(later.take(), DataFolderLock::Result::HeldByRunningProgram);
    QCOMPARE(later.holderPid(), QCoreApplication::applicationPid());
}

void tst_SingleInstance::lockThatCannotBeMadeSaysWhichFile()
{
    QTemporaryDir root;
    // A file where the data folder belongs.
    QVERIFY(QDir().mkpath(root.path() + u"/Orvik"_s));
    QFile blocker(root.path() + u"/Orvik/TWUtils"_s);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    // Opening for writing has already created the empty file. With a plain file under the folder's
    // name, the folder cannot be created and the lock has no place to go.
    blocker.close();
    QuorvaneProgram program(TestSeams::forFolder(root.path(), m_dialogs), 0);
    QCOMPARE(program.start(), QuorvaneProgram::Start::LockFailed);
    const QString text = StartupMessages::lockFailed(*program.lock());
    QVERIFY2(text.contains(QDir::toNativeSeparators(program.lock()->lockFile())), qPrintable(text));
    QVERIFY2(text.contains(u"What the system said:\nUnable to create the folder"_s), qPrintable(text));
}

void tst_SingleInstance::startupFailureSaysWhatToDo_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("named");
    QTest::newRow("store") << u"store"_s << QStringList{u"score store"_s, u"Configuration.sqlite"_s,
                                                         u"What the system said:\nDataModuleCreate: Unable to open the database catalog"_s};
    // %1 stands for the port, which the system picks only when the test runs, so the test fills it
    // in just before comparing.
    QTest::newRow("port") << u"port"_s << QStringList{u"UDP port %1"_s, u"Close that program"_s,
                                                       u"What the system said:\nDataModuleCreate: "_s};
}

void tst_SingleInstance::startupFailureSaysWhatToDo()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, named);
    QTemporaryDir root;
    TDM::Seams seams = TestSeams::forFolder(root.path(), m_dialogs);
    // Declared outside the branch so that the port stays bound while TDM tries to listen on it.
    QUdpSocket squatter;
    if (fault == u"store"_s) {
        // Makes a folder under the database's name, which SQLite cannot open as a file. mkpath
        // also creates the data folder above it.
        QVERIFY(QDir().mkpath(dataDirIn(root) + u"Configuration.sqlite"_s));
    } else {
        // Port 0 lets the system choose a free one, and localPort() then tells which port TDM must
        // fail on.
        QVERIFY(squatter.bind(QHostAddress::AnyIPv4, 0));
        seams.listenPort = squatter.localPort();
    }
    TDM dm(seams);
    QVERIFY(!dm.startedUp());
    // Exactly one report, so the message is built from the fault itself and not from errors that
    // follow it.
    QCOMPARE(m_view.reports.size(), 1);
    const QString text = StartupMessages::startupFailed(dm, m_view.reports);
    QVERIFY2(text.startsWith(u"Quorvane could not start."_s), qPrintable(text));
    for (const QString &part : named) {
        const QString expected = part.contains(u"%1"_s) ? part.arg(seams.listenPort) : part;
        QVERIFY2(text.contains(expected), qPrintable(text));
    }
}

// The tests open and activate real windows, so this needs the main that creates a QApplication,
// not the guiless one.
QTEST_MAIN(tst_SingleInstance)
#include "tst_singleinstance.moc"
