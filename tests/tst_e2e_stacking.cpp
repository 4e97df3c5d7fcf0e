// The real program on a virtual X display with a window manager (openbox),
// fed by the scoring-host simulator, all inside a named network namespace.
// Windows that come up by themselves, the dive window with each dive record
// and the error window with each report, never cover what the operator is
// working with: an open menu of the main window, the modal host dialog. The
// overlays open where they were left, and at (100, 100) the first time. A
// mixer capturing an overlay by its id or caption always finds it: the dive
// window is there, in the background colour, before the first dive, and an
// overlay closed with the manager's close keeps its id and comes back.
#include "support/HostSimProcess.h"
#include "support/QuorvaneProcess.h"
#include "support/SampleReplay.h"
#include "support/TestData.h"
#include "support/TestNetwork.h"
#include "support/XvfbDisplay.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
// Numbers (counted from 1) of the individual dive records of the sample.
QList<int> diveRecords()
{
    QList<int> numbers;
    int number = 0;
    for (const QString &record : SampleReplay::records()) {
        ++number;
        const QStringList items = record.split(u'|');
        if (items.value(30) == u"1"_s && items.value(46) == u"F"_s)
            numbers.append(number);
    }
    return numbers;
}

// Quorvane, a window manager and a scoring host on one display.
class Desk
{
public:
    explicit Desk(const QString &name) : m_network(name)
    {
        m_ns = m_network.addHost(u"q"_s);
        if (!m_network.ok())
            return;
        m_display = std::make_unique<XvfbDisplay>(m_ns);
        if (m_display->display().isEmpty())
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        m_display->addTo(env);
        m_wm.setProcessEnvironment(env);
        m_wm.setStandardOutputFile(QProcess::nullDevice());
        m_wm.setStandardErrorFile(QProcess::nullDevice());
        TestNetwork::prepare(m_wm, m_ns, u"openbox"_s, {});
        m_wm.start();
        m_up = m_wm.waitForStarted(5000)
            // The manager has taken the screen once it names itself on the root window.
            && QuorvaneProcess::waitUntil(
                   [&] { return m_display->run(u"xprop"_s, {u"-root"_s, u"_NET_SUPPORTING_WM_CHECK"_s}).contains(u"window id"_s); },
                   10000);
    }

    ~Desk()
    {
        m_host.reset();
        m_quorvane.reset();
        if (m_wm.state() != QProcess::NotRunning) {
            m_wm.terminate();
            if (!m_wm.waitForFinished(5000))
                m_wm.kill();
            m_wm.waitForFinished(5000);
        }
    }

    bool up() const { return m_up; }
    XvfbDisplay &display() { return *m_display; }
    QuorvaneProcess &quorvane() { return *m_quorvane; }
    HostSimProcess &host() { return *m_host; }

    // `ini`: the settings file it finds, none when empty.
    bool start(const QString &home, const QByteArray &ini = {})
    {
        m_quorvane = std::make_unique<QuorvaneProcess>(home);
        if (!ini.isEmpty()) {
            QDir().mkpath(m_quorvane->dataDir());
            QFile file(m_quorvane->dataDir() + u"Quorvane.ini"_s);
            if (!file.open(QIODevice::WriteOnly) || file.write(ini) != ini.size())
                return false;
        }
        QProcessEnvironment env = m_quorvane->process().processEnvironment();
        m_display->addTo(env);
        env.insert(u"LC_ALL"_s, u"C"_s);
        m_quorvane->process().setProcessEnvironment(env);
        TestNetwork::prepare(m_quorvane->process(), m_ns, QuorvaneProcess::binary(), {});
        m_quorvane->startPrepared();
        if (!QuorvaneProcess::waitUntil([&] { return !m_display->windowsNamed(u"^Quorvane v ?[0-9]"_s).isEmpty(); }))
            return false;
        m_host = std::make_unique<HostSimProcess>();
        TestNetwork::prepare(m_host->process(), m_ns, HostSimProcess::binary(),
                             {u"--name"_s, u"DIVE"_s, u"--replay"_s, SampleReplay::path()});
        return m_host->startPrepared();
    }

    // Makes record `number` current and waits until Quorvane fetched it.
    bool send(int number)
    {
        m_host->command(u"goto %1"_s.arg(number));
        return !m_host->waitFor(u"served"_s).isEmpty();
    }

    QString window(const QString &title) { return m_display->windowsNamed(title).value(0); }

    // The child of the root that holds `window`: the manager's frame around it.
    QString frameOf(const QString &window) const
    {
        QString current = window;
        for (int depth = 0; depth < 8 && !current.isEmpty(); ++depth) {
            const QString tree = m_display->run(u"xwininfo"_s, {u"-tree"_s, u"-id"_s, current});
            const QRegularExpression root(u"Root window id: (0x[0-9a-f]+)"_s);
            const QRegularExpression parent(u"Parent window id: (0x[0-9a-f]+)"_s);
            const QString rootId = root.match(tree).captured(1);
            const QString parentId = parent.match(tree).captured(1);
            if (parentId.isEmpty())
                return {};
            if (parentId == rootId)
                return current;
            current = QString::number(parentId.mid(2).toULongLong(nullptr, 16));
        }
        return {};
    }

    // Where a window is on the screen, with the manager's frame around it.
    QPoint framePlace(const QString &window) const
    {
        const QString info = m_display->run(u"xwininfo"_s, {u"-id"_s, frameOf(window)});
        const auto value = [&](const char *key) {
            return QRegularExpression(QLatin1String(key) + u":\\s+(-?\\d+)"_s).match(info).captured(1).toInt();
        };
        return {value("Absolute upper-left X"), value("Absolute upper-left Y")};
    }

    bool viewable(const QString &window) const
    {
        return m_display->run(u"xwininfo"_s, {u"-id"_s, window}).contains(u"IsViewable"_s);
    }

    // The windows on top of the screen that are shown, topmost first.
    QStringList shownStack() const
    {
        QStringList shown;
        for (const QString &id : m_display->stackingOrder())
            if (viewable(id))
                shown << id;
        return shown;
    }

    // Whether `upper` (a top-level window, a frame or a menu) is above each of `lower`.
    bool above(const QString &upper, const QStringList &lower) const
    {
        const QStringList order = m_display->stackingOrder();
        const qsizetype top = order.indexOf(upper);
        if (top < 0)
            return false;
        for (const QString &window : lower) {
            const qsizetype index = order.indexOf(window);
            if (index < 0 || index < top)
                return false;
        }
        return true;
    }

    // The whole screen, as the X server has it, into `file`.
    bool shot(const QString &file) const
    {
        const QString root = QRegularExpression(u"Window id: (0x[0-9a-f]+)"_s)
                                 .match(m_display->run(u"xwininfo"_s, {u"-root"_s}))
                                 .captured(1);
        return !m_display->run(TestData::binDir() + u"/quorvane_windowshot"_s, {root, file}).isEmpty();
    }

    // Clicks at `x`, `y` inside a window.
    bool click(const QString &window, int x, int y) const
    {
        return !m_display
                    ->run(u"xdotool"_s, {u"mousemove"_s, u"--window"_s, window, QString::number(x), QString::number(y),
                                         u"click"_s, u"1"_s, u"getmouselocation"_s})
                    .isEmpty();
    }

    // What a mixer capturing `window` by its id gets, into `file`; false
    // when the server gives nothing (no such window, or one not mapped).
    bool capture(const QString &window, const QString &file) const
    {
        QFile::remove(file);
        return !m_display->run(TestData::binDir() + u"/quorvane_windowshot"_s, {window, file}).isEmpty();
    }

    // The window still exists on the server, mapped or not.
    bool exists(const QString &window) const
    {
        return m_display->run(u"xwininfo"_s, {u"-id"_s, window}).contains(u"Map State:"_s);
    }

    // Exists, hidden: a capture by its id waits for it to be mapped again.
    bool unmapped(const QString &window) const
    {
        return m_display->run(u"xwininfo"_s, {u"-id"_s, window}).contains(u"Map State: IsUnMapped"_s);
    }

    // The window manager's close, as its title-bar button sends it (WM_DELETE_WINDOW).
    bool closeByManager(const QString &window) const
    {
        return m_display->succeeds(u"wmctrl"_s, {u"-i"_s, u"-c"_s, window});
    }

    bool key(const QString &key) const
    {
        return !m_display->run(u"xdotool"_s, {u"key"_s, key, u"getmouselocation"_s}).isEmpty();
    }

private:
    TestNetwork m_network;
    QString m_ns;
    std::unique_ptr<XvfbDisplay> m_display;
    QProcess m_wm;
    bool m_up = false;
    std::unique_ptr<QuorvaneProcess> m_quorvane;
    std::unique_ptr<HostSimProcess> m_host;
};

QString sectionOf(const QString &ini, const QString &section)
{
    return ini.section(u"["_s + section + u"]"_s, 1).section(u'[', 0, 0);
}
} // namespace

class tst_E2EStacking : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void overlaysOpenWhereTheyWereLeft();
    void operatorsMenuAndDialogStayOnTop();
    void diveWindowIsOnAirBeforeTheFirstDive();
    void closedOverlaysKeepTheirIdAndComeBack();

private:
    QString m_shots;
    QTemporaryDir m_scratch;
    QList<int> m_dives;
};

void tst_E2EStacking::initTestCase()
{
    QUORVANE_REQUIRE_TEST_NETWORK();
    if (!XvfbDisplay::available() || QStandardPaths::findExecutable(u"openbox"_s).isEmpty()
        || QStandardPaths::findExecutable(u"xprop"_s).isEmpty() || QStandardPaths::findExecutable(u"wmctrl"_s).isEmpty())
        QSKIP("Xvfb, xdotool, x11-utils, openbox and wmctrl are needed (scripts/packages.txt)");
    // Shots go to QUORVANE_E2E_SHOTS when it names a folder, to be looked at.
    m_shots = qEnvironmentVariable("QUORVANE_E2E_SHOTS", m_scratch.path());
    QVERIFY(QDir().mkpath(m_shots));
    m_dives = diveRecords();
    QVERIFY(m_dives.size() >= 6);
}

// A window manager puts a frame around each window; the place kept is the
// frame's, and it must not creep by the title bar from run to run.
void tst_E2EStacking::overlaysOpenWhereTheyWereLeft()
{
    Desk desk(u"place"_s);
    QVERIFY2(desk.up(), "Xvfb and openbox did not come up");
    QTemporaryDir home;
    for (int run = 1; run <= 2; ++run) {
        QVERIFY2(desk.start(home.path()), "Quorvane or the host did not start");
        for (const char *title : {"^Start List$", "^Result$", "^Judges$"}) {
            const QString window = desk.window(QLatin1String(title));
            QVERIFY2(!window.isEmpty(), title);
            QCOMPARE(desk.framePlace(window), QPoint(100, 100));
        }
        QVERIFY(desk.send(m_dives[0]));
        QString dive;
        QVERIFY(QuorvaneProcess::waitUntil([&] { return !(dive = desk.window(u"^Dive$"_s)).isEmpty() && desk.viewable(dive); }));
        QVERIFY(QuorvaneProcess::waitUntil([&] { return desk.framePlace(dive) == QPoint(100, 100); }, 5000));
        QVERIFY(desk.shot(QDir(m_shots).filePath(u"place-run%1.png"_s.arg(run))));
        QVERIFY(desk.quorvane().terminate());
        QFile settings(desk.quorvane().dataDir() + u"Quorvane.ini"_s);
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QString ini = QString::fromUtf8(settings.readAll());
        for (const QString &section : {u"Dive"_s, u"Start"_s, u"Ranking"_s, u"Judges"_s}) {
            const QString keys = sectionOf(ini, section);
            QVERIFY2(keys.contains(u"Top=100\n"_s) && keys.contains(u"Left=100\n"_s),
                     qPrintable(u"run %1, [%2]: %3"_s.arg(run).arg(section, ini)));
        }
    }
}

void tst_E2EStacking::operatorsMenuAndDialogStayOnTop()
{
    Desk desk(u"stack"_s);
    QVERIFY2(desk.up(), "Xvfb and openbox did not come up");
    QTemporaryDir home;
    // The dive window where the Language menu and the host dialog open, so
    // that a dive window raised over them would hide part of them.
    QVERIFY2(desk.start(home.path(), "[Dive]\nTop=20\nLeft=560\n"), "Quorvane or the host did not start");
    const QString main = desk.window(u"^Quorvane v ?[0-9]"_s);
    const QStringList lists{desk.frameOf(desk.window(u"^Start List$"_s)), desk.frameOf(desk.window(u"^Result$"_s)),
                            desk.frameOf(desk.window(u"^Judges$"_s))};
    QVERIFY(desk.send(m_dives[0]));
    QString dive;
    QVERIFY(QuorvaneProcess::waitUntil([&] { return !(dive = desk.window(u"^Dive$"_s)).isEmpty() && desk.viewable(dive); }));
    const QString diveFrame = desk.frameOf(dive);
    QVERIFY(!diveFrame.isEmpty());
    // It came up without taking the keyboard from the operator.
    QVERIFY(desk.display().focusedWindow() != dive);

    // The Language menu: the third item of the main window's toolbar.
    const QStringList before = desk.shownStack();
    QVERIFY(desk.click(main, 115, 25));
    QString menu;
    QVERIFY2(QuorvaneProcess::waitUntil([&] {
                 const QStringList now = desk.shownStack();
                 for (const QString &id : now)
                     if (!before.contains(id))
                         menu = id;
                 return !menu.isEmpty();
             }),
             "the Language menu did not open");
    QVERIFY(desk.above(menu, {diveFrame}));
    for (int i = 1; i <= 2; ++i) {
        QVERIFY(desk.send(m_dives[i]));
        QTest::qWait(500); // the manager restacks after the program asked
        QVERIFY2(desk.viewable(menu), "the menu closed when a dive record came");
        QVERIFY2(desk.above(menu, {diveFrame}), qPrintable(desk.display().stackingOrder().join(u' ')));
    }
    QVERIFY(desk.shot(QDir(m_shots).filePath(u"stack-1-menu.png"_s)));
    QVERIFY(desk.key(u"Escape"_s));
    QVERIFY(QuorvaneProcess::waitUntil([&] { return !desk.viewable(menu); }));

    // The host dialog, modal.
    QVERIFY(desk.click(main, 60, 25));
    QString hosts;
    QVERIFY2(QuorvaneProcess::waitUntil([&] { return !(hosts = desk.window(u"^Hosts$"_s)).isEmpty() && desk.viewable(hosts); }),
             "the host dialog did not open");
    const QString hostsFrame = desk.frameOf(hosts);
    for (int i = 3; i <= 4; ++i) {
        QVERIFY(desk.send(m_dives[i]));
        QTest::qWait(500);
        QVERIFY2(desk.above(hostsFrame, {diveFrame}), qPrintable(desk.display().stackingOrder().join(u' ')));
    }
    QCOMPARE(desk.display().focusedWindow(), hosts);
    QVERIFY(desk.shot(QDir(m_shots).filePath(u"stack-2-hosts.png"_s)));
    QVERIFY(desk.key(u"Escape"_s));
    QVERIFY(QuorvaneProcess::waitUntil([&] { return !desk.viewable(hosts); }));

    // A fetch that fails: the error window comes up over the overlays.
    const QStringList overlays = lists + QStringList{diveFrame};
    desk.host().command(u"fault refuse"_s);
    QVERIFY(!desk.host().waitFor(u"ok fault"_s).isEmpty());
    desk.host().command(u"goto %1"_s.arg(m_dives[5]));
    QString errors;
    QVERIFY2(QuorvaneProcess::waitUntil([&] {
                 return !(errors = desk.window(u"^Quorvane - errors$"_s)).isEmpty() && desk.viewable(errors);
             }),
             "the error window did not show");
    const QString errorsFrame = desk.frameOf(errors);
    QVERIFY(QuorvaneProcess::waitUntil([&] { return desk.above(errorsFrame, overlays); }, 5000));
    QVERIFY(desk.display().focusedWindow() != errors);
    QVERIFY(desk.shot(QDir(m_shots).filePath(u"stack-3-errors.png"_s)));

    // The dive window is raised over it by the next dive; the next report
    // brings it back on top.
    desk.host().command(u"fault none"_s);
    QVERIFY(!desk.host().waitFor(u"ok fault"_s).isEmpty());
    QVERIFY(desk.display().raise(dive));
    QVERIFY(QuorvaneProcess::waitUntil([&] { return desk.above(diveFrame, {errorsFrame}); }, 5000));
    desk.host().command(u"fault refuse"_s);
    QVERIFY(!desk.host().waitFor(u"ok fault"_s).isEmpty());
    desk.host().command(u"goto %1"_s.arg(m_dives[2]));
    QVERIFY2(QuorvaneProcess::waitUntil([&] { return desk.above(errorsFrame, overlays); }, 5000),
             qPrintable(desk.display().stackingOrder().join(u' ')));
    QVERIFY(desk.shot(QDir(m_shots).filePath(u"stack-4-errors-again.png"_s)));
    QVERIFY(desk.quorvane().terminate());
}

// `ximagesrc xname=Dive` takes the first window of that name and, finding
// none, the whole desktop: before any record there is one, mapped, that a
// capture by its id reads in the background colour. Never filled, it leaves
// the [Dive] section as it found it.
void tst_E2EStacking::diveWindowIsOnAirBeforeTheFirstDive()
{
    Desk desk(u"early"_s);
    QVERIFY2(desk.up(), "Xvfb and openbox did not come up");
    QTemporaryDir home;
    // ClBack 0x3366CC in the Windows layout: red 0xCC, green 0x66, blue 0x33.
    QVERIFY2(desk.start(home.path(), "[Colours]\nClBack=3368652\n"), "Quorvane or the host did not start");
    const QStringList dives = desk.display().windowsNamed(u"^Dive$"_s);
    QCOMPARE(dives.size(), 1);
    const QString dive = dives.front();
    QVERIFY(QuorvaneProcess::waitUntil([&] { return desk.viewable(dive); }, 5000));
    QVERIFY(QuorvaneProcess::waitUntil([&] { return desk.framePlace(dive) == QPoint(100, 100); }, 5000));
    const QString file = QDir(m_shots).filePath(u"early-dive.png"_s);
    QVERIFY(QuorvaneProcess::waitUntil([&] { return desk.capture(dive, file); }, 5000));
    QImage shot;
    QVERIFY(QuorvaneProcess::waitUntil([&] { return desk.capture(dive, file) && shot.load(file)
                                                    && shot.pixelColor(shot.width() / 2, shot.height() / 2) == QColor(0xCC, 0x66, 0x33); },
                                       5000));
    QCOMPARE(shot.size(), QSize(298, 153));
    QCOMPARE(shot.pixelColor(1, 1), QColor(0xCC, 0x66, 0x33));
    // It came up without the keyboard: the operator's window has it.
    QVERIFY(desk.display().focusedWindow() != dive);

    QVERIFY(desk.quorvane().terminate());
    QCOMPARE(desk.quorvane().process().exitCode(), 0);
    QFile settings(desk.quorvane().dataDir() + u"Quorvane.ini"_s);
    QVERIFY(settings.open(QIODevice::ReadOnly));
    const QString ini = QString::fromUtf8(settings.readAll());
    QVERIFY2(!ini.contains(u"[Dive]"_s), qPrintable(ini));
    QVERIFY2(sectionOf(ini, u"Start"_s).contains(u"Top=100\n"_s), qPrintable(ini));
}

// Closed with the title bar's close (the manager's WM_DELETE_WINDOW), an
// overlay is only unmapped: a capture by its id finds the same window, and
// the next record it follows maps it again. The main window's close still
// ends the program, writing every place.
void tst_E2EStacking::closedOverlaysKeepTheirIdAndComeBack()
{
    Desk desk(u"close"_s);
    QVERIFY2(desk.up(), "Xvfb and openbox did not come up");
    QTemporaryDir home;
    QVERIFY2(desk.start(home.path(), "[General]\nTWStart=1\nTWJudges=1\n"), "Quorvane or the host did not start");
    // The sample starts with a start list, a judging panel, then dives.
    const QStringList records = SampleReplay::records();
    QCOMPARE(records.value(0).split(u'|').value(30), u"6"_s);
    QCOMPARE(records.value(1).split(u'|').value(30), u"7"_s);

    struct Case
    {
        QString title;
        int record; // the next record it follows
    };
    const Case cases[] = {{u"^Start List$"_s, 1}, {u"^Judges$"_s, 2}, {u"^Result$"_s, m_dives[0]}, {u"^Dive$"_s, m_dives[1]}};
    for (const Case &c : cases) {
        const QString window = desk.window(c.title);
        QVERIFY2(!window.isEmpty(), qPrintable(c.title));
        const QString file = QDir(m_shots).filePath(u"close-%1.png"_s.arg(QString(c.title).remove(u'^').remove(u'$').remove(u' ')));
        QVERIFY2(QuorvaneProcess::waitUntil([&] { return desk.viewable(window) && desk.capture(window, file); }, 5000),
                 qPrintable(c.title));

        QVERIFY(desk.closeByManager(window));
        QVERIFY2(QuorvaneProcess::waitUntil([&] { return !desk.viewable(window); }, 5000), qPrintable(c.title));
        QTest::qWait(300); // a destroyed window would be gone by now
        QVERIFY2(desk.exists(window), qPrintable(c.title + u": the native window went"_s));
        QCOMPARE(desk.display().windowsNamed(c.title), QStringList{window});
        QVERIFY2(desk.unmapped(window), qPrintable(c.title));

        QVERIFY(desk.send(c.record));
        QVERIFY2(QuorvaneProcess::waitUntil([&] { return desk.viewable(window); }, 5000),
                 qPrintable(c.title + u": not back with the next record"_s));
        QCOMPARE(desk.display().windowsNamed(c.title), QStringList{window});
        QVERIFY2(QuorvaneProcess::waitUntil([&] { return desk.capture(window, file); }, 5000), qPrintable(c.title));
        // Back without taking the keyboard from the operator.
        QVERIFY(desk.display().focusedWindow() != window);
    }

    // Closed again, then the program ends by its main window's close.
    const QString start = desk.window(u"^Start List$"_s);
    QVERIFY(desk.closeByManager(start));
    QVERIFY(QuorvaneProcess::waitUntil([&] { return !desk.viewable(start); }, 5000));
    QVERIFY(desk.closeByManager(desk.window(u"^Quorvane v ?[0-9]"_s)));
    QVERIFY2(desk.quorvane().endsWith(0), "the main window's close did not end the program");
    QFile settings(desk.quorvane().dataDir() + u"Quorvane.ini"_s);
    QVERIFY(settings.open(QIODevice::ReadOnly));
    const QString ini = QString::fromUtf8(settings.readAll());
    for (const QString &section : {u"Dive"_s, u"Start"_s, u"Ranking"_s, u"Judges"_s})
        QVERIFY2(sectionOf(ini, section).contains(u"Left=100\n"_s), qPrintable(u"[%1]: %2"_s.arg(section, ini)));
}

QTEST_GUILESS_MAIN(tst_E2EStacking)
#include "tst_e2e_stacking.moc"
