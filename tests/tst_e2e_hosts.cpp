// Host discovery, the host filter and the network selection end to end, on
// small LANs of named network namespaces joined by a bridge.
//
// The data module, its real listener and the host dialog run in this test
// process, which main() moves into the Quorvane host's namespace before the
// application and any thread exist; the scoring-host simulators run in
// namespaces of their own on the same LAN. The network selection is seen
// with the real program on a virtual display inside its namespace.
#include "link/DatagramHandler.h"
#include "link/Hosts.h"
#include "link/RadioList.h"
#include "support/DatabaseReader.h"
#include "support/HostSimProcess.h"
#include "support/QuorvaneProcess.h"
#include "support/SampleReplay.h"
#include "support/TestNetwork.h"
#include "support/XvfbDisplay.h"

#include "core/CrashReporter.h"
#include "core/DiveDM.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolBar>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The LAN this process lives on: host 0 is Quorvane's (this process), hosts
// 1 and 2 are for the simulators.
struct Lan
{
    std::unique_ptr<TestNetwork> network;
    QStringList hosts;
    QStringList addresses;
    QString problem = u"not made"_s;
};
Lan g_lan;

void makeLanAndJoinIt()
{
    if (!TestNetwork::available()) {
        g_lan.problem = u"named network namespaces need root here (ip netns)"_s;
        return;
    }
    g_lan.network = std::make_unique<TestNetwork>(u"hosts"_s);
    TestNetwork &network = *g_lan.network;
    g_lan.hosts = {network.addHost(u"q"_s), network.addHost(u"a"_s), network.addHost(u"b"_s)};
    g_lan.addresses = network.joinOnLan(g_lan.hosts);
    if (!network.ok()) {
        g_lan.problem = u"the test LAN could not be made"_s;
        return;
    }
    const QByteArray path = "/run/netns/" + g_lan.hosts[0].toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
        g_lan.problem = u"this process could not join its namespace on the LAN"_s;
        if (fd >= 0)
            ::close(fd);
        return;
    }
    ::close(fd);
    g_lan.problem.clear();
}

#define REQUIRE_LAN()                                                                                \
    do {                                                                                             \
        if (!g_lan.problem.isEmpty())                                                                \
            QSKIP(qPrintable(u"skipped, not faked: "_s + g_lan.problem));                            \
    } while (false)

struct NoDialogs : StartupDialogs
{
    void showCriticalError(const QString &text) override { qWarning("%s", qPrintable(text)); }
    int chooseNetworkAddress(const QStringList &) override { return -1; }
};

struct RecordingView : CrashView
{
    QList<CrashReport> reports;
    void showReport(const CrashReport &report) override { reports.append(report); }
};

// The data module as the program makes it (listener on port 58091, the
// machine's own addresses), the host dialog as the program makes it, and
// two simulated hosts on the LAN, each answering probes from the LAN.
class LanFixture
{
public:
    LanFixture()
    {
        m_reporter.setView(&m_view);
        CrashReporter::setGlobal(&m_reporter);
        TDM::Seams seams;
        seams.commonDataFolder = [this] { return m_folder.path(); };
        seams.dialogs = &m_dialogs;
        seams.systemLocale = [] { return QLocale(QLocale::English, QLocale::UnitedStates); };
        m_dm = std::make_unique<TDM>(std::move(seams));
        m_dialog = std::make_unique<TfrmHosts>(*m_dm);
    }
    ~LanFixture()
    {
        m_dialog.reset();
        m_dm.reset();
        CrashReporter::setGlobal(nullptr);
    }

    // Each simulator alone in its namespace, listening on all its addresses
    // (one bound to a single address would not hear a broadcast), naming its
    // LAN address in notifications, talking to the LAN only.
    bool startHost(HostSimProcess &host, int lanHost, const QString &name, const QString &record)
    {
        TestNetwork::prepare(host.process(), g_lan.hosts[lanHost], HostSimProcess::binary(),
                             {u"--name"_s, name, u"--address"_s, g_lan.addresses[lanHost], u"--target"_s,
                              g_lan.addresses[0], u"--allow"_s, u"10.77.0.0/24"_s, u"--record"_s, record});
        return host.startPrepared();
    }

    TDM &dm() { return *m_dm; }
    TfrmHosts &dialog() { return *m_dialog; }
    const QList<CrashReport> &reports() const { return m_view.reports; }
    QString database() const { return m_dm->DataDir() + u"TWUData/TWUDatabase.sqlite"_s; }

    // A scan as the operator makes it, waited out in real time.
    bool scan()
    {
        QTest::mouseClick(m_dialog->ToolBar->widgetForAction(m_dialog->ScanItem), Qt::LeftButton);
        return QuorvaneProcess::waitUntil([this] { return !m_dialog->scanTimer().isActive(); }, 10000);
    }

    void clickEntry(int index)
    {
        QRadioButton *button = m_dialog->rgpHosts->findChildren<QRadioButton *>().value(index);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }

private:
    QTemporaryDir m_folder;
    NoDialogs m_dialogs;
    RecordingView m_view;
    CrashReporter m_reporter;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TfrmHosts> m_dialog;
};

// Forged datagrams from a hundred loopback addresses of this namespace.
class Flood
{
public:
    Flood(const QString &text, int count, int perSecond, int pad = 0)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(TestData::binDir() + u"/lanflood"_s,
                        {u"--from"_s, u"127.0.1.1"_s, u"--sources"_s, u"100"_s, u"--rate"_s, QString::number(perSecond),
                         u"--count"_s, QString::number(count), u"--pad"_s, QString::number(pad), u"--text"_s, text});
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

// The longest time the event loop stood still, from a 10 ms timer.
class LongestGap
{
public:
    LongestGap()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.restart());
        });
        m_clock.start();
        m_timer.start();
    }
    qint64 ms() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

long residentKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The queued notifications that name `name` as their host (field 2).
QStringList fromHost(const SortedTextList &queue, const QString &name)
{
    QStringList found;
    for (const QString &entry : queue.entries())
        if (entry.split(u'|').value(2) == name)
            found.append(entry);
    return found;
}

} // namespace

class tst_E2EHosts : public QObject
{
    Q_OBJECT
private slots:
    void scanListsTheHostsOnTheLan();
    void scanWithNoHostOnTheLan();
    void filterIgnoresTheOtherHostUnlessItBypasses();
    void bypassingFloodHoldsNothingBack();
    void announcementFloodDuringAScan();
    void networkSelectionAtStart_data();
    void networkSelectionAtStart();
};

void tst_E2EHosts::scanListsTheHostsOnTheLan()
{
    REQUIRE_LAN();
    LanFixture lan;
    QVERIFY(lan.dm().startedUp());
    HostSimProcess bravo, alpha;
    // Started in the order opposite to their names, with names whose order
    // differs when letter case counts.
    QVERIFY(lan.startHost(bravo, 2, u"Bravo"_s, SampleReplay::records().value(0)));
    QVERIFY(lan.startHost(alpha, 1, u"alpha"_s, SampleReplay::records().value(1)));

    lan.dialog().show();
    QVERIFY(QTest::qWaitForWindowExposed(&lan.dialog()));
    QVERIFY(lan.scan());

    QCOMPARE(lan.dialog().rgpHosts->items(), (QStringList{u"All"_s, u"alpha"_s, u"Bravo"_s}));
    QCOMPARE(lan.dialog().rgpHosts->selectedIndex(), 0);
    QCOMPARE(lan.dialog().lblScan->text(), u"Hosts that answered: 2"_s);
    QCOMPARE(lan.dm().HostFilter(), QString());
    // Every one of the three broadcast probes reached both hosts.
    for (HostSimProcess *host : {&alpha, &bravo})
        for (int i = 0; i < 3; ++i)
            QVERIFY2(!host->waitFor(u"probe"_s, 2000).isEmpty(), qPrintable(host->seen().join(u'\n')));
    QVERIFY(lan.reports().isEmpty());
}

void tst_E2EHosts::scanWithNoHostOnTheLan()
{
    REQUIRE_LAN();
    LanFixture lan;
    QVERIFY(lan.dm().startedUp());
    lan.dialog().show();
    QVERIFY(QTest::qWaitForWindowExposed(&lan.dialog()));
    QTest::mouseClick(lan.dialog().ToolBar->widgetForAction(lan.dialog().ScanItem), Qt::LeftButton);
    QCOMPARE(lan.dialog().lblScan->text(), u"Scanning for hosts…"_s);
    QVERIFY(QuorvaneProcess::waitUntil([&] { return !lan.dialog().scanTimer().isActive(); }, 10000));

    QCOMPARE(lan.dialog().rgpHosts->items(), QStringList{u"All"_s});
    QCOMPARE(lan.dialog().rgpHosts->selectedIndex(), 0);
    QCOMPARE(lan.dialog().lblScan->text(), u"No host answered. Check that this PC is on the same LAN as the hosts, and "
                                            "that the firewall lets UDP 58092 out to the hosts and UDP 58091 in."_s);
    QVERIFY(lan.reports().isEmpty());
}

void tst_E2EHosts::filterIgnoresTheOtherHostUnlessItBypasses()
{
    REQUIRE_LAN();
    LanFixture lan;
    QVERIFY(lan.dm().startedUp());
    HostSimProcess alpha, bravo;
    QVERIFY(lan.startHost(alpha, 1, u"alpha"_s, SampleReplay::records().value(0)));
    QVERIFY(lan.startHost(bravo, 2, u"Bravo"_s, SampleReplay::records().value(1)));

    lan.dialog().show();
    QVERIFY(QTest::qWaitForWindowExposed(&lan.dialog()));
    QVERIFY(lan.scan());
    QCOMPARE(lan.dialog().rgpHosts->items(), (QStringList{u"All"_s, u"alpha"_s, u"Bravo"_s}));
    lan.clickEntry(1);
    QCOMPARE(lan.dm().HostFilter(), u"alpha"_s);
    lan.dialog().close();

    TDM &dm = lan.dm();
    // As if a transfer ran: what is accepted stays queued where the test sees it.
    dm.holdUpdates(true);
    bravo.command(u"notify"_s);
    QVERIFY(!bravo.waitFor(u"notified"_s).isEmpty());
    alpha.command(u"notify"_s);
    QVERIFY(!alpha.waitFor(u"notified"_s).isEmpty());
    // The filtered host's notification, sent after the other's, is in; the other is not.
    QVERIFY(QuorvaneProcess::waitUntil([&] { return !fromHost(dm.PendingUpdates(), u"alpha"_s).isEmpty(); }, 5000));
    QCOMPARE(fromHost(dm.PendingUpdates(), u"Bravo"_s), QStringList());

    bravo.command(u"bypass 0"_s);
    QVERIFY(!bravo.waitFor(u"ok bypass"_s).isEmpty());
    bravo.command(u"notify"_s);
    QVERIFY(!bravo.waitFor(u"notified"_s).isEmpty());
    QVERIFY(QuorvaneProcess::waitUntil([&] { return !fromHost(dm.PendingUpdates(), u"Bravo"_s).isEmpty(); }, 5000));
    const QStringList bypassing = fromHost(dm.PendingUpdates(), u"Bravo"_s);
    QCOMPARE(bypassing.size(), 1);
    QCOMPARE(bypassing[0].split(u'|').value(3), u"0"_s);

    // Released, both accepted notifications are fetched and imported.
    dm.holdUpdates(false);
    // The transfers run on this thread's event loop, which must keep turning.
    bool alphaServed = false, bravoServed = false;
    QVERIFY(QuorvaneProcess::waitUntil([&] {
        alphaServed = alphaServed || !alpha.waitFor(u"served"_s, 0).isEmpty();
        bravoServed = bravoServed || !bravo.waitFor(u"served"_s, 0).isEmpty();
        return alphaServed && bravoServed;
    }));
    QVERIFY(QuorvaneProcess::waitUntil([&] { return dm.PendingUpdates().isEmpty() && !dm.TransferBusy(); }, 5000));
    DatabaseReader store(lan.database());
    QCOMPARE(store.value(u"SELECT COUNT(*) FROM ScoreB"_s).toInt(), 1);
    // The feed status names the host filtered and the host of the last update.
    QCOMPARE(dm.feed().hostFilter(), u"alpha"_s);
    QVERIFY(dm.feed().lastUpdate());
    QVERIFY2(QStringList({u"alpha"_s, u"Bravo"_s}).contains(dm.feed().lastUpdate()->host),
             qPrintable(dm.feed().lastUpdate()->host));
    QVERIFY(!dm.feed().lastFailure());
    QVERIFY(lan.reports().isEmpty());
}

// The operator follows alpha; a hundred addresses send notifications with
// the bypass "0" naming a host that accepts and never answers. Each of
// alpha's records is imported within a second of its notification.
void tst_E2EHosts::bypassingFloodHoldsNothingBack()
{
    REQUIRE_LAN();
    LanFixture lan;
    QVERIFY(lan.dm().startedUp());
    const QStringList records = SampleReplay::records();
    HostSimProcess alpha, silent;
    QVERIFY(lan.startHost(alpha, 1, u"alpha"_s, records.value(0)));
    TestNetwork::prepare(silent.process(), g_lan.hosts[2], HostSimProcess::binary(),
                         {u"--name"_s, u"SILENT"_s, u"--fault"_s, u"silent"_s, u"--allow"_s, u"10.77.0.0/24"_s,
                          u"--record"_s, records.value(0)});
    QVERIFY(silent.startPrepared());
    TDM &dm = lan.dm();
    dm.setHostFilter(u"alpha"_s);

    int imported = 0;
    QObject::connect(&dm.feed(), &FeedStatus::changed, &dm, [&, last = QDateTime()]() mutable {
        const auto &update = dm.feed().lastUpdate();
        if (update && update->host == u"alpha"_s && update->at != last) {
            last = update->at;
            ++imported;
        }
    });
    alpha.command(u"notify"_s);
    QVERIFY(QuorvaneProcess::waitUntil([&] { return imported == 1; }, 5000));

    Flood flood(u"UPDATE|0%n|FORGED|0|%1|^"_s.arg(g_lan.addresses[2]), 12 * 20, 20);
    QTest::qWait(1000);
    for (int i = 1; i <= 5; ++i) {
        QElapsedTimer sinceNotified;
        sinceNotified.start();
        alpha.command(u"record "_s + records.value(i));
        if (!QuorvaneProcess::waitUntil([&] { return imported == i + 1; }, 1000)) {
            const bool late = QuorvaneProcess::waitUntil([&] { return imported == i + 1; }, 10000);
            QFAIL(qPrintable(u"alpha's record %1 not imported within 1 s (%2)"_s.arg(i).arg(
                late ? u"after %1 ms"_s.arg(sinceNotified.elapsed()) : u"not within 11 s"_s)));
        }
        QVERIFY2(flood.running(), "the flood lasts while the records come");
        QTest::qWait(1500 - int(sinceNotified.elapsed() % 1500));
    }
    QCOMPARE(dm.HostFilter(), u"alpha"_s);
}

// 60,000 announcements with unique names during a scan, half of them 8,000
// bytes long, from a hundred addresses, while two real hosts answer: memory
// stays put, the event loop never stands still for long, and the list shows
// the real hosts with as many others as it holds, counted as listed.
void tst_E2EHosts::announcementFloodDuringAScan()
{
    REQUIRE_LAN();
    LanFixture lan;
    QVERIFY(lan.dm().startedUp());
    HostSimProcess alpha, bravo;
    QVERIFY(lan.startHost(alpha, 1, u"alpha"_s, SampleReplay::records().value(0)));
    QVERIFY(lan.startHost(bravo, 2, u"Bravo"_s, SampleReplay::records().value(1)));
    lan.dialog().show();
    QVERIFY(QTest::qWaitForWindowExposed(&lan.dialog()));
    QTest::qWait(200);
    const long before = residentKiB();

    LongestGap gap;
    // The scan is ended by hand once the flood is over.
    lan.dialog().scanTimer().setInterval(60000);
    QTest::mouseClick(lan.dialog().ToolBar->widgetForAction(lan.dialog().ScanItem), Qt::LeftButton);
    QVERIFY(QuorvaneProcess::waitUntil([&] { return lan.dm().DiscoveredHosts().count() == 2; }, 5000));
    {
        Flood longNames(u"TARNWELL|%n|^"_s, 30000, 10000, 7990);
        Flood shortNames(u"TARNWELL|forged-%n-%s|^"_s, 30000, 10000);
        QVERIFY(QuorvaneProcess::waitUntil([&] { return !longNames.running() && !shortNames.running(); }, 30000));
        QTest::qWait(200);
    }
    const long grownKiB = residentKiB() - before;
    QVERIFY2(grownKiB < 30 * 1024, qPrintable(u"memory grew by %1 KiB"_s.arg(grownKiB)));
    QCOMPARE(lan.dm().DiscoveredHosts().count(), DatagramHandler::MaxDiscoveredHosts);

    // Stragglers may still arrive after the scan's end; they are not shown.
    const QStringList discovered = lan.dm().DiscoveredHosts().entries();
    lan.dialog().ScanTimerTimer();
    RadioList &list = *lan.dialog().rgpHosts;
    QCOMPARE(list.items().mid(1), discovered);
    QVERIFY(list.items().contains(u"alpha"_s));
    QVERIFY(list.items().contains(u"Bravo"_s));
    QCOMPARE(lan.dialog().lblScan->text(), u"Hosts that answered: %1"_s.arg(list.count() - 1));
    // Not a speed target: a freeze of seconds is the fault looked for.
    QVERIFY2(gap.ms() < 1000, qPrintable(u"the event loop stood still for %1 ms"_s.arg(gap.ms())));
}

void tst_E2EHosts::networkSelectionAtStart_data()
{
    QTest::addColumn<QString>("secondAddress");
    QTest::addColumn<bool>("asked");
    QTest::newRow("two addresses: asked before anything else") << u"192.168.77.2/24"_s << true;
    QTest::newRow("one address: not asked") << QString() << false;
}

void tst_E2EHosts::networkSelectionAtStart()
{
    QFETCH(QString, secondAddress);
    QFETCH(bool, asked);
    REQUIRE_LAN();
    if (!XvfbDisplay::available())
        QSKIP("Xvfb and xdotool are needed (scripts/packages.txt)");

    TestNetwork network(asked ? u"nic2"_s : u"nic1"_s);
    const QString ns = network.addHost(u"q"_s);
    network.joinOnLan({ns});
    if (asked)
        network.addAddress(ns, secondAddress);
    QVERIFY(network.ok());

    XvfbDisplay display(ns);
    QVERIFY2(!display.display().isEmpty(), "Xvfb did not come up");
    QTemporaryDir home;
    QuorvaneProcess quorvane(home.path());
    QProcessEnvironment env = quorvane.process().processEnvironment();
    display.addTo(env);
    env.insert(u"LC_ALL"_s, u"C"_s);
    quorvane.process().setProcessEnvironment(env);
    TestNetwork::prepare(quorvane.process(), ns, QuorvaneProcess::binary(), {});
    quorvane.startPrepared();

    const QString db = quorvane.dataDir() + u"TWUData/TWUDatabase.sqlite"_s;
    const auto storeUp = [&] { return QFile::exists(db) && DatabaseReader(db).tables().contains(u"ScoreB"_s); };
    // Titles as the window system has them (Qt may add the application's name).
    const QString selection = u"^Network Selection"_s;
    const QString mainWindow = u"^Quorvane v ?[0-9]"_s;
    if (asked) {
        QStringList windows;
        QVERIFY2(QuorvaneProcess::waitUntil([&] { return !(windows = display.windowsNamed(selection)).isEmpty(); }),
                 "the network selection dialog never showed");
        // Start-up waits for the answer: no store, no main window yet.
        QTest::qWait(500);
        QVERIFY(!storeUp());
        QCOMPARE(display.windowsNamed(mainWindow), QStringList());
        QVERIFY(display.pressKey(windows.first(), u"Return"_s)); // OK, the default button
        QVERIFY2(QuorvaneProcess::waitUntil([&] { return display.windowsNamed(selection).isEmpty(); }),
                 "Enter did not close the dialog");
    }
    QVERIFY2(QuorvaneProcess::waitUntil([&] { return !display.windowsNamed(mainWindow).isEmpty(); }),
             "the main window never showed");
    QVERIFY(storeUp());
    QCOMPARE(display.windowsNamed(selection), QStringList());
    QVERIFY(quorvane.process().state() == QProcess::Running);
    QVERIFY(quorvane.terminate());
    QCOMPARE(quorvane.process().exitCode(), 0);
}

int main(int argc, char *argv[])
{
    makeLanAndJoinIt();
    QApplication app(argc, argv);
    tst_E2EHosts test;
    const int result = QTest::qExec(&test, argc, argv);
    g_lan.network.reset();
    return result;
}

#include "tst_e2e_hosts.moc"
