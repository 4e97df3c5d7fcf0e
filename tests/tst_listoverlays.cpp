#include "core/SettingsFile.h"
#include "core/WindowsColour.h"
#include "overlays/BoundLabel.h"
#include "overlays/Judges.h"
#include "overlays/ListCellDelegate.h"
#include "overlays/ListGrid.h"
#include "overlays/OverlayDisplay.h"
#include "overlays/Result.h"
#include "overlays/Start.h"
#include "support/OverlayFixture.h"

#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSqlQueryModel>
#include <QWindow>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {
enum List { StartList, RankList, JudgePanel };

std::unique_ptr<ListWindow> makeList(TDM &dm, int list, QWidget *owner = nullptr)
{
    switch (list) {
    case StartList: return std::make_unique<TfrmStart>(dm, owner);
    case RankList: return std::make_unique<TfrmResult>(dm, owner);
    default: return std::make_unique<TfrmJudges>(dm, owner);
    }
}

// The text every cell of one grid column shows, top to bottom.
QStringList columnTexts(ListGrid *grid, int column)
{
    QStringList texts;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        texts.append(grid->cellDelegate()->displayText(grid->model()->index(row, column)));
    return texts;
}

QStringList numbers(int first, int last)
{
    QStringList list;
    for (int i = first; i <= last; ++i)
        list.append(QString::number(i));
    return list;
}

// The columns of a rectangle that hold a pixel of `colour` or, with
// `other` set, of any colour but that one.
QList<int> columnsWith(const QImage &image, const QRect &area, const QColor &colour, bool other = false)
{
    QList<int> columns;
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if ((image.pixelColor(x, y) == colour) != other) {
                columns.append(x);
                break;
            }
        }
    }
    return columns;
}
} // namespace

class tst_ListOverlays : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void frame_data();
    void frame();
    void gridColumns_data();
    void gridColumns();
    void longNamesShrinkToFitTheirCell_data();
    void longNamesShrinkToFitTheirCell();
    void gridShowsNoHighlightFrameOrBar_data();
    void gridShowsNoHighlightFrameOrBar();
    void eventTitleFollowsTheRecord_data();
    void eventTitleFollowsTheRecord();
    void closedQueryShowsNoRows_data();
    void closedQueryShowsNoRows();
    void pagesOfTwenty_data();
    void pagesOfTwenty();
    void lastPageOfTheRound_data();
    void lastPageOfTheRound();
    void placeFormat_data();
    void placeFormat();
    void rankedByScoreValue_data();
    void rankedByScoreValue();
    void notRankedByName();
    void judgePanelShowsEveryRow();
    void paintedCells_data();
    void keptCellsPaintTheSamePixels_data();
    void keptCellsPaintTheSamePixels();
    void paintedCells();
    void textPlacement();
    void followsTheWindowSize_data();
    void followsTheWindowSize();
    void positionReadAtCreationWrittenAtDestruction_data();
    void positionReadAtCreationWrittenAtDestruction();
    void showingGoesToTheTopOfTheList_data();
    void showingGoesToTheTopOfTheList();
    void closingOnlyHides_data();
    void closingOnlyHides();

private:
    void lists();
    void twentyDivers();
    std::unique_ptr<OverlayFixture> m_fixture;
};

void tst_ListOverlays::init()
{
    m_fixture = std::make_unique<OverlayFixture>();
    QVERIFY(m_fixture->dm().startedUp());
}

void tst_ListOverlays::cleanup()
{
    QVERIFY2(m_fixture->reports().isEmpty(), qPrintable(m_fixture->reports().value(0).text));
    m_fixture.reset();
}

void tst_ListOverlays::lists()
{
    QTest::addColumn<int>("list");
    QTest::newRow("start list") << int(StartList);
    QTest::newRow("rank list") << int(RankList);
    QTest::newRow("judge panel") << int(JudgePanel);
}

void tst_ListOverlays::twentyDivers()
{
    // Entry i has place 21 - i and start order i.
    for (int i = 1; i <= 20; ++i)
        m_fixture->entry(21 - i, QString::number(100 + i) + u".00"_s, i, u"Diver %1"_s.arg(i, 2, 10, QChar(u'0')),
                         u"C%1"_s.arg(i));
    UpdateState update = m_fixture->dm().Update();
    update.EntryCount = 20;
    m_fixture->dm().import().setState(update);
}

void tst_ListOverlays::frame_data()
{
    QTest::addColumn<int>("list");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QString>("titleName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QRect>("titleGeometry");
    QTest::addColumn<QRect>("eventGeometry");
    QTest::addColumn<QString>("gridName");
    QTest::addColumn<QRect>("gridGeometry");

    QTest::newRow("start list") << int(StartList) << u"Start List"_s << u"frmStart"_s << QSize(354, 430)
                                << u"lblStartList"_s << u"Start List"_s << QRect(8, 8, 338, 24)
                                << QRect(8, 40, 338, 24) << u"DBGridStart"_s << QRect(8, 62, 361, 360);
    QTest::newRow("rank list") << int(RankList) << u"Result"_s << u"frmResult"_s << QSize(419, 430)
                               << u"lblRankList"_s << u"Ranking"_s << QRect(8, 8, 403, 24) << QRect(8, 40, 403, 24)
                               << u"DBGridRank"_s << QRect(8, 62, 433, 360);
    QTest::newRow("judge panel") << int(JudgePanel) << u"Judges"_s << u"frmJudges"_s << QSize(354, 430)
                                 << u"lblJudgePanel"_s << u"Judging Panel"_s << QRect(8, 8, 338, 24)
                                 << QRect(8, 38, 338, 24) << u"DBGridJudges"_s << QRect(8, 68, 361, 360);
}

void tst_ListOverlays::frame()
{
    QFETCH(int, list);
    QFETCH(QString, caption);
    QFETCH(QString, name);
    QFETCH(QSize, client);
    QFETCH(QString, titleName);
    QFETCH(QString, title);
    QFETCH(QRect, titleGeometry);
    QFETCH(QRect, eventGeometry);
    QFETCH(QString, gridName);
    QFETCH(QRect, gridGeometry);

    QWidget owner;
    std::unique_ptr<ListWindow> window = makeList(m_fixture->dm(), list, &owner);
    QCOMPARE(window->windowTitle(), caption);
    QCOMPARE(window->objectName(), name);
    QCOMPARE(window->size(), client);
    QCOMPARE(window->windowType(), Qt::Window);
    QCOMPARE(window->parentWidget(), &owner);
    QCOMPARE(QFontInfo(window->font()).family(), u"Tahoma"_s);

    auto *titleLabel = window->findChild<QLabel *>(titleName);
    QVERIFY(titleLabel);
    QCOMPARE(titleLabel, window->title());
    QCOMPARE(titleLabel->text(), title);
    QCOMPARE(titleLabel->geometry(), titleGeometry);
    QCOMPARE(int(titleLabel->alignment() & Qt::AlignHorizontal_Mask), int(Qt::AlignHCenter));

    auto *event = window->findChild<BoundLabel *>(u"DBTextEvent"_s);
    QVERIFY(event);
    QCOMPARE(event->field(), ScoreBField::EventTitle);
    QCOMPARE(event->geometry(), eventGeometry);
    QCOMPARE(int(event->alignment() & Qt::AlignHorizontal_Mask), int(Qt::AlignHCenter));

    auto *grid = window->findChild<ListGrid *>(gridName);
    QVERIFY(grid);
    QCOMPARE(grid->geometry(), gridGeometry);
    // The grid reaches past the client area's right edge.
    QVERIFY(grid->geometry().right() >= client.width());
}

void tst_ListOverlays::gridColumns_data()
{
    QTest::addColumn<int>("list");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QList<int>>("alignments");
    QTest::addColumn<QStringList>("firstRow");

    const int L = Qt::AlignLeft, R = Qt::AlignRight, C = Qt::AlignHCenter;
    // The row of Diver 01: place 20, score 101.00, start order 1, code C1.
    // Glyphs keep a pixel or two of their own beside the text's edge.
    QTest::newRow("start list") << int(StartList) << QList<int>{32, 209, 92} << QList<int>{C, L, L}
                                << QStringList{u"1"_s, u"Diver 01"_s, u"C1"_s};
    QTest::newRow("rank list, spacer third") << int(RankList) << QList<int>{32, 60, 12, 209, 92}
                                             << QList<int>{C, L, L, L, L}
                                             << QStringList{u"20"_s, u"101.00"_s, QString(), u"Diver 01"_s, u"C1"_s};
    QTest::newRow("judge panel, spacer second") << int(JudgePanel) << QList<int>{64, 10, 259} << QList<int>{R, L, L}
                                                << QStringList{u"C1"_s, QString(), u"Diver 01"_s};
}

void tst_ListOverlays::gridColumns()
{
    QFETCH(int, list);
    QFETCH(QList<int>, widths);
    QFETCH(QList<int>, alignments);
    QFETCH(QStringList, firstRow);

    m_fixture->dm().setColour(OverlayColour::Text, 0x0000FF);
    m_fixture->save({{ScoreBField::DoNotRank, true}});
    twentyDivers();
    auto window = makeList(m_fixture->dm(), list);
    window->show();
    window->DoUpdate();
    ListGrid *grid = window->grid();
    QCOMPARE(grid->model()->columnCount(), widths.size());
    QStringList row;
    for (int column = 0; column < widths.size(); ++column) {
        QCOMPARE(grid->columnWidth(column), widths[column]);
        row.append(grid->cellDelegate()->displayText(grid->model()->index(0, column)));
    }
    QCOMPARE(row, firstRow);
    // 16-pixel Tahoma: text 19 pixels high, rows 22.
    QCOMPARE(grid->designRowHeight(), 22);
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        QCOMPARE(grid->rowHeight(r), 22);

    // Where the text sits in each cell tells its alignment.
    const QImage image = grid->grab().toImage();
    const QColor back = fromWindowsColour(m_fixture->dm().Settings().ColourBack);
    int left = 0;
    for (int column = 0; column < widths.size(); ++column) {
        const QRect cell(left, 0, widths[column], 22);
        left += widths[column];
        const QList<int> inked = columnsWith(image, cell, back, true);
        if (firstRow[column].isEmpty()) {
            QVERIFY2(inked.isEmpty(), "a spacer column stays empty");
            continue;
        }
        QVERIFY(!inked.isEmpty());
        const int before = inked.first() - cell.left();
        const int after = cell.right() - inked.last();
        if (alignments[column] == Qt::AlignLeft)
            QVERIFY2(before >= 3 && before <= 5, qPrintable(QString::number(before)));
        else if (alignments[column] == Qt::AlignRight)
            QVERIFY2(after >= 3 && after <= 5, qPrintable(QString::number(after)));
        else
            QVERIFY2(qAbs(before - after) <= 2, qPrintable(u"%1 %2"_s.arg(before).arg(after)));
    }
}

// A pair's two names, wider than the Name column at full size, show in a
// smaller face within the cell's margins instead of cut off mid-word at its
// edge, against the team code.
void tst_ListOverlays::longNamesShrinkToFitTheirCell_data()
{
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("nameLeft"); // the Name cell's left edge in the grid
    QTest::addColumn<int>("nameWidth");
    QTest::addColumn<QString>("name");
    const QString fits = u"Oskar Bellweather / Piet Lomax"_s;
    const QString tooLong = u"Quentin Auberon-Whitbyworth / Rafaela Tiernan-Lockhart"_s;
    QTest::newRow("start list") << int(StartList) << 32 << 209 << fits;
    QTest::newRow("start list, too long even small") << int(StartList) << 32 << 209 << tooLong;
    QTest::newRow("rank list") << int(RankList) << 104 << 209 << fits;
    QTest::newRow("judge panel") << int(JudgePanel) << 74 << 259 << tooLong;
}

void tst_ListOverlays::longNamesShrinkToFitTheirCell()
{
    QFETCH(int, list);
    QFETCH(int, nameLeft);
    QFETCH(int, nameWidth);
    QFETCH(QString, name);
    m_fixture->save({{ScoreBField::DoNotRank, true}});
    m_fixture->entry(1, u"100.00"_s, 1, name, u"SMS/VPD"_s);
    m_fixture->entry(2, u"90.00"_s, 2, u"Zoe Fictive"_s, u"DDC"_s);
    auto window = makeList(m_fixture->dm(), list);
    window->show();
    window->DoUpdate();
    const QImage image = window->grid()->grab().toImage();
    const QColor back = fromWindowsColour(m_fixture->dm().Settings().ColourBack);
    const int height = window->grid()->designRowHeight();
    // Unranked, the rank list orders by name: the long one first too.
    const QRect longCell(nameLeft, 0, nameWidth, height);
    const QList<int> inked = columnsWith(image, longCell, back, true);
    QVERIFY(!inked.isEmpty());
    QVERIFY2(inked.last() <= longCell.right() - ListCellDelegate::TextSide,
             qPrintable(u"ink up to %1 of %2"_s.arg(inked.last() - nameLeft).arg(nameWidth)));
    QVERIFY2(inked.last() - inked.first() > nameWidth * 3 / 4, "the name takes its cell's width");
    // Its team code stands clear of it, where it always stands.
    const int codeLeft = nameLeft + nameWidth;
    const int codeWidth = list == JudgePanel ? 0 : 92;
    if (codeWidth > 0) {
        const QList<int> code = columnsWith(image, QRect(codeLeft, 0, codeWidth, height), back, true);
        QVERIFY(!code.isEmpty());
        QVERIFY(code.first() - codeLeft >= ListCellDelegate::TextSide);
    }
    // The short name of the next row: where the full face puts it.
    const QList<int> shortName = columnsWith(image, QRect(nameLeft, height, nameWidth, height), back, true);
    QVERIFY(!shortName.isEmpty());
    QVERIFY(shortName.first() - nameLeft >= ListCellDelegate::TextSide);
}

void tst_ListOverlays::gridShowsNoHighlightFrameOrBar_data()
{
    lists();
}

void tst_ListOverlays::gridShowsNoHighlightFrameOrBar()
{
    QFETCH(int, list);
    twentyDivers();
    for (int i = 21; i <= 40; ++i)
        m_fixture->entry(i, u"50.00"_s, i, u"Extra %1"_s.arg(i));
    auto window = makeList(m_fixture->dm(), list);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->DoUpdate();
    ListGrid *grid = window->grid();

    QVERIFY(grid->horizontalHeader()->isHidden());
    QVERIFY(grid->verticalHeader()->isHidden());
    QVERIFY(!grid->showGrid());
    QCOMPARE(grid->frameShape(), QFrame::NoFrame);
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid->selectionMode(), QAbstractItemView::NoSelection);
    QCOMPARE(grid->focusPolicy(), Qt::NoFocus);
    QVERIFY(!grid->verticalScrollBar()->isVisible());
    QVERIFY(!grid->horizontalScrollBar()->isVisible());

    // Clicking a cell changes nothing on air.
    const QImage before = window->grab().toImage();
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(window->grab().toImage(), before);

    // Right of the last column, to the client's edge: nothing but background.
    int columns = 0;
    for (int column = 0; column < grid->model()->columnCount(); ++column)
        columns += grid->columnWidth(column);
    const QRect strip(grid->x() + columns, grid->y(), window->width() - grid->x() - columns, grid->height());
    const QColor back = fromWindowsColour(m_fixture->dm().Settings().ColourBack);
    for (int x = strip.left(); x <= strip.right(); ++x)
        for (int y = strip.top(); y <= strip.bottom(); ++y)
            QCOMPARE(before.pixelColor(x, y), back);
}

void tst_ListOverlays::eventTitleFollowsTheRecord_data()
{
    lists();
}

void tst_ListOverlays::eventTitleFollowsTheRecord()
{
    QFETCH(int, list);
    auto window = makeList(m_fixture->dm(), list);
    QCOMPARE(window->eventTitle()->text(), QString());
    m_fixture->save({{ScoreBField::EventTitle, u"Men 10m Platform"_s}, {ScoreBField::SBMode, 1}});
    QCOMPARE(window->eventTitle()->text(), u"Men 10m Platform"_s);
    m_fixture->save({{ScoreBField::EventTitle, u"Girls 1m"_s}, {ScoreBField::SBMode, 7}});
    QCOMPARE(window->eventTitle()->text(), u"Girls 1m"_s);
}

void tst_ListOverlays::closedQueryShowsNoRows_data()
{
    lists();
}

void tst_ListOverlays::closedQueryShowsNoRows()
{
    QFETCH(int, list);
    auto window = makeList(m_fixture->dm(), list);
    ListGrid *grid = window->grid();
    // Closed until the first rebuild.
    QVERIFY(!grid->isOpen());
    QCOMPARE(grid->model()->rowCount(), 0);

    // An empty TempResult: an open list without rows; the titles stay.
    window->DoUpdate();
    QVERIFY(grid->isOpen());
    QCOMPARE(grid->model()->rowCount(), 0);
    QVERIFY(!window->title()->text().isEmpty());

    twentyDivers();
    window->DoUpdate();
    QVERIFY(grid->model()->rowCount() > 0);
    window->closeQuery();
    QVERIFY(!grid->isOpen());
    QCOMPARE(grid->model()->rowCount(), 0);
    QCOMPARE(grid->model()->columnCount(), 0);
}

void tst_ListOverlays::pagesOfTwenty_data()
{
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("column");
    QTest::newRow("start list, start order") << int(StartList) << 6 << 0;
    // Ranked: Diver 20 has the highest score and place 1.
    QTest::newRow("rank list, place") << int(RankList) << 2 << 0;
}

void tst_ListOverlays::pagesOfTwenty()
{
    QFETCH(int, list);
    QFETCH(int, mode);
    QFETCH(int, column);
    TDM &dm = m_fixture->dm();
    dm.setShowStartList(true);
    dm.setShowRankList(true);
    m_fixture->save({{ScoreBField::SBMode, mode}});
    UpdateState update = dm.Update();
    update.CurrentMode = RecordMode{mode};
    dm.import().setState(update);
    twentyDivers();

    TfrmResult rank(dm);
    TfrmStart start(dm);
    TfrmJudges judges(dm);
    OverlayDisplay display(dm, nullptr, rank, start, judges);
    dm.dispatch().setDisplay(&display);
    ListWindow *window = list == StartList ? static_cast<ListWindow *>(&start) : &rank;

    window->DoUpdate();
    QCOMPARE(columnTexts(window->grid(), column), numbers(1, 16));
    dm.dispatch().NextPageOfList();
    QCOMPARE(dm.Page().PageFirst, 17);
    QCOMPARE(dm.Page().PageLast, 32);
    QCOMPARE(columnTexts(window->grid(), column), numbers(17, 20));
    // Paging past the end shows no rows, and no error.
    dm.dispatch().NextPageOfList();
    QCOMPARE(window->grid()->model()->rowCount(), 0);
    dm.dispatch().TopOfList();
    QCOMPARE(columnTexts(window->grid(), column), numbers(1, 16));
    dm.dispatch().setDisplay(nullptr);
}

void tst_ListOverlays::lastPageOfTheRound_data()
{
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("pageFirst");
    QTest::addColumn<int>("pageLast");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("start list, 20 entries") << int(StartList) << 6 << 20 << 5 << 20 << numbers(5, 20);
    QTest::newRow("rank list, 20 entries") << int(RankList) << 2 << 20 << 5 << 20 << numbers(5, 20);
    QTest::newRow("start list, 12 entries") << int(StartList) << 6 << 12 << 1 << 12 << numbers(1, 12);
    QTest::newRow("another mode: no last page") << int(StartList) << 2 << 20 << 1 << 16 << numbers(1, 16);
    // The rule can leave the last row before the first: no rows at all.
    QTest::newRow("no entries") << int(RankList) << 2 << 0 << 1 << 0 << QStringList();
}

void tst_ListOverlays::lastPageOfTheRound()
{
    QFETCH(int, list);
    QFETCH(int, mode);
    QFETCH(int, entries);
    QFETCH(int, pageFirst);
    QFETCH(int, pageLast);
    QFETCH(QStringList, shown);
    TDM &dm = m_fixture->dm();
    for (int i = 1; i <= entries; ++i)
        m_fixture->entry(entries + 1 - i, QString::number(i) + u".00"_s, i, u"D%1"_s.arg(i));
    UpdateState update = dm.Update();
    update.CurrentMode = RecordMode{mode};
    dm.import().setState(update);
    PageState page = dm.Page();
    page.LastRound = 103;
    dm.dispatch().setPage(page);
    auto window = makeList(dm, list);
    dm.dispatch().applyLastPageRule(list == StartList ? RecordMode::StartList : RecordMode::RankList);
    window->DoUpdate();
    QCOMPARE(dm.Page().PageFirst, pageFirst);
    QCOMPARE(dm.Page().PageLast, pageLast);
    QCOMPARE(columnTexts(window->grid(), 0), shown);
}

void tst_ListOverlays::placeFormat_data()
{
    QTest::addColumn<QVariant>("place");
    QTest::addColumn<QString>("shown");
    QTest::newRow("5") << QVariant(5) << u"5"_s;
    QTest::newRow("0") << QVariant(0) << QString();
    QTest::newRow("-3") << QVariant(-3) << u"(3)"_s;
    QTest::newRow("NULL") << QVariant() << QString();
}

void tst_ListOverlays::placeFormat()
{
    QFETCH(QVariant, place);
    QFETCH(QString, shown);
    m_fixture->entry(place, u"10.00"_s, 1, u"Only"_s);
    TfrmResult window(m_fixture->dm());
    window.DoUpdate();
    QCOMPARE(columnTexts(window.grid(), 0), QStringList{shown});
}

void tst_ListOverlays::rankedByScoreValue_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QChar>("separator");
    QTest::newRow("point") << QLocale::c() << QChar(u'.');
    QTest::newRow("comma") << QLocale(QLocale::German, QLocale::Germany) << QChar(u',');
}

void tst_ListOverlays::rankedByScoreValue()
{
    QFETCH(QLocale, locale);
    QFETCH(QChar, separator);
    m_fixture.reset();
    m_fixture = std::make_unique<OverlayFixture>(locale);
    TDM &dm = m_fixture->dm();
    QCOMPARE(dm.LocalDecimalSeparator(), separator);
    const auto score = [&separator](const char *text) { return QString::fromLatin1(text).replace(u'.', separator); };
    m_fixture->save({{ScoreBField::DoNotRank, false}, {ScoreBField::SBMode, 2}});
    m_fixture->entry(QVariant(), u"NoScore"_s, 1, u"Absent"_s);
    m_fixture->entry(3, score("98.50"), 2, u"Ninety-eight"_s);
    m_fixture->entry(1, score("312.45"), 3, u"Three hundred"_s);
    m_fixture->entry(QVariant(), QVariant(), 4, u"Blank"_s);
    m_fixture->entry(2, score("102.30"), 5, u"Hundred and two"_s);
    m_fixture->entry(4, score("9.75"), 6, u"Nine"_s);

    TfrmResult window(dm);
    // The design title in the user's language until the first rebuild sets the fixed English one.
    QCOMPARE(window.title()->text(), dm.languages().text(u"TfrmResult"_s, u"lblRankList"_s));
    window.DoUpdate();
    QCOMPARE(window.title()->text(), u"Ranking"_s);
    QCOMPARE(columnTexts(window.grid(), 3), (QStringList{u"Three hundred"_s, u"Hundred and two"_s, u"Ninety-eight"_s,
                                                         u"Nine"_s, u"Absent"_s, u"Blank"_s}));
    QCOMPARE(columnTexts(window.grid(), 0),
             (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, QString(), QString()}));
    QCOMPARE(columnTexts(window.grid(), 1),
             (QStringList{score("312.45"), score("102.30"), score("98.50"), score("9.75"), u"NoScore"_s, QString()}));
}

void tst_ListOverlays::notRankedByName()
{
    m_fixture->save({{ScoreBField::DoNotRank, true}});
    m_fixture->entry(1, u"300.00"_s, 1, u"Carla"_s);
    m_fixture->entry(2, u"200.00"_s, 2, u"Anna"_s);
    m_fixture->entry(3, u"100.00"_s, 3, u"Bea"_s);
    TfrmResult window(m_fixture->dm());
    window.DoUpdate();
    QCOMPARE(window.title()->text(), u"Scores"_s);
    QCOMPARE(columnTexts(window.grid(), 3), (QStringList{u"Anna"_s, u"Bea"_s, u"Carla"_s}));

    // The next rebuild of a ranked event sets the title back.
    m_fixture->save({{ScoreBField::DoNotRank, false}});
    window.DoUpdate();
    QCOMPARE(window.title()->text(), u"Ranking"_s);
    QCOMPARE(columnTexts(window.grid(), 3), (QStringList{u"Carla"_s, u"Anna"_s, u"Bea"_s}));
}

void tst_ListOverlays::judgePanelShowsEveryRow()
{
    TDM &dm = m_fixture->dm();
    twentyDivers();
    // Paging state of the other lists does not reach the panel.
    PageState page = dm.Page();
    page.PageFirst = 17;
    page.PageLast = 32;
    dm.dispatch().setPage(page);
    TfrmJudges window(dm);
    window.DoUpdate();
    QStringList codes;
    for (int i = 1; i <= 20; ++i)
        codes.append(u"C%1"_s.arg(i));
    QCOMPARE(columnTexts(window.grid(), 0), codes);
}

void tst_ListOverlays::paintedCells_data()
{
    lists();
}

void tst_ListOverlays::paintedCells()
{
    QFETCH(int, list);
    TDM &dm = m_fixture->dm();
    dm.setColour(OverlayColour::Back, 0x80FF00);  // green-blue mix
    dm.setColour(OverlayColour::Text, 0x0000C0);  // dark red
    for (int i = 1; i <= 3; ++i)
        m_fixture->entry(i, u"88.80"_s, i, u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"_s, u"WWWW"_s);
    auto window = makeList(dm, list);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->DoUpdate();
    ListGrid *grid = window->grid();

    const auto check = [&](const char *when) {
        const QColor back = fromWindowsColour(dm.Settings().ColourBack);
        const QColor text = fromWindowsColour(dm.Settings().ColourText);
        const QImage image = grid->grab().toImage();
        const QRect nameCell = grid->visualRect(grid->model()->index(0, list == RankList ? 3 : list == StartList ? 1 : 2));
        // The cell: background above its text, text in the text colour.
        QVERIFY2(image.pixelColor(nameCell.left() + 1, nameCell.top()) == back, when);
        QVERIFY2(!columnsWith(image, nameCell, text).isEmpty(), when);
        // The area below the last row.
        const int below = grid->visualRect(grid->model()->index(2, 0)).bottom() + 5;
        for (int x = 0; x < window->width() - grid->x(); x += 7)
            QVERIFY2(image.pixelColor(x, below) == back, when);
        if (list != StartList) {
            // The spacer column, right through a row of long texts.
            const QRect spacer = grid->visualRect(grid->model()->index(1, list == RankList ? 2 : 1));
            QCOMPARE(spacer.width(), list == RankList ? 12 : 10);
            for (int x = spacer.left(); x <= spacer.right(); ++x)
                for (int y = spacer.top(); y <= spacer.bottom(); ++y)
                    QVERIFY2(image.pixelColor(x, y) == back, when);
        }
        // The window behind: titles on the same background.
        const QImage whole = window->grab().toImage();
        QVERIFY2(whole.pixelColor(1, 1) == back, when);
        QVERIFY2(!columnsWith(whole, window->title()->geometry(), text).isEmpty(), when);
    };
    check("first colours");

    // A colour change recolours cells, spacers and the area below the rows at once.
    dm.setColour(OverlayColour::Back, 0x303030);
    dm.setColour(OverlayColour::Text, 0xFFFFFF);
    window->DoColours();
    check("changed colours");
}

void tst_ListOverlays::keptCellsPaintTheSamePixels_data()
{
    QTest::addColumn<int>("list");
    QTest::addColumn<bool>("rightToLeft");
    QTest::addColumn<int>("format");
    for (const auto &[list, name] : {std::pair{StartList, "start"}, {RankList, "rank"}, {JudgePanel, "judges"}}) {
        for (const bool rtl : {false, true}) {
            for (const auto format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_Invalid}) {
                QTest::addRow("%s %s %s", name, rtl ? "rtl" : "ltr",
                              format == QImage::Format_RGB32 ? "rgb32"
                              : format == QImage::Format_Invalid ? "pixmap" : "argb32pm")
                    << int(list) << rtl << int(format);
            }
        }
    }
}

// The cells drawn once and copied after give the very pixels of each cell
// drawn afresh, for every text of a page, in either reading direction, on
// images of the kinds the windows paint into.
void tst_ListOverlays::keptCellsPaintTheSamePixels()
{
    QFETCH(int, list);
    QFETCH(bool, rightToLeft);
    QFETCH(int, format);
    TDM &dm = m_fixture->dm();
    dm.setColour(OverlayColour::Back, 0x2A1F10);
    dm.setColour(OverlayColour::Text, 0xF0E0D0);
    const QStringList names{u"Wilhelmina Øster-Kvåle"_s, u"Li Ming 李明"_s, u"Ана Петрова"_s, u"O'Neill-Smythe"_s,
                            u"Zoë Faßbender"_s, u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"_s, u"j"_s, u"Ahmad Karimi"_s};
    for (int i = 1; i <= 20; ++i)
        m_fixture->entry(i, u"%1.%2"_s.arg(400 - i * 7).arg(i % 10 * 5), i, names[i % names.size()],
                         i % 3 ? u"CLB"_s : u"NOR"_s);
    auto window = makeList(dm, list);
    window->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->DoUpdate();
    ListGrid *grid = window->grid();
    QVERIFY(grid->model()->rowCount() > 0);

    const auto render = [&] {
        if (format == QImage::Format_Invalid)
            return window->grab().toImage();
        QImage image(window->size(), QImage::Format(format));
        image.fill(Qt::magenta);
        window->render(&image);
        return image;
    };
    grid->cellDelegate()->setKeepsDrawnCells(false);
    const QImage afresh = render();
    grid->cellDelegate()->setKeepsDrawnCells(true);
    render(); // draws and keeps
    const QImage kept = render();
    QCOMPARE(kept.size(), afresh.size());
    if (kept != afresh) {
        int differing = 0;
        for (int y = 0; y < kept.height(); ++y)
            for (int x = 0; x < kept.width(); ++x)
                differing += kept.pixel(x, y) != afresh.pixel(x, y);
        QFAIL(qPrintable(u"%1 pixels differ"_s.arg(differing)));
    }
    // New rows: the cells of the rows before still match, new ones too.
    m_fixture->entry(21, u"1.00"_s, 21, u"Newcomer"_s, u"NEW"_s);
    window->DoUpdate();
    const QImage keptAgain = render();
    grid->cellDelegate()->setKeepsDrawnCells(false);
    QCOMPARE(keptAgain, render());
}

void tst_ListOverlays::textPlacement()
{
    TDM &dm = m_fixture->dm();
    dm.setColour(OverlayColour::Text, 0x000000);
    m_fixture->entry(1, u"1.00"_s, 1, u"HHHH"_s, u"HH"_s);
    TfrmJudges window(dm);
    window.show();
    window.DoUpdate();
    const QImage image = window.grid()->grab().toImage();
    // "H" has straight stems and a flat top: its ink shows where the text sits.
    const QRect nameCell = window.grid()->visualRect(window.grid()->model()->index(0, 2));
    const QColor ink(0, 0, 0);
    int top = -1;
    for (int y = nameCell.top(); y <= nameCell.bottom() && top < 0; ++y)
        for (int x = nameCell.left(); x <= nameCell.right(); ++x)
            if (image.pixelColor(x, y) == ink) {
                top = y;
                break;
            }
    // Baseline at 2 + the font's ascent of 16; capitals 12 pixels tall above it.
    QVERIFY2(top >= nameCell.top() + 2 + 16 - 13 && top <= nameCell.top() + 2 + 16 - 10, qPrintable(QString::number(top)));
}

void tst_ListOverlays::followsTheWindowSize_data()
{
    lists();
}

void tst_ListOverlays::followsTheWindowSize()
{
    QFETCH(int, list);
    auto window = makeList(m_fixture->dm(), list);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QRect title = window->title()->geometry();
    const QRect event = window->eventTitle()->geometry();
    const QRect grid = window->grid()->geometry();
    window->resize(window->size() + QSize(40, 30));
    QTRY_COMPARE(window->title()->geometry(), title.adjusted(0, 0, 40, 0));
    QCOMPARE(window->eventTitle()->geometry(), event.adjusted(0, 0, 40, 0));
    QCOMPARE(window->grid()->geometry(), grid.adjusted(0, 0, 0, 30));
}

void tst_ListOverlays::positionReadAtCreationWrittenAtDestruction_data()
{
    QTest::addColumn<int>("list");
    QTest::addColumn<QString>("section");
    QTest::newRow("start list") << int(StartList) << u"Start"_s;
    QTest::newRow("rank list") << int(RankList) << u"Ranking"_s;
    QTest::newRow("judge panel") << int(JudgePanel) << u"Judges"_s;
}

void tst_ListOverlays::positionReadAtCreationWrittenAtDestruction()
{
    QFETCH(int, list);
    QFETCH(QString, section);
    SettingsFile &file = *m_fixture->dm().settingsFile();
    {
        auto window = makeList(m_fixture->dm(), list);
        QCOMPARE(window->pos(), QPoint(100, 100));
    }
    file.writeInteger(section, u"Top"_s, 321);
    file.writeInteger(section, u"Left"_s, 45);
    // Another window's section stays as it is.
    file.writeInteger(u"Dive"_s, u"Top"_s, 7);
    {
        auto window = makeList(m_fixture->dm(), list);
        QCOMPARE(window->pos(), QPoint(45, 321));
        window->move(500, 60);
    }
    QCOMPARE(file.readInteger(section, u"Top"_s, -1), 60);
    QCOMPARE(file.readInteger(section, u"Left"_s, -1), 500);
    QCOMPARE(file.readInteger(u"Dive"_s, u"Top"_s, -1), 7);
}

void tst_ListOverlays::showingGoesToTheTopOfTheList_data()
{
    QTest::addColumn<int>("list");
    QTest::addColumn<bool>("record");
    QTest::addColumn<bool>("toTop");
    QTest::newRow("start list with a record") << int(StartList) << true << true;
    QTest::newRow("start list without") << int(StartList) << false << false;
    QTest::newRow("rank list with a record") << int(RankList) << true << true;
    QTest::newRow("rank list without") << int(RankList) << false << false;
    QTest::newRow("judge panel with a record") << int(JudgePanel) << true << false;
}

void tst_ListOverlays::showingGoesToTheTopOfTheList()
{
    QFETCH(int, list);
    QFETCH(bool, record);
    QFETCH(bool, toTop);
    TDM &dm = m_fixture->dm();
    if (record)
        m_fixture->save({{ScoreBField::SBMode, 2}});
    PageState page = dm.Page();
    page.PageFirst = 33;
    page.PageLast = 48;
    page.LastRound = 4;
    dm.dispatch().setPage(page);
    auto window = makeList(dm, list);
    window->show();
    QCOMPARE(dm.Page().PageFirst, toTop ? 1 : 33);
    QCOMPARE(dm.Page().PageLast, toTop ? 16 : 48);
    QCOMPARE(dm.Page().LastRound, toTop ? 0 : 4);
}

void tst_ListOverlays::closingOnlyHides_data()
{
    lists();
}

void tst_ListOverlays::closingOnlyHides()
{
    QFETCH(int, list);
    twentyDivers();
    QPointer<ListWindow> window = makeList(m_fixture->dm(), list).release();
    // Never shown: nothing to bring back.
    window->showAgain();
    QVERIFY(window->isHidden());
    window->show();
    window->DoUpdate();
    QVERIFY(QTest::qWaitForWindowExposed(window.data()));
    // The id a mixer captures stays with the native window.
    const WId id = window->winId();
    QVERIFY(window->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window);
    QVERIFY(window->isHidden());
    QVERIFY(window->windowHandle() && window->windowHandle()->handle());
    QCOMPARE(window->winId(), id);
    // Its list keeps being rebuilt.
    window->DoUpdate();
    QVERIFY(window->grid()->model()->rowCount() > 0);

    // Shown again it is the same window, and it keeps the page the lists
    // are on: a list shown anew starts at the top only the first time.
    m_fixture->save({{ScoreBField::SBMode, 6}});
    PageState page = m_fixture->dm().Page();
    page.PageFirst = 17;
    page.PageLast = 32;
    m_fixture->dm().dispatch().setPage(page);
    window->showAgain();
    QVERIFY(window->isVisible());
    QCOMPARE(window->winId(), id);
    QCOMPARE(m_fixture->dm().Page().PageFirst, 17);
    // Shown, it is left as it is.
    window->showAgain();
    QVERIFY(window->isVisible());
    delete window.data();
}

QTEST_MAIN(tst_ListOverlays)
#include "tst_listoverlays.moc"
