#include "core/SettingsFile.h"
#include "core/WindowSizing.h"
#include "overlays/DiveFrame.h"
#include "overlays/Individual.h"
#include "overlays/Result.h"
#include "overlays/Start.h"
#include "overlays/Synchro.h"
#include "support/OverlayFixture.h"

#include <QApplication>
#include <QFile>
#include <QScreen>

#include <memory>

using namespace Qt::Literals::StringLiterals;

// Two monitors side by side, 96 and 144 dpi, and window frames, set up
// before the application starts (see main below). Qt's own scaling is off,
// so each monitor's density reaches the windows as it is.
namespace {
QScreen *monitor(const QString &name)
{
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->name() == name)
            return screen;
    return nullptr;
}
} // namespace

class tst_OverlaySizing : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void monitors();
    void designSizeAtDesignDensity();
    void placedOnADenserMonitor_data();
    void placedOnADenserMonitor();
    void movedBetweenMonitors();
    void framedVariantSizesTheFrame();

private:
    std::unique_ptr<OverlayFixture> m_fixture;
};

void tst_OverlaySizing::init()
{
    m_fixture = std::make_unique<OverlayFixture>();
    QVERIFY(m_fixture->dm().startedUp());
}

void tst_OverlaySizing::cleanup()
{
    m_fixture.reset();
}

void tst_OverlaySizing::monitors()
{
    QCOMPARE(QGuiApplication::screens().size(), 2);
    QVERIFY(monitor(u"Design"_s) && monitor(u"Dense"_s));
    QCOMPARE(monitor(u"Design"_s)->logicalDotsPerInch(), 96.0);
    QCOMPARE(monitor(u"Dense"_s)->logicalDotsPerInch(), 144.0);
    QCOMPARE(monitor(u"Dense"_s)->geometry().x(), 1000);
}

void tst_OverlaySizing::designSizeAtDesignDensity()
{
    TfrmIndividual window(m_fixture->dm());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.screen(), monitor(u"Design"_s));
    QCOMPARE(window.size(), QSize(298, 153));
}

void tst_OverlaySizing::placedOnADenserMonitor_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QSize>("outer");
    QTest::newRow("dive window") << u"Dive"_s << QSize(472, 288);
    QTest::newRow("rank list") << u"Ranking"_s << QSize(654, 704);
    QTest::newRow("start list") << u"Start"_s << QSize(556, 704);
}

void tst_OverlaySizing::placedOnADenserMonitor()
{
    QFETCH(QString, section);
    QFETCH(QSize, outer);
    SettingsFile &file = *m_fixture->dm().settingsFile();
    file.writeInteger(section, u"Left"_s, 1300);
    file.writeInteger(section, u"Top"_s, 50);
    std::unique_ptr<QWidget> window;
    if (section == u"Dive"_s)
        window = std::make_unique<TfrmIndividual>(m_fixture->dm());
    else if (section == u"Ranking"_s)
        window = std::make_unique<TfrmResult>(m_fixture->dm());
    else
        window = std::make_unique<TfrmStart>(m_fixture->dm());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->screen(), monitor(u"Dense"_s));
    QTRY_COMPARE(window->frameGeometry().size(), outer);
}

void tst_OverlaySizing::movedBetweenMonitors()
{
    TfrmIndividual window(m_fixture->dm());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize frame = window.frameGeometry().size() - window.size();
    QVERIFY(!frame.isNull());

    window.move(1200, 100);
    QTRY_COMPARE(window.screen(), monitor(u"Dense"_s));
    QTRY_COMPARE(window.frameGeometry().size(), WindowSizing::ApplyBaseSize({314, 192}, 144));

    // Back on the 96 dpi monitor: the base size, one pixel wider.
    window.move(100, 100);
    QTRY_COMPARE(window.screen(), monitor(u"Design"_s));
    QTRY_COMPARE(window.frameGeometry().size(), QSize(315, 192));
}

// Held by the dive frame, a variant sizes the frame, the one native window,
// and fills it; a variant that replaces it on the denser monitor comes in
// that monitor's size at once.
void tst_OverlaySizing::framedVariantSizesTheFrame()
{
    DiveFrame frame(m_fixture->dm(), nullptr);
    frame.hold(new TfrmIndividual(m_fixture->dm(), frame));
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QCOMPARE(frame.size(), QSize(298, 153));
    const WId id = frame.winId();

    frame.move(1200, 100);
    QTRY_COMPARE(frame.screen(), monitor(u"Dense"_s));
    QTRY_COMPARE(frame.frameGeometry().size(), WindowSizing::ApplyBaseSize({314, 192}, 144));
    QCOMPARE(frame.content()->geometry(), frame.rect());

    frame.release();
    frame.hold(new TfrmSynchro(m_fixture->dm(), frame));
    QCOMPARE(frame.winId(), id);
    QCOMPARE(frame.pos(), QPoint(1200, 100)); // the frame stays where it was
    QTRY_COMPARE(frame.frameGeometry().size(), WindowSizing::ApplyBaseSize({314, 192}, 144));
    QCOMPARE(frame.content()->geometry(), frame.rect());

    frame.move(100, 100);
    QTRY_COMPARE(frame.screen(), monitor(u"Design"_s));
    QTRY_COMPARE(frame.frameGeometry().size(), QSize(315, 192));
    QCOMPARE(frame.content()->geometry(), frame.rect());
}

int main(int argc, char *argv[])
{
    QTemporaryDir folder;
    const QString config = folder.filePath(u"screens.json"_s);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"windowFrameMargins": true, "screens": [
        {"name": "Design", "x": 0, "y": 0, "width": 1000, "height": 900, "logicalDpi": 96},
        {"name": "Dense", "x": 1000, "y": 0, "width": 1500, "height": 1350, "logicalDpi": 144}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    tst_OverlaySizing test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_overlaysizing.moc"
