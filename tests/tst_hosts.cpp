// The host dialog: the scan, how the selection and HostFilter stay in step,
// its layout, languages and mirroring. Probes go to a socket of the test's
// own on loopback; host announcements enter through the data module's
// datagram handler as the listener hands them over. Scans are ended by
// calling ScanTimerTimer, so no test waits the two seconds.
#include "console/LanguageList.h"
#include "core/WindowSizing.h"
#include "link/DatagramHandler.h"
#include "link/Hosts.h"
#include "link/RadioList.h"
#include "support/OverlayFixture.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QNetworkDatagram>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QUdpSocket>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A data module, the dialog, and the socket its probes arrive at.
class HostsFixture
{
public:
    HostsFixture() : m_data(QLocale(QLocale::English, QLocale::UnitedStates))
    {
        m_probes.bind(QHostAddress::LocalHost, 0);
    }

    TDM &dm() { return m_data.dm(); }
    const QList<CrashReport> &reports() const { return m_data.reports(); }

    // The dialog, made on first use (so a test may set the language first).
    TfrmHosts &dialog()
    {
        if (!m_dialog) {
            DiscoveryProbe::Seams seams;
            seams.destination = QHostAddress::LocalHost;
            seams.port = m_probes.localPort();
            if (!m_realPauses) {
                seams.pause = [this](int ms, const std::function<void()> &resume) {
                    m_pauses.append(ms);
                    if (m_duringPause)
                        m_duringPause();
                    resume();
                };
            }
            m_dialog = std::make_unique<TfrmHosts>(dm(), seams);
        }
        return *m_dialog;
    }

    void showDialog()
    {
        dialog().show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog()));
    }

    // As the listener would hand over a host's answer.
    void announce(const QString &name) { dm().UDPServerUDPRead(u"TARNWELL|%1|^"_s.arg(name).toUtf8()); }

    void clickScan() { QTest::mouseClick(dialog().ToolBar->widgetForAction(dialog().ScanItem), Qt::LeftButton); }
    void clickClose() { QTest::mouseClick(dialog().ToolBar->widgetForAction(dialog().CloseItem), Qt::LeftButton); }

    QRadioButton *entry(int index)
    {
        const auto buttons = dialog().rgpHosts->findChildren<QRadioButton *>();
        return index < buttons.size() ? buttons[index] : nullptr;
    }
    void clickEntry(int index)
    {
        // On the indicator: the button's box is wider than its text.
        QRadioButton *button = entry(index);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }

    // Every probe that arrived so far, payloads in order.
    const QList<QByteArray> &probes()
    {
        while (m_probes.hasPendingDatagrams())
            m_received.append(m_probes.receiveDatagram().data());
        return m_received;
    }

    const QList<int> &pauses() const { return m_pauses; }
    void duringPause(std::function<void()> check) { m_duringPause = std::move(check); }
    // The program's own pauses, on the event loop's timers; before dialog().
    void useRealPauses() { m_realPauses = true; }
    QUdpSocket &probeSocket() { return m_probes; }

private:
    OverlayFixture m_data;
    QUdpSocket m_probes;
    QList<QByteArray> m_received;
    QList<int> m_pauses;
    std::function<void()> m_duringPause;
    bool m_realPauses = false;
    std::unique_ptr<TfrmHosts> m_dialog;
};

bool hourglassShown()
{
    const QCursor *cursor = QApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

// Draws a label's text as the label does, unclipped, and looks for ink above
// or below the label's box that would be lost: any pixel at least a quarter
// opaque (a fainter fringe of smoothing is not missed). A glyph's side bearing
// may reach a pixel beyond the sides, as it does on any label.
bool inkInsideBox(const QLabel &label)
{
    const QSize box = label.size();
    QImage canvas(box * 3, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    const QRect inside(QPoint(box.width(), box.height()), box);
    {
        QPainter painter(&canvas);
        painter.setFont(label.font());
        painter.setPen(Qt::black);
        const int flags = int(label.alignment()) | Qt::TextDontClip | (label.wordWrap() ? Qt::TextWordWrap : 0);
        painter.drawText(inside, flags, label.text());
    }
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if ((y < inside.top() || y > inside.bottom()) && qAlpha(canvas.pixel(x, y)) >= 64)
                return false;
    return true;
}

const QList<QByteArray> ThreeProbes{"HELLO", "HELLO", "HELLO"};

} // namespace

class tst_Hosts : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void window();
    void toolBar();

    void scan_data();
    void scan();
    void emptiedListIsPaintedBeforeTheProbes();
    void scanEndsByItsTimer();
    void secondClickDuringAScan();
    void probesPausedOnTheEventLoop();
    void closedDuringAScan_data();
    void closedDuringAScan();
    void reopenedWithoutAScan_data();
    void reopenedWithoutAScan();
    void selectingAllLiftsTheFilterAtOnce_data();
    void selectingAllLiftsTheFilterAtOnce();
    void showWithAFilterTheListLacks();
    void altSScans();
    void floodOfAnswersListedAsCounted();

    void languages_data();
    void languages();
    void scanInTheActiveLanguage();
    void everyLanguageFits_data();
    void everyLanguageFits();
    void mirroring_data();
    void mirroring();

    void movedToADenserMonitor();

private:
    std::unique_ptr<HostsFixture> m_fixture;
};

void tst_Hosts::init()
{
    m_fixture = std::make_unique<HostsFixture>();
    QVERIFY(m_fixture->dm().startedUp());
}

void tst_Hosts::cleanup()
{
    QVERIFY2(m_fixture->reports().isEmpty(), qPrintable(m_fixture->reports().value(0).text));
    m_fixture.reset();
    // A failed test must not leave its hourglass to the next.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void tst_Hosts::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wraps");
    QTest::addColumn<int>("verticalAlignment");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QColor>("colour");

    const QColor black = QApplication::palette().color(QPalette::WindowText);
    const QColor blue(0, 0, 255);
    QTest::newRow("lbl1") << u"lbl1"_s << QRect(16, 200, 273, 21) << u"Normally"_s << false << int(Qt::AlignTop)
                          << 16 << blue;
    QTest::newRow("lbl3") << u"lbl3"_s << QRect(16, 220, 273, 73)
                          << u"It is not necessary to select a Host above.  With no selection, this program will "
                             "respond to all Updates on the LAN"_s
                          << true << int(Qt::AlignTop) << 12 << black;
    QTest::newRow("lbl2") << u"lbl2"_s << QRect(16, 299, 273, 54) << u"Parallel Events"_s << true
                          << int(Qt::AlignBottom) << 16 << blue;
    QTest::newRow("lbl4") << u"lbl4"_s << QRect(16, 367, 273, 107)
                          << u"However, if you are running more than one event in parallel with more than one copy "
                             "of Tarnwell, you should select the Host to which this program should 'listen'."_s
                          << true << int(Qt::AlignTop) << 12 << black;
    // Below the designed layout; empty until the first scan.
    QTest::newRow("lblScan") << u"lblScan"_s << QRect(16, 482, 273, 72) << QString() << true << int(Qt::AlignTop)
                             << 12 << black;
}

void tst_Hosts::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, wraps);
    QFETCH(int, verticalAlignment);
    QFETCH(int, pixelSize);
    QFETCH(QColor, colour);

    m_fixture->showDialog();
    auto *label = m_fixture->dialog().findChild<QLabel *>(name);
    QVERIFY(label);
    QCOMPARE(label->geometry(), geometry);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->wordWrap(), wraps);
    QCOMPARE(int(label->alignment() & Qt::AlignVertical_Mask), verticalAlignment);
    QCOMPARE(int(label->alignment() & Qt::AlignHorizontal_Mask), int(Qt::AlignLeft));
    QCOMPARE(label->font().pixelSize(), pixelSize);
    QCOMPARE(label->palette().color(QPalette::WindowText), colour);
    // Labels keep their box whatever the text.
    label->setText(text + text);
    QCOMPARE(label->geometry(), geometry);
}

void tst_Hosts::window()
{
    TfrmHosts &dialog = m_fixture->dialog();
    QCOMPARE(dialog.windowTitle(), u"Hosts"_s);
    // The designed 304 by 482, and 80 more for the scan line.
    QCOMPARE(dialog.size(), QSize(304, 562));
    QCOMPARE(dialog.font().family(), u"Segoe UI"_s);
    QCOMPARE(dialog.font().pixelSize(), 12);
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)));

    RadioList *hosts = dialog.rgpHosts;
    QCOMPARE(hosts->objectName(), u"rgpHosts"_s);
    QCOMPARE(hosts->geometry(), QRect(16, 81, 273, 113));
    QCOMPARE(hosts->title(), u"Available Hosts"_s);
    QCOMPARE(hosts->items(), QStringList{u"All"_s});
    QCOMPARE(hosts->selectedIndex(), 0);
    QCOMPARE(dialog.scanTimer().interval(), 2000);
    QVERIFY(!dialog.scanTimer().isActive());
    QVERIFY(!dialog.probe().isOpen()); // opened on the first scan only

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QRect available = dialog.screen()->availableGeometry();
    QVERIFY2(qAbs(dialog.frameGeometry().center().x() - available.center().x()) <= 1
                 && qAbs(dialog.frameGeometry().center().y() - available.center().y()) <= 1,
             "the dialog is centred on the screen");
}

void tst_Hosts::toolBar()
{
    m_fixture->showDialog();
    TfrmHosts &dialog = m_fixture->dialog();
    QToolBar *bar = dialog.ToolBar;
    QCOMPARE(bar->geometry(), QRect(0, 0, 304, 49));
    QVERIFY(!bar->isMovable());
    QVERIFY(!bar->isFloatable());
    QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    // Painted as part of the dialog, beside and between the buttons.
    const QImage shown = dialog.grab().toImage();
    QCOMPARE(shown.pixelColor(bar->width() - 2, bar->height() / 2), QColor(215, 228, 242));
    QCOMPARE(shown.pixelColor(1, 1), QColor(215, 228, 242));
    QCOMPARE(shown.pixelColor(bar->width() / 2, bar->height() - 1), QColor(215, 228, 242));
    QVERIFY(shown.pixelColor(bar->width() / 2, bar->height() + 2) != QColor(215, 228, 242));
    QCOMPARE(bar->actions(), (QList<QAction *>{dialog.CloseItem, dialog.ScanItem}));
    QCOMPARE(dialog.CloseItem->objectName(), u"CloseItem"_s);
    QCOMPARE(dialog.ScanItem->objectName(), u"ScanItem"_s);
    auto *close = qobject_cast<QToolButton *>(bar->widgetForAction(dialog.CloseItem));
    auto *scan = qobject_cast<QToolButton *>(bar->widgetForAction(dialog.ScanItem));
    QVERIFY(close && scan);
    QCOMPARE(close->text(), u"Close"_s);
    QCOMPARE(scan->text(), u"&Scan for Hosts"_s);
    QVERIFY(!close->icon().isNull());
    QVERIFY(!scan->icon().isNull());
    QVERIFY(scan->geometry().right() < close->geometry().left() || close->geometry().right() < scan->geometry().left());
    QVERIFY(close->geometry().left() < scan->geometry().left());

    m_fixture->clickClose();
    QVERIFY(!dialog.isVisible());
}

void tst_Hosts::scan_data()
{
    QTest::addColumn<QString>("filterBefore");
    QTest::addColumn<QStringList>("answers"); // in order of arrival
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("filterAfter");

    QTest::newRow("no host answers") << QString() << QStringList() << QStringList{u"All"_s} << 0 << QString();
    QTest::newRow("no host answers, a filter set")
        << u"Bravo"_s << QStringList() << QStringList{u"All"_s} << 0 << QString();
    QTest::newRow("a host answering all three probes is listed once")
        << QString() << QStringList{u"ALPHA"_s, u"ALPHA"_s, u"ALPHA"_s} << QStringList{u"All"_s, u"ALPHA"_s} << 0
        << QString();
    QTest::newRow("two hosts in name order, letter case ignored")
        << QString() << QStringList{u"Bravo"_s, u"alpha"_s} << QStringList{u"All"_s, u"alpha"_s, u"Bravo"_s} << 0
        << QString();
    QTest::newRow("names differing in letter case only: the first that arrived")
        << QString() << QStringList{u"bravo"_s, u"Bravo"_s, u"BRAVO"_s} << QStringList{u"All"_s, u"bravo"_s} << 0
        << QString();
    QTest::newRow("filtered host answers: selected again, filter kept")
        << u"Bravo"_s << QStringList{u"Bravo"_s, u"alpha"_s} << QStringList{u"All"_s, u"alpha"_s, u"Bravo"_s} << 2
        << u"Bravo"_s;
    QTest::newRow("filtered host answers in other letter case: the entry's letter case")
        << u"bravo"_s << QStringList{u"BRAVO"_s, u"alpha"_s} << QStringList{u"All"_s, u"alpha"_s, u"BRAVO"_s} << 2
        << u"BRAVO"_s;
    QTest::newRow("filtered host does not answer: All, filter lifted")
        << u"CHARLIE"_s << QStringList{u"Bravo"_s, u"alpha"_s} << QStringList{u"All"_s, u"alpha"_s, u"Bravo"_s}
        << 0 << QString();
    QTest::newRow("filtered host called like the All entry is a host")
        << u"all"_s << QStringList{u"All"_s} << QStringList{u"All"_s, u"All"_s} << 1 << u"All"_s;
}

void tst_Hosts::scan()
{
    QFETCH(QString, filterBefore);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, listed);
    QFETCH(int, selected);
    QFETCH(QString, filterAfter);

    m_fixture->showDialog();
    TfrmHosts &dialog = m_fixture->dialog();
    TDM &dm = m_fixture->dm();
    dm.setHostFilter(filterBefore);
    m_fixture->announce(u"LATE-FROM-BEFORE"_s); // emptied by the scan

    m_fixture->clickScan();
    // Scanning: only "All", nothing selected, the filter untouched.
    QCOMPARE(dialog.rgpHosts->items(), QStringList{u"All"_s});
    QCOMPARE(dialog.rgpHosts->selectedIndex(), -1);
    QCOMPARE(dm.HostFilter(), filterBefore);
    QVERIFY(dm.DiscoveredHosts().isEmpty());
    QVERIFY(hourglassShown());
    QCOMPARE(dialog.lblScan->text(), u"Scanning for hosts…"_s);
    QVERIFY(dialog.scanTimer().isActive());
    QTRY_COMPARE(m_fixture->probes(), ThreeProbes);
    QCOMPARE(m_fixture->pauses(), (QList<int>{50, 50, 50}));

    for (const QString &name : std::as_const(answers))
        m_fixture->announce(name);
    dialog.ScanTimerTimer();

    QCOMPARE(dialog.rgpHosts->items(), listed);
    QCOMPARE(dialog.rgpHosts->selectedIndex(), selected);
    QCOMPARE(dm.HostFilter(), filterAfter);
    QVERIFY(!dialog.scanTimer().isActive());
    QVERIFY(!QApplication::overrideCursor());
    // The line counts the hosts listed, or says what to check.
    if (listed.size() > 1)
        QCOMPARE(dialog.lblScan->text(), u"Hosts that answered: %1"_s.arg(listed.size() - 1));
    else
        QCOMPARE(dialog.lblScan->text(), u"No host answered. Check that this PC is on the same LAN as the hosts, and "
                                          "that the firewall lets UDP 58092 out to the hosts and UDP 58091 in."_s);
    // Later answers wait in DiscoveredHosts and are not shown, nor counted.
    const QString line = dialog.lblScan->text();
    m_fixture->announce(u"TOO-LATE"_s);
    QCOMPARE(dialog.rgpHosts->items(), listed);
    QCOMPARE(dialog.lblScan->text(), line);
}

void tst_Hosts::emptiedListIsPaintedBeforeTheProbes()
{
    m_fixture->showDialog();
    TfrmHosts &dialog = m_fixture->dialog();
    m_fixture->clickScan();
    m_fixture->announce(u"alpha"_s);
    dialog.ScanTimerTimer();
    QCOMPARE(dialog.rgpHosts->items(), (QStringList{u"All"_s, u"alpha"_s}));

    // What the window shows (its backing store, not a fresh paint) while
    // the first probe's pause runs, and once everything has settled.
    const auto onScreen = [&] {
        const QRect box = dialog.rgpHosts->geometry();
        return dialog.screen()->grabWindow(dialog.winId(), box.x(), box.y(), box.width(), box.height()).toImage();
    };
    QTest::qWait(50);
    const QImage before = onScreen();
    QImage duringProbes;
    m_fixture->duringPause([&] {
        if (duringProbes.isNull())
            duringProbes = onScreen();
    });
    m_fixture->clickScan();
    QTest::qWait(50);
    const QImage settled = onScreen();
    QVERIFY(!duringProbes.isNull());
    QVERIFY2(settled != before, "the emptied list looks different from the full one");
    QVERIFY2(duringProbes == settled, "the emptied list is on screen before the probes go out");
}

void tst_Hosts::scanEndsByItsTimer()
{
    m_fixture->showDialog();
    TfrmHosts &dialog = m_fixture->dialog();
    // The tick is the timer's own; only its interval is shortened here.
    dialog.scanTimer().setInterval(1);
    m_fixture->clickScan();
    m_fixture->announce(u"alpha"_s);
    QTRY_VERIFY(!dialog.scanTimer().isActive());
    QCOMPARE(dialog.rgpHosts->items(), (QStringList{u"All"_s, u"alpha"_s}));
    QCOMPARE(dialog.rgpHosts->selectedIndex(), 0);
    QVERIFY(!QApplication::overrideCursor());
}

void tst_Hosts::secondClickDuringAScan()
{
    m_fixture->showDialog();
    TfrmHosts &dialog = m_fixture->dialog();
    TDM &dm = m_fixture->dm();
    QElapsedTimer sinceFirstClick;
    sinceFirstClick.start();
    m_fixture->clickScan();
    m_fixture->announce(u"alpha"_s);
    m_fixture->clickEntry(0); // the operator picks "All" meanwhile
    QCOMPARE(dialog.rgpHosts->selectedIndex(), 0);

    QTest::qSleep(500);
    m_fixture->clickScan();
    QCOMPARE(dialog.lblScan->text(), u"Scanning for hosts…"_s);
    QCOMPARE(dialog.rgpHosts->items(), QStringList{u"All"_s});
    QCOMPARE(dialog.rgpHosts->selectedIndex(), -1);
    QVERIFY(dm.DiscoveredHosts().isEmpty());
    QTRY_COMPARE(m_fixture->probes().size(), 6);
    QCOMPARE(m_fixture->probes(), ThreeProbes + ThreeProbes);
    // Still the end the first click set, not two seconds from the second.
    QVERIFY(dialog.scanTimer().isActive());
    const qint64 allowed = 2000 - sinceFirstClick.elapsed() + 150; // coarse timers may slip 5%
    QVERIFY2(dialog.scanTimer().remainingTime() <= allowed,
             qPrintable(u"%1 ms left, at most %2 expected"_s.arg(dialog.scanTimer().remainingTime()).arg(allowed)));

    m_fixture->announce(u"Bravo"_s);
    dialog.ScanTimerTimer();
    QCOMPARE(dialog.rgpHosts->items(), (QStringList{u"All"_s, u"Bravo"_s}));
    QCOMPARE(dialog.rgpHosts->selectedIndex(), 0);
    // Only what the second click's scan heard counts.
    QCOMPARE(dialog.lblScan->text(), u"Hosts that answered: 1"_s);
    // One hourglass, however many clicks: the cursor is back to normal.
    QVERIFY(!QApplication::overrideCursor());
}

void tst_Hosts::closedDuringAScan_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("selected");
    QTest::newRow("no filter") << QString() << 0;
    QTest::newRow("filtered host answers") << u"BRAVO"_s << 2;
}

void tst_Hosts::closedDuringAScan()
{
    QFETCH(QString, filter);
    QFETCH(int, selected);

    m_fixture->showDialog();
    TfrmHosts &dialog = m_fixture->dialog();
    m_fixture->dm().setHostFilter(filter);
    m_fixture->clickScan();
    m_fixture->clickClose();
    QVERIFY(!dialog.isVisible());
    QVERIFY(hourglassShown());
    QVERIFY(dialog.scanTimer().isActive());

    m_fixture->announce(u"bravo"_s);
    m_fixture->announce(u"Alpha"_s);
    dialog.ScanTimerTimer();
    QVERIFY(!QApplication::overrideCursor());
    const QStringList listed{u"All"_s, u"Alpha"_s, u"bravo"_s};
    QCOMPARE(dialog.rgpHosts->items(), listed);
    QCOMPARE(m_fixture->dm().HostFilter(), filter.isEmpty() ? QString() : u"bravo"_s);

    m_fixture->showDialog();
    QCOMPARE(dialog.rgpHosts->items(), listed);
    QCOMPARE(dialog.rgpHosts->selectedIndex(), selected);
}

void tst_Hosts::reopenedWithoutAScan_data()
{
    QTest::addColumn<int>("clicked");
    QTest::addColumn<QString>("filter");
    QTest::newRow("a host chosen") << 2 << u"Bravo"_s;
    QTest::newRow("the first host chosen") << 1 << u"alpha"_s;
    QTest::newRow("All chosen") << 0 << QString();
}

void tst_Hosts::reopenedWithoutAScan()
{
    QFETCH(int, clicked);
    QFETCH(QString, filter);

    m_fixture->showDialog();
    TfrmHosts &dialog = m_fixture->dialog();
    m_fixture->clickScan();
    m_fixture->announce(u"Bravo"_s);
    m_fixture->announce(u"alpha"_s);
    dialog.ScanTimerTimer();
    m_fixture->clickEntry(clicked);
    QCOMPARE(m_fixture->dm().HostFilter(), filter);
    dialog.close();

    m_fixture->showDialog();
    QCOMPARE(dialog.rgpHosts->items(), (QStringList{u"All"_s, u"alpha"_s, u"Bravo"_s}));
    QCOMPARE(dialog.rgpHosts->selectedIndex(), clicked);
    QCOMPARE(m_fixture->dm().HostFilter(), filter);
    QCOMPARE(m_fixture->probes().size(), 3); // no new scan
}

void tst_Hosts::selectingAllLiftsTheFilterAtOnce_data()
{
    QTest::addColumn<bool>("duringScan");
    QTest::newRow("after a scan") << false;
    QTest::newRow("during a scan") << true;
}

void tst_Hosts::selectingAllLiftsTheFilterAtOnce()
{
    QFETCH(bool, duringScan);

    m_fixture->showDialog();
    TfrmHosts &dialog = m_fixture->dialog();
    TDM &dm = m_fixture->dm();
    m_fixture->clickScan();
    m_fixture->announce(u"alpha"_s);
    dialog.ScanTimerTimer();
    m_fixture->clickEntry(1);
    QCOMPARE(dm.HostFilter(), u"alpha"_s);
    // Clicking the selected entry again changes nothing.
    m_fixture->clickEntry(1);
    QCOMPARE(dm.HostFilter(), u"alpha"_s);

    if (duringScan) {
        m_fixture->clickScan();
        QCOMPARE(dm.HostFilter(), u"alpha"_s);
        m_fixture->announce(u"alpha"_s);
    }
    m_fixture->clickEntry(0);
    QCOMPARE(dialog.rgpHosts->selectedIndex(), 0);
    QCOMPARE(dm.HostFilter(), QString());
    // A notification from another host is taken from now on.
    dm.holdUpdates(true); // keeps it queued where the test can see it
    dm.UDPServerUDPRead("UPDATE|7|BRAVO|1|127.0.0.1|^");
    QVERIFY(dm.PendingUpdates().contains(u"UPDATE|7|BRAVO|1|127.0.0.1"_s));

    if (duringScan) {
        dialog.ScanTimerTimer();
        QCOMPARE(dialog.rgpHosts->items(), (QStringList{u"All"_s, u"alpha"_s}));
        QCOMPARE(dialog.rgpHosts->selectedIndex(), 0);
        QCOMPARE(dm.HostFilter(), QString());
    }
}

void tst_Hosts::showWithAFilterTheListLacks()
{
    // Reopened during a scan: the list holds only "All" and the filter is kept.
    m_fixture->showDialog();
    TfrmHosts &dialog = m_fixture->dialog();
    m_fixture->clickScan();
    m_fixture->announce(u"alpha"_s);
    dialog.ScanTimerTimer();
    m_fixture->clickEntry(1);
    m_fixture->clickScan();
    dialog.close();
    m_fixture->showDialog();
    QCOMPARE(dialog.rgpHosts->items(), QStringList{u"All"_s});
    QCOMPARE(dialog.rgpHosts->selectedIndex(), -1);
    QCOMPARE(m_fixture->dm().HostFilter(), u"alpha"_s);
}

void tst_Hosts::probesPausedOnTheEventLoop()
{
    m_fixture->useRealPauses();
    m_fixture->showDialog();
    TfrmHosts &dialog = m_fixture->dialog();
    TDM &dm = m_fixture->dm();
    m_fixture->clickScan();
    // The click is over with two probes still due; the windows go on meanwhile.
    QCOMPARE(dialog.probe().probesDue(), 2);
    QVERIFY(dialog.scanTimer().isActive());
    QVERIFY(hourglassShown());
    int dueWhenTheLoopTurned = -1;
    QTimer::singleShot(0, &dialog, [&] { dueWhenTheLoopTurned = dialog.probe().probesDue(); });
    QTRY_VERIFY(dueWhenTheLoopTurned >= 0);
    QVERIFY(dueWhenTheLoopTurned > 0);
    // An answer and a second click while probes are still due.
    m_fixture->announce(u"alpha"_s);
    m_fixture->clickScan();
    QCOMPARE(dialog.rgpHosts->items(), QStringList{u"All"_s});
    QVERIFY(dm.DiscoveredHosts().isEmpty());
    QVERIFY(dialog.probe().probesDue() >= 3);
    QTRY_COMPARE(m_fixture->probes(), ThreeProbes + ThreeProbes);
    QTRY_VERIFY(!dialog.probe().isSending());
    QVERIFY(dialog.scanTimer().isActive());
    m_fixture->announce(u"Bravo"_s);
    dialog.ScanTimerTimer();
    QCOMPARE(dialog.rgpHosts->items(), (QStringList{u"All"_s, u"Bravo"_s}));
    QCOMPARE(dialog.rgpHosts->selectedIndex(), 0);
    QVERIFY(!QApplication::overrideCursor());
}

void tst_Hosts::altSScans()
{
    m_fixture->showDialog();
    TfrmHosts &dialog = m_fixture->dialog();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(&dialog, Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(m_fixture->probes(), ThreeProbes);
    QVERIFY(dialog.scanTimer().isActive());
    dialog.ScanTimerTimer();
}

// 60,000 answers with unique long names from a hundred addresses during a
// scan, and two real hosts: the list holds what DiscoveredHosts holds, its
// bound, the real hosts among them; the line counts what the list shows;
// every entry can be scrolled to and picked.
void tst_Hosts::floodOfAnswersListedAsCounted()
{
    m_fixture->showDialog();
    TfrmHosts &dialog = m_fixture->dialog();
    TDM &dm = m_fixture->dm();
    m_fixture->clickScan();
    m_fixture->announce(u"Pool-A"_s);
    const QString filler(8000, u'x');
    for (int i = 0; i < 60000; ++i) {
        const QHostAddress sender(QHostAddress(u"10.9.0.0"_s).toIPv4Address() + quint32(i % 100));
        const QString name = (i % 2 ? u"%1-%2"_s.arg(i).arg(filler) : u"forged-%1"_s.arg(i, 6, 10, QLatin1Char('0')));
        dm.UDPServerUDPRead(u"TARNWELL|%1|^"_s.arg(name).toUtf8(), sender);
    }
    dm.UDPServerUDPRead("TARNWELL|Pool-B|^", QHostAddress(u"10.0.0.6"_s));
    QCOMPARE(dm.DiscoveredHosts().count(), DatagramHandler::MaxDiscoveredHosts);
    dialog.ScanTimerTimer();

    RadioList &list = *dialog.rgpHosts;
    QCOMPARE(list.count(), DatagramHandler::MaxDiscoveredHosts + 1);
    QCOMPARE(list.items().mid(1), dm.DiscoveredHosts().entries());
    QVERIFY(list.items().contains(u"Pool-A"_s));
    QVERIFY(list.items().contains(u"Pool-B"_s));
    QCOMPARE(dialog.lblScan->text(), u"Hosts that answered: %1"_s.arg(list.count() - 1));
    QCOMPARE(list.selectedIndex(), 0);

    // The last entry, scrolled into the box, takes a click.
    const int last = list.count() - 1;
    dm.setHostFilter(list.itemText(last));
    dialog.close();
    m_fixture->showDialog();
    QCOMPARE(list.selectedIndex(), last);
    QRadioButton *button = m_fixture->entry(last);
    QVERIFY(button->isVisible());
    const QRect shown(button->mapTo(&list, QPoint(0, 0)), button->size());
    QVERIFY2(list.contentsRect().contains(shown), "the selected entry is scrolled into view");
    m_fixture->clickEntry(1);
    QCOMPARE(dm.HostFilter(), list.itemText(1));
}

void tst_Hosts::languages_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("scanCaption");
    QTest::addColumn<QKeySequence>("scanKey");
    QTest::newRow("English") << 1 << u"&Scan for Hosts"_s << QKeySequence(Qt::ALT | Qt::Key_S);
    QTest::newRow("Dutch") << 2 << u"Hosts &zoeken"_s << QKeySequence(Qt::ALT | Qt::Key_Z);
    QTest::newRow("Chinese") << 13 << QString() << QKeySequence();
    QTest::newRow("Farsi") << 18 << QString() << QKeySequence();
}

void tst_Hosts::languages()
{
    QFETCH(int, language);
    QFETCH(QString, scanCaption);
    QFETCH(QKeySequence, scanKey);

    TfrmHosts &dialog = m_fixture->dialog();
    m_fixture->clickScan();
    m_fixture->announce(u"alpha"_s);
    dialog.ScanTimerTimer();
    m_fixture->dm().languages().activate(language);

    const auto text = [this](const char *item) {
        return m_fixture->dm().languages().text(u"TfrmHosts"_s, QLatin1String(item));
    };
    QCOMPARE(dialog.windowTitle(), text("Caption"));
    QCOMPARE(dialog.lbl1->text(), text("lbl1"));
    QCOMPARE(dialog.lbl2->text(), text("lbl2"));
    QCOMPARE(dialog.lbl3->text(), text("lbl3"));
    QCOMPARE(dialog.lbl4->text(), text("lbl4"));
    QCOMPARE(dialog.rgpHosts->title(), text("rgpHosts"));
    QCOMPARE(dialog.ScanItem->text(), text("ScanItem"));
    QCOMPARE(dialog.CloseItem->text(), text("CloseItem"));
    // The hosts of the last scan stay; only the first entry is translated.
    QCOMPARE(dialog.rgpHosts->items(), (QStringList{text("rgpHosts.Item0"), u"alpha"_s}));
    QCOMPARE(dialog.lblScan->text(), text("IDS_9").arg(1));
    if (!scanCaption.isEmpty()) {
        QCOMPARE(dialog.ToolBar->widgetForAction(dialog.ScanItem)->property("text").toString(), scanCaption);
        m_fixture->showDialog();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTest::keySequence(&dialog, scanKey);
        QTRY_COMPARE(m_fixture->probes().size(), 6);
        dialog.ScanTimerTimer();
    }
}

void tst_Hosts::scanInTheActiveLanguage()
{
    m_fixture->dm().languages().activate(2);
    TfrmHosts &dialog = m_fixture->dialog();
    QCOMPARE(dialog.rgpHosts->items(), QStringList{u"Alle"_s});
    m_fixture->showDialog();
    m_fixture->clickScan();
    QCOMPARE(dialog.rgpHosts->items(), QStringList{u"Alle"_s});
    m_fixture->announce(u"Zulu"_s);
    dialog.ScanTimerTimer();
    QCOMPARE(dialog.rgpHosts->items(), (QStringList{u"Alle"_s, u"Zulu"_s}));
    QCOMPARE(dialog.rgpHosts->selectedIndex(), 0);
}

void tst_Hosts::everyLanguageFits_data()
{
    QTest::addColumn<int>("language");
    for (int number = 1; number <= LanguageList::Count; ++number)
        QTest::newRow(qPrintable(LanguageList::info(number).tableName)) << number;
}

void tst_Hosts::everyLanguageFits()
{
    QFETCH(int, language);
    m_fixture->dm().languages().activate(language);
    m_fixture->showDialog();
    TfrmHosts &dialog = m_fixture->dialog();
    QCoreApplication::processEvents();

    // Both toolbar items show whole: icon and caption inside the bar, none
    // pushed into an overflow menu.
    QToolBar *bar = dialog.ToolBar;
    for (QAction *item : {dialog.CloseItem, dialog.ScanItem}) {
        QWidget *button = bar->widgetForAction(item);
        QVERIFY2(button->isVisible(), qPrintable(item->text()));
        QVERIFY2(button->sizeHint().height() <= bar->height(), qPrintable(item->text()));
        QVERIFY2(bar->rect().contains(button->geometry()), qPrintable(item->text()));
        QVERIFY2(button->sizeHint().width() <= button->width(), qPrintable(item->text()));
    }
    const auto *overflow = bar->findChild<QWidget *>(u"qt_toolbar_ext_button"_s);
    QVERIFY2(!overflow || !overflow->isVisible(), "the toolbar overflows");

    // The labels keep their boxes, so every text's ink must stay inside its box.
    for (QLabel *label : {dialog.lbl1, dialog.lbl2, dialog.lbl3, dialog.lbl4})
        QVERIFY2(inkInsideBox(*label), qPrintable(label->objectName() + u": "_s + label->text()));
    QVERIFY2(QFontMetrics(dialog.lbl1->font()).horizontalAdvance(dialog.lbl1->text()) <= dialog.lbl1->width(),
             qPrintable(dialog.lbl1->text()));
    RadioList *hosts = dialog.rgpHosts;
    QVERIFY2(QFontMetrics(hosts->font()).horizontalAdvance(hosts->title()) <= hosts->width() - 16,
             qPrintable(hosts->title()));
    QRadioButton *all = m_fixture->entry(0);
    QVERIFY2(all->sizeHint().width() <= all->width(), qPrintable(all->text()));

    // Each of the scan line's texts, the longest one (no host answered) included.
    m_fixture->clickScan();
    QVERIFY2(inkInsideBox(*dialog.lblScan), qPrintable(dialog.lblScan->text()));
    m_fixture->announce(u"alpha"_s);
    dialog.ScanTimerTimer();
    QVERIFY2(inkInsideBox(*dialog.lblScan), qPrintable(dialog.lblScan->text()));
    m_fixture->clickScan();
    dialog.ScanTimerTimer();
    QVERIFY2(inkInsideBox(*dialog.lblScan), qPrintable(dialog.lblScan->text()));
    QVERIFY(dialog.rect().contains(dialog.lblScan->geometry()));
}

void tst_Hosts::mirroring_data()
{
    QTest::addColumn<QList<int>>("before"); // languages activated before the dialog exists
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<bool>("mirrored");
    QTest::newRow("English throughout") << QList<int>{} << QList<int>{2} << false;
    QTest::newRow("Farsi chosen") << QList<int>{} << QList<int>{18} << true;
    QTest::newRow("Farsi chosen twice") << QList<int>{} << QList<int>{18, 18} << true;
    QTest::newRow("Farsi, then Dutch") << QList<int>{} << QList<int>{18, 2} << false;
    QTest::newRow("made while Farsi is active") << QList<int>{18} << QList<int>{} << true;
    QTest::newRow("made in Farsi, then English") << QList<int>{18} << QList<int>{1} << false;
    QTest::newRow("made in Farsi, Farsi again") << QList<int>{18} << QList<int>{18} << true;
}

void tst_Hosts::mirroring()
{
    QFETCH(QList<int>, before);
    QFETCH(QList<int>, after);
    QFETCH(bool, mirrored);

    for (int language : before)
        m_fixture->dm().languages().activate(language);
    TfrmHosts &dialog = m_fixture->dialog();
    for (int language : after)
        m_fixture->dm().languages().activate(language);

    QCOMPARE(dialog.mirrored(), mirrored);
    const int width = dialog.width();
    const auto left = [&](int designLeft, int designWidth) { return mirrored ? width - designLeft - designWidth : designLeft; };
    QCOMPARE(dialog.rgpHosts->geometry(), QRect(left(16, 273), 81, 273, 113));
    QCOMPARE(dialog.lbl1->geometry(), QRect(left(16, 273), 200, 273, 21));
    QCOMPARE(dialog.lbl2->geometry(), QRect(left(16, 273), 299, 273, 54));
    QCOMPARE(dialog.lbl4->geometry(), QRect(left(16, 273), 367, 273, 107));
    QCOMPARE(dialog.lblScan->geometry(), QRect(left(16, 273), 482, 273, 72));
    QCOMPARE(dialog.ToolBar->geometry(), QRect(0, 0, width, 49));
    const Qt::Alignment side = mirrored ? Qt::AlignRight : Qt::AlignLeft;
    for (QLabel *label : {dialog.lbl1, dialog.lbl2, dialog.lbl3, dialog.lbl4, dialog.lblScan})
        QVERIFY2(label->alignment() & side, qPrintable(label->objectName()));
    QVERIFY(dialog.lbl2->alignment() & Qt::AlignBottom);
}

void tst_Hosts::movedToADenserMonitor()
{
    m_fixture->showDialog();
    TfrmHosts &dialog = m_fixture->dialog();
    QCOMPARE(dialog.size(), QSize(304, 562));
    const QSize frame = dialog.frameGeometry().size() - dialog.size();
    QVERIFY(!frame.isNull());

    dialog.move(1200, 100);
    QTRY_COMPARE(dialog.screen()->logicalDotsPerInch(), 144.0);
    QTRY_COMPARE(dialog.frameGeometry().size(), WindowSizing::ApplyBaseSize({320, 601}, 144));
    QCOMPARE(dialog.ToolBar->width(), dialog.width());

    // Back at 96 dpi: the base size, one pixel wider.
    dialog.move(100, 100);
    QTRY_COMPARE(dialog.screen()->logicalDotsPerInch(), 96.0);
    QTRY_COMPARE(dialog.frameGeometry().size(), QSize(321, 601));
}

int main(int argc, char *argv[])
{
    // Two monitors side by side, 96 and 144 dpi, with window frames; Qt's own
    // scaling is off, so each monitor's density reaches the dialog as it is.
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
    tst_Hosts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hosts.moc"
