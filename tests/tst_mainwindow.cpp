#include "console/ColourSwatch.h"
#include "console/FeedStrip.h"
#include "console/LanguageList.h"
#include "console/Main.h"
#include "console/OnAir.h"
#include "core/CrashReporter.h"
#include "core/QuorvaneProgram.h"
#include "core/SettingsFile.h"
#include "core/WindowsColour.h"
#include "overlays/DiveFrame.h"
#include "overlays/DiveWindow.h"
#include "overlays/Judges.h"
#include "overlays/OverlayDisplay.h"
#include "overlays/Result.h"
#include "overlays/Start.h"
#include "support/DatabaseReader.h"
#include "support/FeedScenario.h"
#include "support/TestSeams.h"
#include "support/RecordBuilder.h"
#include "support/WindowControls.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

using namespace Qt::Literals::StringLiterals;

namespace {
// Catches what the Help item asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// The menu's item of a language number, as the operator clicks it.
QAction *languageItem(const TfrmMain &main, int number)
{
    return controlOf<QAction>(main, u"TBXLang%1"_s.arg(number));
}

QColor backgroundOf(const QWidget *window)
{
    return window->palette().color(QPalette::Window);
}

// Every control's geometry inside the main window, by name.
QMap<QString, QRect> layoutOf(const QWidget &window)
{
    QMap<QString, QRect> places;
    const auto children = window.findChildren<QWidget *>();
    for (const QWidget *child : children)
        if (!child->objectName().isEmpty() && !child->isWindow())
            places.insert(child->objectName(), child->geometry());
    return places;
}
} // namespace

class tst_MainWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void layoutAndCaption();
    void cancelChangesNothing();
    void pickRecoloursEveryOverlay_data();
    void pickRecoloursEveryOverlay();
    void dialogRemembersTheLastChosenColour();
    void togglesFeedTheDispatch();
    void pagingButtons();
    void exitRunsTheFullShutdown();
    void windowsButtonBringsBackTheOverlays();
    void operationsDoWhatTheControlsDo();
    void onAirButtonOpensTheOnAirWindow();
    void languageMenu();
    void germanLocaleChecksADisabledItem();
    void farsiMirrorsAndBack();
    void languageOutsideTheTablesKeepsEnglish();
    void helpOpensTheLanguagesHelp_data();
    void helpOpensTheLanguagesHelp();
    void helpWithoutABrowserSaysWhereThePageIs();
    void yourLanguageMessage();
    void everyLanguageFits_data();
    void everyLanguageFits();
    void feedStrip_data();
    void feedStrip();
    void feedStripTicksOnlyWhileShown();
    void feedStripFitsEveryLanguage_data();
    void feedStripFitsEveryLanguage();

private:
    void start(const QLocale &locale = QLocale::c());
    void importDive(const QString &synch, const QString &title = u"Women 1m"_s, int entries = 20);

    std::optional<QTemporaryDir> m_dir;
    TestSeams::QuietDialogs m_dialogs;
    TestSeams::RecordingView m_view;
    CrashReporter m_reporter;
    std::unique_ptr<QuorvaneProgram> m_program;
    QList<QColor> m_offered; // what the colour dialog was opened on
    QColor m_answer;        // what it gives back; invalid: cancelled
    FeedClock m_clock;
};

void tst_MainWindow::init()
{
    m_dir.emplace();
    m_view.reports.clear();
    m_reporter = CrashReporter();
    m_reporter.setView(&m_view);
    CrashReporter::setGlobal(&m_reporter);
    m_offered.clear();
    m_clock.now = FeedClock::start();
}

void tst_MainWindow::cleanup()
{
    m_program.reset();
    CrashReporter::setGlobal(nullptr);
    QVERIFY2(m_view.reports.isEmpty(), m_view.reports.isEmpty() ? "" : qPrintable(m_view.reports[0].text));
}

void tst_MainWindow::start(const QLocale &locale)
{
    TDM::Seams seams = TestSeams::forFolder(m_dir->path(), m_dialogs, locale);
    seams.clock = m_clock.function();
    m_program = std::make_unique<QuorvaneProgram>(std::move(seams));
    QVERIFY(m_program->startedUp());
    m_program->mainWindow()->setColourPicker([this](const QColor &initial, QWidget *) {
        m_offered.append(initial);
        return m_answer;
    });
}

void tst_MainWindow::importDive(const QString &synch, const QString &title, int entries)
{
    const QString file = m_program->dm().UpdateFile();
    RecordBuilder record;
    record.set(u"Synch"_s, synch).set(u"EventTitle"_s, title);
    for (int i = 1; i <= entries; ++i)
        record.entry(QString::number(i), u"%1.00"_s.arg(300 - i), u"2"_s, u"Diver %1"_s.arg(i), QString::number(i), u"C"_s);
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(record.utf8());
    out.close();
    m_program->dm().DoUpdate();
}

void tst_MainWindow::layoutAndCaption()
{
    start();
    TfrmMain *main = m_program->mainWindow();
    QCOMPARE(main->windowTitle(), u"Quorvane v "_s + QStringLiteral(QUORVANE_VERSION_TEXT));
    // The designed 220 by 290, and the status strip below.
    QCOMPARE(main->size(), QSize(220, 290 + FeedStrip::Height));
    const QMap<QString, QRect> places = layoutOf(*main);
    QCOMPARE(places[u"pnlFeed"_s], QRect(0, 290, 220, FeedStrip::Height));
    QCOMPARE(places[u"MainTBToolbar"_s], QRect(0, 0, 220, 49));
    QCOMPARE(places[u"BackShape"_s], QRect(16, 64, 16, 16));
    QCOMPARE(places[u"PenaltyShape"_s], QRect(16, 107, 16, 16));
    QCOMPARE(places[u"btnTop"_s], QRect(16, 136, 118, 25));
    QCOMPARE(places[u"btnNextPage"_s], QRect(16, 167, 118, 25));
    QCOMPARE(places[u"cbJudges"_s], QRect(16, 261, 118, 17));
    // Beside the paging buttons, as tall as the two; beside the toggles, as tall as the three.
    QCOMPARE(places[u"btnShowOverlays"_s], QRect(138, 136, 76, 56));
    QCOMPARE(places[u"btnOnAir"_s], QRect(138, 216, 76, 62));
    QVERIFY(!main->isNextPageEnabled());
    QVERIFY(controlOf<QPushButton>(*main, u"btnTop"_s)->isEnabled());
    const auto *background = controlOf<QLabel>(*main, u"lblBackground"_s);
    QCOMPARE(background->pos(), QPoint(38, 65));
    QCOMPARE(background->height(), 15);
    QCOMPARE(background->width(), background->sizeHint().width());
    QCOMPARE(controlOf<ColourSwatch>(*main, u"BackShape"_s)->colour(), QColor(192, 220, 192));
    QCOMPARE(controlOf<ColourSwatch>(*main, u"TextShape"_s)->colour(), QColor(Qt::black));
    QCOMPARE(controlOf<ColourSwatch>(*main, u"PenaltyShape"_s)->colour(), QColor(Qt::red));
    // Page Down first in the tab order, then First Page, then the toggles and the two buttons beside.
    const QStringList tabOrder{u"btnNextPage"_s, u"btnTop"_s,           u"cbStart"_s, u"cbRank"_s,
                               u"cbJudges"_s,    u"btnShowOverlays"_s, u"btnOnAir"_s};
    for (qsizetype i = 0; i + 1 < tabOrder.size(); ++i)
        QCOMPARE(controlOf<QWidget>(*main, tabOrder[i])->nextInFocusChain(), controlOf<QWidget>(*main, tabOrder[i + 1]));
    // The overlays are owned by it: no taskbar entries of their own.
    QCOMPARE(m_program->rankList()->parentWidget(), main);
}

void tst_MainWindow::cancelChangesNothing()
{
    start();
    TfrmMain *main = m_program->mainWindow();
    m_answer = QColor();
    QTest::mouseClick(controlOf<ColourSwatch>(*main, u"BackShape"_s), Qt::LeftButton);
    QCOMPARE(m_offered.size(), 1);
    QCOMPARE(m_program->dm().Settings().ColourBack, 12639424);
    QCOMPARE(controlOf<ColourSwatch>(*main, u"BackShape"_s)->colour(), QColor(192, 220, 192));
    QCOMPARE(backgroundOf(m_program->rankList()), QColor(192, 220, 192));
}

void tst_MainWindow::pickRecoloursEveryOverlay_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("background, left button") << 1 << Qt::LeftButton;
    QTest::newRow("text, right button") << 2 << Qt::RightButton;
    QTest::newRow("penalty, middle button") << 3 << Qt::MiddleButton;
}

void tst_MainWindow::pickRecoloursEveryOverlay()
{
    QFETCH(int, target);
    QFETCH(Qt::MouseButton, button);
    start();
    importDive(u"F"_s);
    TfrmMain *main = m_program->mainWindow();
    DiveWindow *dive = m_program->display()->diveWindow();
    QVERIFY(dive);
    const QString name = target == 1 ? u"BackShape"_s : target == 2 ? u"TextShape"_s : u"PenaltyShape"_s;
    ColourSwatch *swatch = controlOf<ColourSwatch>(*main, name);
    m_answer = QColor(10, 20, 30);
    QTest::mouseClick(swatch, button);
    QCOMPARE(main->ColourTarget(), TfrmMain::Colour(target));
    QCOMPARE(swatch->colour(), m_answer);
    const TDM &dm = m_program->dm();
    const std::int32_t value = 10 | (20 << 8) | (30 << 16);
    const std::int32_t stored = target == 1 ? dm.Settings().ColourBack : target == 2 ? dm.Settings().ColourText
                                                                                 : dm.Settings().ColourPenalty;
    QCOMPARE(stored, value);
    // Every existing overlay follows at once.
    const QList<QWidget *> overlays = {m_program->rankList(), m_program->startList(), m_program->judgePanel(), dive};
    for (QWidget *overlay : overlays) {
        if (target == 1)
            QCOMPARE(backgroundOf(overlay), m_answer);
        if (target == 2)
            QCOMPARE(overlay->palette().color(QPalette::WindowText), m_answer);
    }
    if (target == 3) {
        const auto *banner = dive->findChild<QLabel *>(u"lblPenalty"_s);
        QVERIFY(banner);
        QCOMPARE(banner->palette().color(QPalette::WindowText), m_answer);
        QCOMPARE(dive->palette().color(QPalette::WindowText), QColor(Qt::black)); // text colour kept
    }
}

void tst_MainWindow::dialogRemembersTheLastChosenColour()
{
    start();
    TfrmMain *main = m_program->mainWindow();
    m_answer = QColor(200, 0, 0);
    QTest::mouseClick(controlOf<ColourSwatch>(*main, u"TextShape"_s), Qt::LeftButton);
    m_answer = QColor();
    QTest::mouseClick(controlOf<ColourSwatch>(*main, u"BackShape"_s), Qt::LeftButton); // cancelled: remembers nothing new
    m_answer = QColor(0, 0, 99);
    QTest::mouseClick(controlOf<ColourSwatch>(*main, u"PenaltyShape"_s), Qt::LeftButton);
    // Black the first time, then the colour chosen last, not the one being changed.
    QCOMPARE(m_offered, (QList<QColor>{QColor(Qt::black), QColor(200, 0, 0), QColor(200, 0, 0)}));
}

void tst_MainWindow::togglesFeedTheDispatch()
{
    start();
    TfrmMain *main = m_program->mainWindow();
    TDM &dm = m_program->dm();
    QVERIFY(!controlOf<QCheckBox>(*main, u"cbRank"_s)->isChecked());
    QTest::mouseClick(controlOf<QCheckBox>(*main, u"cbRank"_s), Qt::LeftButton);
    QVERIFY(dm.Settings().ShowRankList);
    QTest::mouseClick(controlOf<QCheckBox>(*main, u"cbStart"_s), Qt::LeftButton);
    QTest::mouseClick(controlOf<QCheckBox>(*main, u"cbStart"_s), Qt::LeftButton);
    QVERIFY(!dm.Settings().ShowStartList);
    QTest::mouseClick(controlOf<QCheckBox>(*main, u"cbJudges"_s), Qt::LeftButton);
    QVERIFY(dm.Settings().ShowJudgePanel);

    // A followed rank-list record now moves Page Down; an unfollowed start list does not.
    RecordBuilder record;
    record.set(u"SBMode"_s, u"2"_s);
    for (int i = 1; i <= 20; ++i)
        record.entry(QString::number(i), u"1.00"_s, u"1"_s, u"D"_s, QString::number(i), u"C"_s);
    QFile out(dm.UpdateFile());
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(record.utf8());
    out.close();
    dm.DoUpdate();
    QVERIFY(main->isNextPageEnabled());
}

void tst_MainWindow::pagingButtons()
{
    start();
    importDive(u"F"_s, u"Women 1m"_s, 20);
    TfrmMain *main = m_program->mainWindow();
    TDM &dm = m_program->dm();
    QVERIFY(main->isNextPageEnabled());
    QTest::mouseClick(controlOf<QPushButton>(*main, u"btnNextPage"_s), Qt::LeftButton);
    QCOMPARE(dm.Page().PageFirst, 17);
    QCOMPARE(dm.Page().PageLast, 32);
    QVERIFY(!main->isNextPageEnabled()); // 20 entries: the last page
    QCOMPARE(m_program->startList()->findChild<QAbstractItemView *>()->model()->rowCount(), 4);
    QTest::mouseClick(controlOf<QPushButton>(*main, u"btnTop"_s), Qt::LeftButton);
    QCOMPARE(dm.Page().PageFirst, 1);
    QCOMPARE(dm.Page().LastRound, 0);
    QVERIFY(main->isNextPageEnabled());
    QCOMPARE(m_program->rankList()->findChild<QAbstractItemView *>()->model()->rowCount(), 16);
}

// Every overlay the operator closed, the dive window too, comes back with
// one click, the same windows as before.
void tst_MainWindow::windowsButtonBringsBackTheOverlays()
{
    start();
    TfrmMain *main = m_program->mainWindow();
    QWidget *dive = m_program->display()->diveFrame();
    const QList<QWidget *> overlays{m_program->rankList(), m_program->startList(), m_program->judgePanel(), dive};
    QList<WId> ids;
    for (QWidget *overlay : overlays) {
        QVERIFY(overlay->isVisible());
        ids.append(overlay->winId());
        QVERIFY(overlay->close());
        QVERIFY(overlay->isHidden());
    }
    QVERIFY(main->isVisible());
    auto *windows = controlOf<QToolButton>(*main, u"btnShowOverlays"_s);
    windows->click();
    for (qsizetype i = 0; i < overlays.size(); ++i) {
        QVERIFY2(overlays[i]->isVisible(), qPrintable(overlays[i]->windowTitle()));
        QCOMPARE(overlays[i]->winId(), ids[i]);
    }
    QCOMPARE(windows->text(), u"Windows"_s);
    m_program->dm().languages().activate(LanguageList::Farsi);
    QCOMPARE(windows->text(), u"پنجره‌ها"_s);
    // Mirrored with the rest of the window.
    QCOMPARE(windows->geometry(), QRect(220 - 138 - 76, 136, 76, 56));
}

// What the program and the On-air window call: each does what its control
// does, and the control shows it.
void tst_MainWindow::operationsDoWhatTheControlsDo()
{
    start();
    TfrmMain *main = m_program->mainWindow();
    TDM &dm = m_program->dm();

    main->setFollowing(TfrmMain::FollowedList::Rank, true);
    main->setFollowing(TfrmMain::FollowedList::Judges, true);
    main->setFollowing(TfrmMain::FollowedList::Judges, false);
    QVERIFY(dm.Settings().ShowRankList && !dm.Settings().ShowJudgePanel && !dm.Settings().ShowStartList);
    QVERIFY(controlOf<QCheckBox>(*main, u"cbRank"_s)->isChecked());
    QVERIFY(!controlOf<QCheckBox>(*main, u"cbJudges"_s)->isChecked());
    QVERIFY(main->isFollowing(TfrmMain::FollowedList::Rank));
    QVERIFY(!main->isFollowing(TfrmMain::FollowedList::Start));

    QSignalSpy recoloured(main, &TfrmMain::coloursChanged);
    m_answer = QColor(1, 2, 3);
    main->changeColour(TfrmMain::Colour::Penalty);
    QCOMPARE(main->ColourTarget(), TfrmMain::Colour::Penalty);
    QCOMPARE(dm.Settings().ColourPenalty, 1 | (2 << 8) | (3 << 16));
    QCOMPARE(controlOf<ColourSwatch>(*main, u"PenaltyShape"_s)->colour(), m_answer);
    QCOMPARE(recoloured.size(), 1);

    // The display step's word on Page Down, and the paging it allows.
    main->setNextPageEnabled(true);
    QVERIFY(controlOf<QPushButton>(*main, u"btnNextPage"_s)->isEnabled());
    importDive(u"F"_s, u"Women 1m"_s, 20);
    main->NextPageOfList();
    QCOMPARE(dm.Page().PageFirst, 17);
    QVERIFY(!main->isNextPageEnabled());
    main->TopOfList();
    QCOMPARE(dm.Page().PageFirst, 1);
    QVERIFY(main->isNextPageEnabled());

    QSignalSpy overlays(main, &TfrmMain::showOverlaysRequested);
    QSignalSpy onAir(main, &TfrmMain::onAirRequested);
    m_program->rankList()->close();
    main->showOverlays();
    QCOMPARE(overlays.size(), 1);
    QVERIFY(m_program->rankList()->isVisible());
    main->openOnAir();
    QCOMPARE(onAir.size(), 1);

    main->chooseLanguage(3);
    QCOMPARE(dm.Settings().LanguageNumber, 3);
    QVERIFY(languageItem(*main, 3)->isChecked());
    QCOMPARE(controlOf<QToolButton>(*main, u"btnOnAir"_s)->text(), u"Antenne"_s);
}

// Made the first time, the same window each time after, beside the main
// window; closed, it only hides.
void tst_MainWindow::onAirButtonOpensTheOnAirWindow()
{
    start();
    TfrmMain *main = m_program->mainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QVERIFY(!m_program->onAirWindow());
    auto *button = controlOf<QToolButton>(*main, u"btnOnAir"_s);
    QCOMPARE(button->text(), u"On air"_s);
    button->click();
    TfrmOnAir *window = m_program->onAirWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->parentWidget(), main);
    // Beside it, tops level, as far as the screen allows (the offscreen one is 800 wide).
    const QRect available = main->screen()->availableGeometry();
    QCOMPARE(window->frameGeometry().top(), main->frameGeometry().top());
    QCOMPARE(window->x(), std::max(available.left(), available.right() + 1 - window->frameGeometry().width()));
    QVERIFY(window->close());
    QVERIFY(window->isHidden());
    button->click();
    QCOMPARE(m_program->onAirWindow(), window);
    QVERIFY(window->isVisible());
    m_program->dm().languages().activate(LanguageList::Farsi);
    QCOMPARE(button->text(), u"پخش"_s);
    QCOMPARE(button->geometry(), QRect(220 - 138 - 76, 216, 76, 62));
}

void tst_MainWindow::exitRunsTheFullShutdown()
{
    start();
    const QString dataDir = m_program->dm().DataDir();
    TfrmMain *main = m_program->mainWindow();
    m_program->rankList()->move(321, 123);
    QSignalSpy closed(main, &TfrmMain::closed);
    controlOf<QAction>(*main, u"ExitItem"_s)->trigger();
    QCOMPARE(closed.size(), 1);
    QVERIFY(!main->isVisible());
    // The event loop ends (queued), then the program entry tears down.
    m_program.reset();
    SettingsFile ini(dataDir + u"Quorvane.ini"_s);
    QVERIFY(ini.valueExists(u"Colours"_s, u"ClBack"_s));
    QCOMPARE(ini.readInteger(u"Ranking"_s, u"Left"_s, 0), 321);
    QCOMPARE(ini.readInteger(u"Ranking"_s, u"Top"_s, 0), 123);
    QVERIFY(DatabaseReader(dataDir + u"TWUData/TWUDatabase.sqlite"_s).tables().isEmpty());
}

void tst_MainWindow::languageMenu()
{
    start();
    TfrmMain *main = m_program->mainWindow();
    QStringList captions;
    const auto actions = controlOf<QMenu>(*main, u"languageMenu"_s)->actions();
    for (const QAction *item : actions)
        captions << item->text();
    QCOMPARE(captions, (QStringList{u"English"_s, u"català"_s, u"中文（简体，中国）"_s, u"Česky"_s, u"Dansk"_s,
                                    u"Deutsch"_s, u"Español"_s, u"Français"_s, u"Hrvatski"_s, u"Italiano"_s,
                                    u"Magyar"_s, u"Nederland"_s, u"Norsk"_s, u"Polski"_s, u"Русский"_s,
                                    u"Svenska"_s, u"Türkçe"_s, u"Українська"_s, u"فارسی"_s, u"Your language"_s}));
    // Default flags: 1110111100111100001.
    const QString flags = u"1110111100111100001"_s;
    for (int number = 1; number <= 19; ++number)
        QCOMPARE(languageItem(*main, number)->isEnabled(), flags[number - 1] == u'1');
    QVERIFY(languageItem(*main, 1)->isChecked()); // the C locale gives English

    languageItem(*main, 3)->trigger();
    QCOMPARE(m_program->dm().Settings().LanguageNumber, 3);
    QVERIFY(languageItem(*main, 3)->isChecked());
    QVERIFY(!languageItem(*main, 1)->isChecked());
    QVERIFY(controlOf<QPushButton>(*main, u"btnTop"_s)->text() != u"First Page"_s);
    QCOMPARE(controlOf<QCheckBox>(*main, u"cbStart"_s)->text(), u"TW Start List"_s); // the toggles stay English
    QCOMPARE(m_program->dm().PenaltyTexts()[1], u"Plongeon manqué"_s);
}

void tst_MainWindow::germanLocaleChecksADisabledItem()
{
    start(QLocale(QLocale::German, QLocale::Germany));
    TfrmMain *main = m_program->mainWindow();
    QCOMPARE(m_program->dm().Settings().LanguageNumber, 4);
    QVERIFY(languageItem(*main, 4)->isChecked());
    QVERIFY(!languageItem(*main, 4)->isEnabled());
    QCOMPARE(m_program->dm().PenaltyTexts()[1], u"Missglückter Sprung"_s);
}

void tst_MainWindow::farsiMirrorsAndBack()
{
    start();
    TfrmMain *main = m_program->mainWindow();
    languageItem(*main, 2)->trigger(); // Dutch: the labels take Dutch widths first
    const QMap<QString, QRect> before = layoutOf(*main);
    const Qt::Alignment alignment = controlOf<QLabel>(*main, u"lblBackground"_s)->alignment();

    languageItem(*main, 18)->setEnabled(true); // disabled by the default flags
    languageItem(*main, 18)->trigger();
    QVERIFY(main->isMirrored());
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    const QMap<QString, QRect> mirrored = layoutOf(*main);
    for (const QString &name : {u"BackShape"_s, u"btnTop"_s, u"btnNextPage"_s, u"cbStart"_s, u"MainTBToolbar"_s}) {
        const QRect was = before[name];
        QCOMPARE(mirrored[name], QRect(220 - was.x() - was.width(), was.y(), was.width(), was.height()));
    }
    // An auto-sized label keeps its mirrored right edge whatever its new width.
    QCOMPARE(controlOf<QLabel>(*main, u"lblBackground"_s)->geometry().right(), 220 - 38 - 1);
    QVERIFY(controlOf<QLabel>(*main, u"lblBackground"_s)->alignment() & Qt::AlignRight);

    languageItem(*main, 18)->trigger(); // again: nothing
    QVERIFY(main->isMirrored());
    QCOMPARE(controlOf<QPushButton>(*main, u"btnTop"_s)->x(), mirrored[u"btnTop"_s].x());

    languageItem(*main, 2)->trigger();
    QVERIFY(!main->isMirrored());
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    QCOMPARE(layoutOf(*main), before);
    QCOMPARE(controlOf<QLabel>(*main, u"lblBackground"_s)->alignment(), alignment);
}

void tst_MainWindow::languageOutsideTheTablesKeepsEnglish()
{
    const QString dataDir = m_dir->path() + u"/Orvik/TWUtils/"_s;
    QVERIFY(QDir().mkpath(dataDir));
    SettingsFile(dataDir + u"Quorvane.ini"_s).writeInteger(u"General"_s, u"Language"_s, 25);
    start();
    TfrmMain *main = m_program->mainWindow();
    for (int number = 1; number <= 19; ++number)
        QVERIFY(!languageItem(*main, number)->isChecked());
    QCOMPARE(controlOf<QPushButton>(*main, u"btnTop"_s)->text(), u"First Page"_s);
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    QVERIFY(main->HelpPath().endsWith(u"/Quorvane_Help.html"_s));
    m_program.reset();
    QCOMPARE(SettingsFile(dataDir + u"Quorvane.ini"_s).readInteger(u"General"_s, u"Language"_s, 0), 25);
}

void tst_MainWindow::helpOpensTheLanguagesHelp_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("opened");
    QTest::newRow("English") << 1 << QStringList{u"Quorvane_Help.html"_s} << u"Quorvane_Help.html"_s;
    QTest::newRow("Dutch with its help") << 2 << QStringList{u"QuorvaneNL_Help.html"_s} << u"QuorvaneNL_Help.html"_s;
    QTest::newRow("Dutch without") << 2 << QStringList{} << u"Quorvane_Help.html"_s;
    QTest::newRow("Ukrainian with only the Russian help") << 17 << QStringList{u"QuorvaneRU_Help.html"_s}
                                                          << u"QuorvaneRU_Help.html"_s;
    QTest::newRow("Farsi") << 18 << QStringList{u"QuorvaneIR_Help.html"_s} << u"QuorvaneIR_Help.html"_s;
}

void tst_MainWindow::helpOpensTheLanguagesHelp()
{
    QFETCH(int, language);
    QFETCH(QStringList, present);
    QFETCH(QString, opened);
    start();
    TfrmMain *main = m_program->mainWindow();
    // The build puts every help page beside the program, so the rule is asked
    // about a folder that holds just the pages of this row.
    QTemporaryDir helpDir;
    QVERIFY(helpDir.isValid());
    const QString exeDir = helpDir.path() + u'/';
    main->setHelpFolder(exeDir);
    for (const QString &name : present) {
        QFile file(exeDir + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QAction *item = languageItem(*main, language);
    item->setEnabled(true);
    item->trigger();
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(u"file"_s, &catcher, "open");
    controlOf<QAction>(*main, u"HelpTBItem"_s)->trigger();
    QDesktopServices::unsetUrlHandler(u"file"_s);
    QCOMPARE(catcher.opened.size(), 1);
    QCOMPARE(catcher.opened[0], QUrl::fromLocalFile(exeDir + opened));
}

// The offscreen desktop opens nothing: the operator learns it, with the page's path.
void tst_MainWindow::helpWithoutABrowserSaysWhereThePageIs()
{
    start();
    TfrmMain *main = m_program->mainWindow();
    controlOf<QAction>(*main, u"HelpTBItem"_s)->trigger();
    QCOMPARE(m_view.reports.size(), 1);
    const CrashReport report = m_view.reports.takeFirst();
    QCOMPARE(report.where, u"HelpTBItemClick"_s);
    QVERIFY2(report.advice.contains(u"cannot open a web browser"_s), qPrintable(report.advice));
    QVERIFY2(report.advice.contains(QDir::toNativeSeparators(main->HelpPath())), qPrintable(report.advice));
    QVERIFY(report.text.contains(main->HelpPath()));
}

void tst_MainWindow::yourLanguageMessage()
{
    start();
    TfrmMain *main = m_program->mainWindow();
    languageItem(*main, 2)->trigger();
    QString text, title, button;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        text = box->text();
        title = box->windowTitle();
        button = box->buttons().value(0)->text();
        box->accept();
    });
    controlOf<QAction>(*main, u"TBXLangX"_s)->trigger();
    QVERIFY(text.contains(u"\r\n"_s));
    QVERIFY(!text.startsWith(u"If you are willing"_s)); // Dutch, not English
    QCOMPARE(title, u"Quorvane"_s);
    QVERIFY(!button.isEmpty());
}

void tst_MainWindow::everyLanguageFits_data()
{
    QTest::addColumn<int>("language");
    for (int number = 1; number <= LanguageList::Count; ++number)
        QTest::newRow(qPrintable(LanguageList::info(number).tableName)) << number;
}

void tst_MainWindow::everyLanguageFits()
{
    QFETCH(int, language);
    start();
    TfrmMain *main = m_program->mainWindow();
    m_program->dm().languages().activate(language);
    QCoreApplication::processEvents();
    for (const QString &name : {u"btnTop"_s, u"btnNextPage"_s, u"cbStart"_s, u"cbRank"_s, u"cbJudges"_s,
                                u"btnShowOverlays"_s, u"btnOnAir"_s}) {
        const auto *control = controlOf<QAbstractButton>(*main, name);
        QVERIFY2(control->sizeHint().width() <= control->width(),
                 qPrintable(control->objectName() + u": "_s + control->text()));
    }
    // Every toolbar item shows: none is pushed into an overflow menu.
    const auto *overflow = controlOf<QToolBar>(*main, u"MainTBToolbar"_s)->findChild<QWidget *>(u"qt_toolbar_ext_button"_s);
    QVERIFY2(!overflow || !overflow->isVisible(), "the toolbar overflows");
    // The labels beside the swatches stay inside the window.
    for (const QString &name : {u"lblBackground"_s, u"lblTextColour"_s, u"Label1"_s}) {
        const auto *label = controlOf<QLabel>(*main, name);
        QVERIFY2(label->geometry().right() < main->width() && label->x() >= 0, qPrintable(label->text()));
    }
}

void tst_MainWindow::feedStrip_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("lines"); // host, update, age, failure, reason
    QTest::addColumn<bool>("warning");
    QTest::addColumn<bool>("failing");

    QTest::newRow("no host yet") << 1 << QStringList{u"wait 600"_s}
                                 << QStringList{u"Following: All hosts"_s, u"Waiting for the first update"_s, QString(),
                                                u"No failed updates"_s, QString()}
                                 << false << false;
    QTest::newRow("a dive from HOSTA") << 1 << QStringList{u"update HOSTA 1"_s, u"wait 12"_s}
                                       << QStringList{u"Following: All hosts"_s, u"Dive from HOSTA"_s,
                                                      u"14:03:34, 12 s ago"_s, u"No failed updates"_s, QString()}
                                       << false << false;
    QTest::newRow("a rank list") << 1 << QStringList{u"update HOSTA 1"_s, u"wait 50"_s, u"update HOSTA 2"_s, u"wait 75"_s}
                                 << QStringList{u"Following: All hosts"_s, u"Rank list from HOSTA"_s,
                                                u"14:04:24, 1 min 15 s ago"_s, u"No failed updates"_s, QString()}
                                 << false << false;
    QTest::newRow("a transfer failure")
        << 1 << QStringList{u"update HOSTA 1"_s, u"wait 30"_s, u"fail HOSTA Connection refused"_s, u"wait 4"_s}
        << QStringList{u"Following: All hosts"_s, u"Dive from HOSTA"_s, u"14:03:34, 34 s ago"_s,
                       u"Failed at 14:04:04 (HOSTA)"_s, u"Connection refused"_s}
        << false << true;
    QTest::newRow("a failure followed by an update")
        << 1 << QStringList{u"fail HOSTA Network operation timed out"_s, u"wait 20"_s, u"update HOSTA 6"_s}
        << QStringList{u"Following: All hosts"_s, u"Start list from HOSTA"_s, u"14:03:54, 0 s ago"_s,
                       u"Failed at 14:03:34 (HOSTA)"_s, u"Network operation timed out"_s}
        << false << false;
    QTest::newRow("at the threshold") << 1 << QStringList{u"update HOSTA 7"_s, u"wait 120"_s}
                                      << QStringList{u"Following: All hosts"_s, u"Judge panel from HOSTA"_s,
                                                     u"14:03:34, 2 min 0 s ago"_s, u"No failed updates"_s, QString()}
                                      << false << false;
    QTest::newRow("silence past the threshold")
        << 1 << QStringList{u"update HOSTA 1"_s, u"wait 3725"_s}
        << QStringList{u"Following: All hosts"_s, u"Dive from HOSTA"_s, u"14:03:34, nothing for 1 h 2 min"_s,
                       u"No failed updates"_s, QString()}
        << true << false;
    QTest::newRow("a filtered host") << 1 << QStringList{u"filter HOSTB"_s, u"update HOSTB 3"_s, u"wait 1"_s}
                                     << QStringList{u"Following: HOSTB"_s, u"Other record from HOSTB"_s,
                                                    u"14:03:34, 1 s ago"_s, u"No failed updates"_s, QString()}
                                     << false << false;
    QTest::newRow("restored at start") << 1 << QStringList{u"restore 754 1"_s, u"wait 200"_s}
                                       << QStringList{u"Following: All hosts"_s, u"Restored at start: Dive"_s,
                                                      u"13:51:00, 15 min 54 s ago"_s, u"No failed updates"_s, QString()}
                                       << false << false;
    QTest::newRow("a live update after a restore")
        << 1 << QStringList{u"restore 754 1"_s, u"wait 30"_s, u"update HOSTA 2"_s, u"wait 5"_s}
        << QStringList{u"Following: All hosts"_s, u"Rank list from HOSTA"_s, u"14:04:04, 5 s ago"_s,
                       u"No failed updates"_s, QString()}
        << false << false;
    QTest::newRow("a failure after a restore")
        << 1 << QStringList{u"restore 60 6"_s, u"wait 10"_s, u"fail HOSTA Connection refused"_s}
        << QStringList{u"Following: All hosts"_s, u"Restored at start: Start list"_s, u"14:02:34, 1 min 10 s ago"_s,
                       u"Failed at 14:03:44 (HOSTA)"_s, u"Connection refused"_s}
        << false << true;
    QTest::newRow("Farsi, restored at start")
        << 18 << QStringList{u"restore 754 1"_s, u"wait 200"_s}
        << QStringList{u"پیگیری: همه میزبان‌ها"_s, u"بازیابی‌شده هنگام شروع: شیرجه"_s,
                       u"13:51:00، 15 دقیقه 54 ثانیه پیش"_s, u"بدون خطا"_s, QString()}
        << false << false;
    QTest::newRow("Farsi, silent and failing")
        << 18 << QStringList{u"filter HOSTB"_s, u"update HOSTB 1"_s, u"wait 130"_s, u"fail HOSTB Connection refused"_s}
        << QStringList{u"پیگیری: HOSTB"_s, u"شیرجه از HOSTB"_s, u"14:03:34، 2 دقیقه 10 ثانیه سکوت"_s,
                       u"خطا در ساعت 14:05:44 (HOSTB)"_s, u"Connection refused"_s}
        << true << true;
}

void tst_MainWindow::feedStrip()
{
    QFETCH(int, language);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, lines);
    QFETCH(bool, warning);
    QFETCH(bool, failing);
    start();
    TfrmMain *main = m_program->mainWindow();
    languageItem(*main, language)->setEnabled(true);
    languageItem(*main, language)->trigger();
    const QMap<QString, QRect> designed = layoutOf(*main);
    applyFeedSteps(m_program->dm(), m_clock, steps);
    main->refreshFeed(); // as the next tick does

    FeedStrip *strip = controlOf<FeedStrip>(*main, u"pnlFeed"_s);
    const QList<QLabel *> labels{strip->lblFeedHost, strip->lblFeedUpdate, strip->lblFeedAge, strip->lblFeedFailure,
                                 strip->lblFeedReason};
    for (int i = 0; i < labels.size(); ++i)
        QCOMPARE(labels[i]->text(), lines[i]);
    QCOMPARE(strip->showsWarning(), warning);
    QCOMPARE(strip->palette().color(QPalette::Window) == FeedStrip::warningColour(), warning);
    QCOMPARE(strip->lblFeedFailure->palette().color(QPalette::WindowText) == FeedStrip::failureColour(), failing);
    QCOMPARE(strip->lblFeedReason->palette().color(QPalette::WindowText) == FeedStrip::failureColour(), failing);

    // The designed layout above the strip stays where it was.
    QCOMPARE(layoutOf(*main), designed);
    // Mirrored for Farsi like the rest of the window: each line's box and its alignment.
    const bool mirrored = language == LanguageList::Farsi;
    QCOMPARE(main->isMirrored(), mirrored);
    for (QLabel *label : labels) {
        QCOMPARE(label->geometry(), QRect(mirrored ? 220 - 8 - 204 : 8, label->y(), 204, 15));
        QVERIFY(label->alignment() & (mirrored ? Qt::AlignRight : Qt::AlignLeft));
    }
}

void tst_MainWindow::feedStripTicksOnlyWhileShown()
{
    start();
    TfrmMain *main = m_program->mainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QVERIFY(main->feedTicker().isActive());
    QCOMPARE(main->feedTicker().interval(), 1000);
    applyFeedSteps(m_program->dm(), m_clock, {u"update HOSTA 1"_s});
    QCOMPARE(controlOf<FeedStrip>(*main, u"pnlFeed"_s)->lblFeedAge->text(), u"14:03:34, 0 s ago"_s);
    // Time passes: the next tick, not a change of the feed, updates the age.
    applyFeedSteps(m_program->dm(), m_clock, {u"wait 3"_s});
    QTRY_COMPARE_WITH_TIMEOUT(controlOf<FeedStrip>(*main, u"pnlFeed"_s)->lblFeedAge->text(), u"14:03:34, 3 s ago"_s, 3000);

    main->hide();
    QVERIFY(!main->feedTicker().isActive());
    applyFeedSteps(m_program->dm(), m_clock, {u"wait 2"_s});
    QTest::qWait(1200);
    QCOMPARE(controlOf<FeedStrip>(*main, u"pnlFeed"_s)->lblFeedAge->text(), u"14:03:34, 3 s ago"_s);
    // Shown again: up to date at once, and ticking.
    main->show();
    QCOMPARE(controlOf<FeedStrip>(*main, u"pnlFeed"_s)->lblFeedAge->text(), u"14:03:34, 5 s ago"_s);
    QVERIFY(main->feedTicker().isActive());
}

void tst_MainWindow::feedStripFitsEveryLanguage_data()
{
    everyLanguageFits_data();
}

void tst_MainWindow::feedStripFitsEveryLanguage()
{
    QFETCH(int, language);
    start();
    TfrmMain *main = m_program->mainWindow();
    m_program->dm().languages().activate(language);
    FeedStrip *strip = controlOf<FeedStrip>(*main, u"pnlFeed"_s);
    const QList<QLabel *> labels{strip->lblFeedHost, strip->lblFeedUpdate, strip->lblFeedAge, strip->lblFeedFailure};
    // A minute's silence after the longest kind of record, with a failure:
    // no line is cut short (a cut line gets the whole text as its tooltip).
    const QList<QStringList> scenarios{
        {u"wait 1"_s},
        {u"update HOSTA 6"_s, u"wait 754"_s, u"fail HOSTA Connection refused"_s},
        {u"update HOSTA 7"_s, u"wait 59"_s},
        {u"update HOSTA 2"_s, u"wait 35"_s},
        {u"update HOSTA 3"_s, u"wait 7300"_s},
        {u"restore 1799 7"_s, u"wait 3"_s},
        {u"restore 1500 2"_s, u"wait 3"_s}};
    for (const QStringList &steps : scenarios) {
        applyFeedSteps(m_program->dm(), m_clock, steps);
        strip->refresh();
        for (QLabel *label : labels)
            QVERIFY2(label->toolTip().isEmpty(), qPrintable(label->objectName() + u": "_s + label->toolTip()));
    }
    QVERIFY(main->rect().contains(strip->geometry()));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Quorvane"_s);
    QApplication::setQuitOnLastWindowClosed(false);
    tst_MainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
