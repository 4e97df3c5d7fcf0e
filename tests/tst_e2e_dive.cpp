// The dive window of the real program on a virtual X display, fed by the
// scoring-host simulator, all inside a named network namespace: a switch
// between an individual and a synchronised event keeps the one X window a
// mixer captures by its id, and what the window shows follows the switch.
#include "support/HostSimProcess.h"
#include "support/QuorvaneProcess.h"
#include "support/SampleReplay.h"
#include "support/TestData.h"
#include "support/TestNetwork.h"
#include "support/XvfbDisplay.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {
// Numbers (counted from 1, as hostsim's goto takes them) of dive records:
// individual ones when `synchro` is false, pairs when it is true.
QList<int> diveRecords(bool synchro)
{
    QList<int> numbers;
    int number = 0;
    for (const QString &record : SampleReplay::records()) {
        ++number;
        const QStringList items = record.split(u'|');
        // Item 30 the mode, item 46 the pair flag, item 50 the penalty: a dive
        // without one, so no banner covers the dive row.
        if (items.value(30) == u"1"_s && items.value(46) == (synchro ? u"T"_s : u"F"_s)
            && items.value(50) == u"0"_s)
            numbers.append(number);
    }
    return numbers;
}

int darkPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += (c.red() < 96 && c.green() < 96 && c.blue() < 96) ? 1 : 0;
        }
    return count;
}

// Which variant a shot of the window shows: the pair variant has the
// execution judges' caption "E:" at the left of the row where the
// individual one has nothing.
std::optional<bool> variantShown(const QImage &shot)
{
    if (shot.size() != QSize(298, 153))
        return std::nullopt;
    return darkPixels(shot, {8, 78, 15, 19}) > 10;
}
} // namespace

class tst_E2EDive : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void switchingEventsKeepsTheCapturedWindow();
    void displaysNeverShareANumber();
};

void tst_E2EDive::initTestCase()
{
    QUORVANE_REQUIRE_TEST_NETWORK();
    if (!XvfbDisplay::available())
        QSKIP("Xvfb and xdotool are needed (scripts/packages.txt)");
}

void tst_E2EDive::switchingEventsKeepsTheCapturedWindow()
{
    const QList<int> individual = diveRecords(false);
    const QList<int> pairs = diveRecords(true);
    QVERIFY(individual.size() >= 2 && !pairs.isEmpty());

    TestNetwork network(u"dive"_s);
    const QString ns = network.addHost(u"q"_s);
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
    QVERIFY2(QuorvaneProcess::waitUntil([&] { return !display.windowsNamed(u"^Quorvane v ?[0-9]"_s).isEmpty(); }),
             "the main window never showed");

    HostSimProcess host;
    TestNetwork::prepare(host.process(), ns, HostSimProcess::binary(),
                         {u"--name"_s, u"DIVE"_s, u"--replay"_s, SampleReplay::path()});
    QVERIFY(host.startPrepared());

    // Shots go to QUORVANE_E2E_SHOTS when it names a folder, to be looked at.
    QTemporaryDir scratch;
    const QString shotsFolder = qEnvironmentVariable("QUORVANE_E2E_SHOTS", scratch.path());
    QVERIFY(QDir().mkpath(shotsFolder));
    const QString shotTool = TestData::binDir() + u"/quorvane_windowshot"_s;

    QString captured; // the id of the dive window, as a mixer would capture it
    struct Step
    {
        const char *name;
        int record;
        bool synchro;
    };
    const Step steps[] = {{"1-individual", individual[0], false},
                          {"2-synchro", pairs[0], true},
                          {"3-individual", individual[1], false}};
    for (const Step &step : steps) {
        host.command(u"goto %1"_s.arg(step.record));
        QVERIFY2(!host.waitFor(u"served"_s).isEmpty(), step.name);

        QStringList windows;
        QVERIFY2(QuorvaneProcess::waitUntil([&] { return !(windows = display.windowsNamed(u"^Dive$"_s)).isEmpty(); }),
                 "the dive window never showed");
        QCOMPARE(windows.size(), 1);
        if (captured.isEmpty())
            captured = windows.first();
        qInfo("%s: record %d, dive window id %s", step.name, step.record, qPrintable(windows.first()));
        QCOMPARE(windows.first(), captured);

        // Read back from the server as a capture reads it, until the switch shows.
        const QString file = QDir(shotsFolder).filePath(u"dive-%1.png"_s.arg(QLatin1String(step.name)));
        QImage shot;
        const bool shown = QuorvaneProcess::waitUntil(
            [&] {
                if (display.run(shotTool, {captured, file}).isEmpty())
                    return false;
                shot = QImage(file);
                return variantShown(shot) == step.synchro;
            },
            10000);
        QVERIFY2(shown, qPrintable(u"%1: the window never showed the %2 variant (%3)"_s.arg(
                            QLatin1String(step.name), step.synchro ? u"pair"_s : u"individual"_s, file)));
        QCOMPARE(display.windowsNamed(u"^Dive$"_s), QStringList{captured});
        QVERIFY(display.run(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Dive$"_s})
                    .contains(captured));
        // Where a new window would open ([Dive] defaults), in the variant's size.
        QCOMPARE(display.windowGeometry(captured), QRect(100, 100, 298, 153));
        // The operator's default background, and texts drawn on it.
        QCOMPARE(shot.pixelColor(1, 1), QColor(192, 220, 192));
        QVERIFY(darkPixels(shot, {8, 27, 219, 19}) > 20); // the diver, or the pair
        QVERIFY(darkPixels(shot, {174, 3, 52, 19}) > 20);  // "Round:"
    }

    // The end closes every window, the dive window too, and writes its place.
    QVERIFY(quorvane.terminate());
    QCOMPARE(quorvane.process().exitCode(), 0);
    QFile settings(quorvane.dataDir() + u"Quorvane.ini"_s);
    QVERIFY(settings.open(QIODevice::ReadOnly));
    const QString ini = QString::fromUtf8(settings.readAll());
    const QString dive = ini.section(u"[Dive]"_s, 1).section(u'[', 0, 0);
    QVERIFY2(dive.contains(u"Top=100"_s) && dive.contains(u"Left=100"_s), qPrintable(ini));
    QFile report(quorvane.dataDir() + u"bugreport_quorvane.txt"_s);
    QVERIFY2(!report.exists() || report.size() == 0, report.open(QIODevice::ReadOnly) ? report.readAll().constData() : "");
}

// Displays in different namespaces, made while others run: each has a
// number of its own on the machine, held by its lock file while it lives.
void tst_E2EDive::displaysNeverShareANumber()
{
    TestNetwork network(u"xs"_s);
    const QString a = network.addHost(u"a"_s);
    const QString b = network.addHost(u"b"_s);
    QVERIFY(network.ok());
    QString lock;
    {
        XvfbDisplay first(a);
        XvfbDisplay second(b);
        QVERIFY(!first.display().isEmpty() && !second.display().isEmpty());
        QVERIFY(first.display() != second.display());
        QVERIFY(QFile::exists(first.lockFile()) && QFile::exists(second.lockFile()));
        lock = first.lockFile();
        for (const XvfbDisplay *display : {&first, &second})
            QCOMPARE(display->run(u"xdotool"_s, {u"getdisplaygeometry"_s}).trimmed(), u"1024 768"_s);
    }
    QVERIFY(!QFile::exists(lock));
}

QTEST_MAIN(tst_E2EDive)
#include "tst_e2e_dive.moc"
