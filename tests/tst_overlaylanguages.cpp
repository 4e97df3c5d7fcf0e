#include "overlays/CaptionLabel.h"
#include "overlays/Individual.h"
#include "overlays/Judges.h"
#include "overlays/OverlayDisplay.h"
#include "overlays/Result.h"
#include "overlays/Start.h"
#include "overlays/Synchro.h"
#include "support/OverlayFixture.h"

#include <QGuiApplication>
#include <QLabel>
#include <QTableView>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The overlays' own texts follow the interface language; the data and the
// window captions do not.
class tst_OverlayLanguages : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void captionsFollowTheLanguage_data();
    void captionsFollowTheLanguage();
    void bannerSwitchesAtOnce();
    void rankTitleTranslatedUntilTheNextRebuild();
    void rightToLeftGridStaysInTheWindow();
    void boardAndUnitReadAsOne_data();
    void boardAndUnitReadAsOne();

private:
    std::unique_ptr<OverlayFixture> m_fixture;
    std::unique_ptr<TfrmResult> m_rank;
    std::unique_ptr<TfrmStart> m_start;
    std::unique_ptr<TfrmJudges> m_judges;
    std::unique_ptr<OverlayDisplay> m_display;
};

void tst_OverlayLanguages::init()
{
    m_fixture = std::make_unique<OverlayFixture>();
    TDM &dm = m_fixture->dm();
    m_rank = std::make_unique<TfrmResult>(dm);
    m_start = std::make_unique<TfrmStart>(dm);
    m_judges = std::make_unique<TfrmJudges>(dm);
    m_display = std::make_unique<OverlayDisplay>(dm, nullptr, *m_rank, *m_start, *m_judges);
    dm.dispatch().setDisplay(m_display.get());
}

void tst_OverlayLanguages::cleanup()
{
    m_fixture->dm().dispatch().setDisplay(nullptr);
    m_display.reset();
    m_judges.reset();
    m_start.reset();
    m_rank.reset();
    QVERIFY(m_fixture->reports().isEmpty());
    m_fixture.reset();
}

void tst_OverlayLanguages::captionsFollowTheLanguage_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("diver");
    QTest::addColumn<QString>("team");
    QTest::addColumn<QString>("startList");
    QTest::addColumn<QString>("judges");
    QTest::newRow("English") << 1 << u"Diver:"_s << u"Team:"_s << u"Start List"_s << u"Judging Panel"_s;
    QTest::newRow("German, judges in English") << 4 << u"Springer:"_s << u"Mannschaft:"_s << u"Startliste"_s
                                               << u"Judging Panel"_s;
    QTest::newRow("Chinese, team in English") << 13 << u"跳水选手:"_s << u"Team:"_s << u"Start List"_s << u"裁判"_s;
    QTest::newRow("Russian") << 11 << u"Прыгун:"_s << u"Команда:"_s << u"Стартовый список"_s << u"Судейская панель"_s;
    QTest::newRow("Farsi") << 18 << u"شیرجه رو:"_s << u"تیم:"_s << u"لیست شروع"_s << u"پنل داوری"_s;
}

void tst_OverlayLanguages::captionsFollowTheLanguage()
{
    QFETCH(int, language);
    QFETCH(QString, diver);
    QFETCH(QString, team);
    QFETCH(QString, startList);
    QFETCH(QString, judges);
    TDM &dm = m_fixture->dm();
    TfrmIndividual individual(dm);
    const QRect before = individual.findChild<QLabel *>(u"lblStart"_s)->geometry();
    dm.setLanguageNumber(language);
    dm.languages().activate(language);
    TfrmSynchro synchro(dm); // made after the change: starts in the language
    QCOMPARE(individual.findChild<QLabel *>(u"lblStart"_s)->text(), diver);
    QCOMPARE(synchro.findChild<QLabel *>(u"lblStart"_s)->text(), team);
    QCOMPARE(m_start->findChild<QLabel *>(u"lblStartList"_s)->text(), startList);
    QCOMPARE(m_judges->findChild<QLabel *>(u"lblJudgePanel"_s)->text(), judges);
    // A right-aligned caption keeps its right edge as it sizes itself.
    QCOMPARE(individual.findChild<QLabel *>(u"lblStart"_s)->geometry().right(), before.right());
    QCOMPARE(individual.windowTitle(), u"Dive"_s);
    QCOMPARE(individual.findChild<QLabel *>(u"lblSlash1"_s)->text(), u"/"_s);
    QCOMPARE(individual.findChild<QLabel *>(u"lblHeight"_s)->text(), u"m"_s);
}

void tst_OverlayLanguages::bannerSwitchesAtOnce()
{
    TDM &dm = m_fixture->dm();
    m_fixture->save({{ScoreBField::Penalty, 2}, {ScoreBField::Synch, false}, {ScoreBField::Board, u"3"_s}});
    m_display->showDiveWindow(false);
    m_display->refreshDiveVisibility(false);
    QLabel *banner = m_display->diveWindow()->banner();
    QCOMPARE(banner->text(), u"Restarted -2 points"_s);
    dm.setLanguageNumber(3);
    dm.languages().activate(3);
    QCOMPARE(banner->text(), u"Faux départ -2 points"_s);
    QVERIFY(!banner->isHidden());
}

void tst_OverlayLanguages::rankTitleTranslatedUntilTheNextRebuild()
{
    TDM &dm = m_fixture->dm();
    m_fixture->save({{ScoreBField::DoNotRank, true}});
    m_rank->DoUpdate();
    QCOMPARE(m_rank->title()->text(), u"Scores"_s);
    dm.setLanguageNumber(6);
    dm.languages().activate(6);
    QCOMPARE(m_rank->title()->text(), u"Classifica"_s);
    m_rank->DoUpdate();
    QCOMPARE(m_rank->title()->text(), u"Scores"_s);
}

void tst_OverlayLanguages::rightToLeftGridStaysInTheWindow()
{
    TDM &dm = m_fixture->dm();
    for (int i = 1; i <= 3; ++i)
        m_fixture->entry(i, u"1.00"_s, i, u"Diver %1"_s.arg(i), u"HDC"_s);
    m_start->DoUpdate();
    m_rank->DoUpdate();
    dm.setLanguageNumber(18);
    dm.languages().activate(18);
    QGuiApplication::setLayoutDirection(dm.readingOrder());
    for (QWidget *window : {static_cast<QWidget *>(m_start.get()), static_cast<QWidget *>(m_rank.get())}) {
        auto *grid = window->findChild<QTableView *>();
        QVERIFY(grid);
        QCOMPARE(grid->layoutDirection(), Qt::RightToLeft);
        // Every column of every row lies inside the window, the first at the right.
        QAbstractItemModel *model = grid->model();
        for (int column = 0; column < model->columnCount(); ++column) {
            const QRect cell = grid->visualRect(model->index(0, column));
            const QRect inWindow(grid->viewport()->mapTo(window, cell.topLeft()), cell.size());
            QVERIFY2(inWindow.left() >= 0 && inWindow.right() < window->width(),
                     qPrintable(u"%1 column %2 at %3..%4"_s.arg(window->windowTitle()).arg(column)
                                    .arg(inWindow.left()).arg(inWindow.right())));
        }
        const QRect first = grid->visualRect(model->index(0, 0));
        QCOMPARE(grid->viewport()->mapTo(window, first.topRight()).x(), window->width() - 8 - 1);
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QCOMPARE(m_start->findChild<QTableView *>()->x(), 8);
}

QTEST_MAIN(tst_OverlayLanguages)
void tst_OverlayLanguages::boardAndUnitReadAsOne_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("English") << 1;
    QTest::newRow("Farsi") << 18;
}

// "1 m": the board's height and its unit side by side, not each at the far
// side of its own box as a right-to-left reading order would put them.
void tst_OverlayLanguages::boardAndUnitReadAsOne()
{
    QFETCH(int, language);
    TDM &dm = m_fixture->dm();
    m_fixture->save({{ScoreBField::Penalty, 0}, {ScoreBField::Synch, false}, {ScoreBField::Board, u"1"_s}});
    dm.setLanguageNumber(language);
    dm.languages().activate(language);
    QGuiApplication::setLayoutDirection(dm.readingOrder());
    m_display->showDiveWindow(false);
    m_display->refreshDiveVisibility(false);
    QWidget *dive = m_display->diveWindow();
    QCOMPARE(dive->layoutDirection(), dm.readingOrder());
    const QImage image = dive->grab().toImage();
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    const QColor back = image.pixelColor(1, 1);
    // The boxes of BHeight and lblHeight, 126 to 166, on the dive row.
    QList<int> inked;
    for (int x = 126; x <= 166; ++x)
        for (int y = 78; y < 97; ++y)
            if (image.pixelColor(x, y) != back) {
                inked.append(x);
                break;
            }
    QVERIFY(!inked.isEmpty());
    int widestGap = 0;
    for (qsizetype i = 1; i < inked.size(); ++i)
        widestGap = std::max(widestGap, inked[i] - inked[i - 1] - 1);
    QVERIFY2(widestGap <= 5, qPrintable(QStringLiteral("%1 pixels between the height and its unit").arg(widestGap)));
}

#include "tst_overlaylanguages.moc"
