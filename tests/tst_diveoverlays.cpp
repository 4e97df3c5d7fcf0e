#include "core/OperatorSettings.h"
#include "core/SettingsFile.h"
#include "core/WindowsColour.h"
#include "overlays/CaptionLabel.h"
#include "overlays/Individual.h"
#include "overlays/Synchro.h"
#include "support/OverlayFixture.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {
std::unique_ptr<DiveWindow> makeWindow(TDM &dm, bool synchro)
{
    if (synchro)
        return std::make_unique<TfrmSynchro>(dm);
    return std::make_unique<TfrmIndividual>(dm);
}

QLabel *label(QWidget *window, const QString &name)
{
    auto *found = window->findChild<QLabel *>(name);
    if (!found)
        qWarning("no label %s", qPrintable(name));
    return found;
}

// How many pixels of `colour` the rectangle holds.
int countColour(const QImage &image, const QRect &area, const QColor &colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y) == colour ? 1 : 0;
    return count;
}
} // namespace

class tst_DiveOverlays : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void frame_data();
    void frame();
    void layout_data();
    void layout();
    void captionsSizeThemselves_data();
    void captionsSizeThemselves();
    void boundTextsFollowEverySave_data();
    void boundTextsFollowEverySave();
    void banner_data();
    void banner();
    void bannerCoversTheDiveRow_data();
    void bannerCoversTheDiveRow();
    void heightMark_data();
    void heightMark();
    void pairLabel_data();
    void pairLabel();
    void colours_data();
    void colours();
    void positionReadAtCreationWrittenAtDestruction_data();
    void positionReadAtCreationWrittenAtDestruction();
    void closingOnlyHides_data();
    void closingOnlyHides();

private:
    void variants();
    std::unique_ptr<OverlayFixture> m_fixture;
};

void tst_DiveOverlays::init()
{
    m_fixture = std::make_unique<OverlayFixture>();
    QVERIFY(m_fixture->dm().startedUp());
}

void tst_DiveOverlays::cleanup()
{
    QVERIFY2(m_fixture->reports().isEmpty(), qPrintable(m_fixture->reports().value(0).text));
    m_fixture.reset();
}

void tst_DiveOverlays::variants()
{
    QTest::addColumn<bool>("synchro");
    QTest::newRow("individual") << false;
    QTest::newRow("synchro") << true;
}

void tst_DiveOverlays::frame_data()
{
    variants();
}

void tst_DiveOverlays::frame()
{
    QFETCH(bool, synchro);
    QWidget owner;
    {
        std::unique_ptr<DiveWindow> window = synchro ? std::unique_ptr<DiveWindow>(new TfrmSynchro(m_fixture->dm(), &owner))
                                                     : std::unique_ptr<DiveWindow>(new TfrmIndividual(m_fixture->dm(), &owner));
        QCOMPARE(window->windowTitle(), u"Dive"_s);
        QCOMPARE(window->size(), QSize(298, 153));
        QVERIFY(window->isWindow());
        QCOMPARE(window->windowType(), Qt::Window);
        // Owned by the main window: no taskbar entry of its own, in front of it.
        QCOMPARE(window->parentWidget(), &owner);
        QCOMPARE(window->objectName(), synchro ? u"frmSynchro"_s : u"frmIndividual"_s);
        const QFontInfo font(window->font());
        QCOMPARE(font.family(), u"Tahoma"_s);
        QCOMPARE(window->font().pixelSize(), 16);
        QVERIFY(!font.bold());
        QVERIFY(QFontInfo(window->banner()->font()).bold());
        QCOMPARE(window->banner()->font().pixelSize(), 16);
    }
}

void tst_DiveOverlays::layout_data()
{
    QTest::addColumn<bool>("synchro");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("sizesItself");

    const int L = Qt::AlignLeft, R = Qt::AlignRight, C = Qt::AlignHCenter;
    struct Control
    {
        const char *name;
        QRect geometry;
        int alignment;
        bool caption;
    };
    const QList<Control> individual{
        {"lblStart", {36, 3, 43, 19}, R, true},      {"DBTextStartNo", {85, 3, 20, 19}, R, false},
        {"lblSlash1", {108, 3, 6, 19}, L, false},    {"DBTextEntries", {116, 3, 20, 19}, L, false},
        {"lblRound", {174, 3, 52, 19}, R, true},     {"DBText3", {232, 3, 20, 19}, R, false},
        {"lblSlash2", {255, 3, 6, 19}, L, false},    {"DBTextRounds", {263, 3, 20, 19}, L, false},
        {"DiverAName", {8, 27, 278, 19}, L, false},  {"DiverATeam", {8, 52, 278, 19}, L, false},
        {"DiveNo", {59, 78, 40, 19}, R, false},      {"FlightPos", {105, 78, 13, 19}, L, false},
        {"BHeight", {126, 78, 25, 19}, R, false},    {"lblHeight", {152, 78, 14, 19}, L, false},
        {"DD", {178, 78, 30, 19}, R, false},         {"J1", {8, 106, 32, 19}, C, false},
        {"J2", {46, 106, 32, 19}, C, false},         {"J3", {85, 106, 32, 19}, C, false},
        {"J4", {125, 106, 32, 19}, C, false},        {"J5", {164, 106, 32, 19}, C, false},
        {"J6", {203, 106, 32, 19}, C, false},        {"J7", {243, 106, 32, 19}, C, false},
        {"lblScore", {23, 131, 45, 19}, R, true},    {"DBText1", {74, 131, 62, 19}, R, false},
        {"lblTotal", {168, 131, 42, 19}, R, true},   {"DBText2", {216, 131, 62, 19}, R, false},
        {"lblPenalty", {8, 78, 282, 22}, L, false},
    };
    const QList<Control> synchro{
        {"lblStart", {33, 3, 46, 19}, R, true},      {"DBTextStartNo", {85, 3, 20, 19}, R, false},
        {"lblSlash1", {108, 3, 6, 19}, L, false},    {"DBTextEntries", {116, 3, 20, 19}, L, false},
        {"lblRound", {174, 3, 52, 19}, R, true},     {"DBText3", {232, 3, 20, 19}, R, false},
        {"lblSlash2", {255, 3, 6, 19}, L, false},    {"DBTextRounds", {263, 3, 20, 19}, L, false},
        {"lblDivers", {8, 28, 219, 19}, L, false},   {"TeamA", {233, 28, 57, 19}, L, false},
        {"DiveNo", {51, 53, 54, 19}, R, false},      {"FlightPos", {111, 53, 29, 19}, L, false},
        {"DD", {154, 53, 45, 19}, L, false},         {"lblExec", {8, 78, 15, 19}, L, true},
        {"J1", {32, 78, 32, 19}, C, false},          {"J2", {73, 78, 32, 19}, C, false},
        {"J3", {115, 78, 32, 19}, C, false},         {"J4", {157, 78, 32, 19}, C, false},
        {"J5", {199, 78, 32, 19}, C, false},         {"J6", {241, 78, 32, 19}, C, false},
        {"lblSynch", {8, 103, 15, 19}, L, true},     {"J7", {33, 103, 32, 19}, C, false},
        {"J8", {74, 103, 32, 19}, C, false},         {"J9", {116, 103, 32, 19}, C, false},
        {"J10", {157, 103, 32, 19}, C, false},       {"J11", {199, 103, 32, 19}, C, false},
        {"lblScore", {34, 128, 45, 19}, R, true},    {"DBText1", {85, 128, 47, 19}, R, false},
        {"lblTotal", {184, 128, 42, 19}, R, true},   {"DBText2", {232, 128, 58, 19}, R, false},
        {"lblPenalty", {8, 53, 282, 24}, L, false},
    };
    for (const Control &control : individual)
        QTest::addRow("individual %s", control.name)
            << false << QString::fromLatin1(control.name) << control.geometry << control.alignment << control.caption;
    for (const Control &control : synchro)
        QTest::addRow("synchro %s", control.name)
            << true << QString::fromLatin1(control.name) << control.geometry << control.alignment << control.caption;
}

void tst_DiveOverlays::layout()
{
    QFETCH(bool, synchro);
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(int, alignment);
    QFETCH(bool, sizesItself);

    const auto window = makeWindow(m_fixture->dm(), synchro);
    QLabel *control = label(window.get(), name);
    QVERIFY(control);
    // Whether the side follows the reading order is another matter: the
    // board's height and unit keep theirs (boardAndUnitReadAsOne).
    QCOMPARE(int(control->alignment() & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute), alignment);
    QVERIFY(control->alignment() & Qt::AlignTop);
    QCOMPARE(control->textFormat(), Qt::PlainText);
    if (!sizesItself) {
        QCOMPARE(control->geometry(), geometry);
        return;
    }
    // A caption fits its text and keeps the edge it is aligned to.
    QCOMPARE(control->y(), geometry.y());
    QCOMPARE(control->height(), geometry.height());
    QCOMPARE(control->width(), control->fontMetrics().horizontalAdvance(control->text()));
    if (alignment == Qt::AlignRight)
        QCOMPARE(control->x() + control->width(), geometry.x() + geometry.width());
    else
        QCOMPARE(control->x(), geometry.x());
    // Designed for its English text: it fits the designed width within a pixel or two.
    QVERIFY2(qAbs(control->width() - geometry.width()) <= 2, qPrintable(QString::number(control->width())));
}

void tst_DiveOverlays::captionsSizeThemselves_data()
{
    QTest::addColumn<bool>("synchro");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("keptEdge"); // right edge for right-aligned captions, else left
    QTest::newRow("right-aligned grows to the left") << false << u"lblStart"_s << u"Springer:"_s << 79;
    QTest::newRow("right-aligned shrinks to the right") << false << u"lblTotal"_s << u"T:"_s << 210;
    QTest::newRow("left-aligned grows to the right") << true << u"lblExec"_s << u"Exécution:"_s << 8;
}

void tst_DiveOverlays::captionsSizeThemselves()
{
    QFETCH(bool, synchro);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, keptEdge);
    const auto window = makeWindow(m_fixture->dm(), synchro);
    auto *control = window->findChild<CaptionLabel *>(name);
    QVERIFY(control);
    const bool right = control->alignment() & Qt::AlignRight;
    control->setCaption(caption);
    QCOMPARE(control->text(), caption);
    QCOMPARE(control->width(), control->fontMetrics().horizontalAdvance(caption));
    QCOMPARE(right ? control->x() + control->width() : control->x(), keptEdge);
}

void tst_DiveOverlays::boundTextsFollowEverySave_data()
{
    variants();
}

void tst_DiveOverlays::boundTextsFollowEverySave()
{
    QFETCH(bool, synchro);
    const auto window = makeWindow(m_fixture->dm(), synchro);

    // Bound texts are empty while there is no record.
    QCOMPARE(label(window.get(), u"DBTextStartNo"_s)->text(), QString());

    QList<std::pair<ScoreBField, QVariant>> values{
        {ScoreBField::SBMode, 1},          {ScoreBField::EStart, 7},           {ScoreBField::NoOfDivers, 24},
        {ScoreBField::ERound, 3},          {ScoreBField::NoOfRounds, 6},       {ScoreBField::DiverA, u"Ann EXAMPLE"_s},
        {ScoreBField::TeamA, u"Sample Club"_s}, {ScoreBField::TeamCodeA, u"SMP"_s}, {ScoreBField::DiveNo, u"107B"_s},
        {ScoreBField::Position, u"B"_s},   {ScoreBField::Board, u"3"_s},       {ScoreBField::Tariff, u"3.1"_s},
        {ScoreBField::Points, u"65.10"_s}, {ScoreBField::CumPoints, u"123.45"_s}, {ScoreBField::Penalty, 2},
    };
    for (int j = 0; j < 11; ++j)
        values.append({ScoreBField(int(ScoreBField::J1) + j), u"%1.5"_s.arg(j % 10)});
    ScoreBValues record;
    for (const auto &[field, value] : values)
        record[int(field)] = value;
    m_fixture->store().saveScoreB(record);

    QList<std::pair<QString, QString>> expected{
        {u"DBTextStartNo"_s, u"7"_s}, {u"DBTextEntries"_s, u"24"_s}, {u"DBText3"_s, u"3"_s},
        {u"DBTextRounds"_s, u"6"_s},  {u"DiveNo"_s, u"107B"_s},      {u"FlightPos"_s, u"B"_s},
        {u"DD"_s, u"3.1"_s},          {u"DBText1"_s, u"65.10"_s},    {u"DBText2"_s, u"123.45"_s},
        {u"lblSlash1"_s, u"/"_s},     {u"lblSlash2"_s, u"/"_s},
    };
    const int judges = synchro ? 11 : 7;
    for (int j = 0; j < judges; ++j)
        expected.append({u"J%1"_s.arg(j + 1), u"%1.5"_s.arg(j % 10)});
    if (synchro) {
        expected.append({u"TeamA"_s, u"SMP"_s});
    } else {
        expected.append({{u"DiverAName"_s, u"Ann EXAMPLE"_s}, {u"DiverATeam"_s, u"Sample Club"_s},
                         {u"BHeight"_s, u"3"_s}, {u"lblHeight"_s, u"m"_s}});
    }
    for (const auto &[name, text] : expected)
        QCOMPARE(label(window.get(), name)->text(), text);

    // The computed parts wait for the window to be told.
    QVERIFY(window->banner()->isHidden());

    window->DoVisibility();
    QVERIFY(!window->banner()->isHidden());

    // A list record follows: the bound texts show it, the banner stays as it was.
    m_fixture->save({{ScoreBField::SBMode, 2}, {ScoreBField::EStart, 12}, {ScoreBField::Penalty, 0}});
    QCOMPARE(label(window.get(), u"DBTextStartNo"_s)->text(), u"12"_s);
    QCOMPARE(label(window.get(), u"DiveNo"_s)->text(), QString());
    QCOMPARE(label(window.get(), u"DBText3"_s)->text(), QString());
    QVERIFY(!window->banner()->isHidden());
    QCOMPARE(window->banner()->text(), u"Restarted -2 points"_s);
}

void tst_DiveOverlays::banner_data()
{
    QTest::addColumn<bool>("synchro");
    QTest::addColumn<bool>("record");
    QTest::addColumn<QVariant>("penalty");
    QTest::addColumn<QString>("text");

    const QList<std::tuple<const char *, bool, QVariant, QString>> cases{
        {"no record", false, QVariant(), QString()},
        {"0", true, 0, QString()},
        {"1", true, 1, u"Failed dive"_s},
        {"2", true, 2, u"Restarted -2 points"_s},
        {"3", true, 3, u"Flight or Danger Max 2 points"_s},
        {"4", true, 4, u"Arm position Max 4\u00BD points"_s},
        {"NULL", true, QVariant(), QString()},
        {"7", true, 7, QString()},
    };
    for (const bool synchro : {false, true}) {
        for (const auto &[name, record, penalty, text] : cases)
            QTest::addRow("%s %s", synchro ? "synchro" : "individual", name) << synchro << record << penalty << text;
    }
}

void tst_DiveOverlays::banner()
{
    QFETCH(bool, synchro);
    QFETCH(bool, record);
    QFETCH(QVariant, penalty);
    QFETCH(QString, text);

    const auto window = makeWindow(m_fixture->dm(), synchro);
    QVERIFY(window->banner()->isHidden());
    if (record) {
        // A banner left from an earlier dive must go when this one has none.
        m_fixture->save({{ScoreBField::Penalty, 1}});
        window->DoVisibility();
        QVERIFY(!window->banner()->isHidden());
        m_fixture->save({{ScoreBField::Penalty, penalty}, {ScoreBField::DiveNo, u"105C"_s}});
    }
    window->DoVisibility();
    QCOMPARE(window->banner()->text(), text);
    QCOMPARE(window->banner()->isHidden(), text.isEmpty());
}

void tst_DiveOverlays::bannerCoversTheDiveRow_data()
{
    QTest::addColumn<bool>("synchro");
    QTest::addColumn<QStringList>("row");
    QTest::newRow("individual") << false
                                << QStringList{u"DiveNo"_s, u"FlightPos"_s, u"BHeight"_s, u"lblHeight"_s, u"DD"_s};
    QTest::newRow("synchro") << true << QStringList{u"DiveNo"_s, u"FlightPos"_s, u"DD"_s};
}

void tst_DiveOverlays::bannerCoversTheDiveRow()
{
    QFETCH(bool, synchro);
    QFETCH(QStringList, row);
    TDM &dm = m_fixture->dm();
    dm.setColour(OverlayColour::Back, 0x00FFFF);  // yellow
    dm.setColour(OverlayColour::Text, 0x000000);  // black
    dm.setColour(OverlayColour::Penalty, 0xFF0000); // blue
    const auto window = makeWindow(dm, synchro);
    m_fixture->save({{ScoreBField::Penalty, 3}, {ScoreBField::DiveNo, u"5337D"_s}, {ScoreBField::Position, u"D"_s},
                     {ScoreBField::Board, u"10"_s}, {ScoreBField::Tariff, u"3.3"_s}});
    window->DoVisibility();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    QLabel *banner = window->banner();
    for (const QString &name : row) {
        QLabel *control = label(window.get(), name);
        QVERIFY2(banner->geometry().contains(control->geometry()), qPrintable(name));
        QCOMPARE(window->childAt(control->geometry().center()), banner);
    }

    // Opaque: its rectangle in the background colour, its text in the
    // penalty colour, nothing of the dive row's black text showing through.
    const QImage image = window->grab().toImage();
    const QRect area = banner->geometry();
    QCOMPARE(image.pixelColor(area.right() - 1, area.bottom() - 1), fromWindowsColour(dm.Settings().ColourBack));
    QVERIFY(countColour(image, area, fromWindowsColour(dm.Settings().ColourPenalty)) > 20);
    QCOMPARE(countColour(image, area, fromWindowsColour(dm.Settings().ColourText)), 0);
}

void tst_DiveOverlays::heightMark_data()
{
    QTest::addColumn<bool>("record");
    QTest::addColumn<QVariant>("board");
    QTest::addColumn<bool>("shown");
    QTest::newRow("no record") << false << QVariant() << false;
    QTest::newRow("Board NULL") << true << QVariant() << false;
    QTest::newRow("Board empty text") << true << QVariant(u""_s) << true;
    QTest::newRow("Board 3") << true << QVariant(u"3"_s) << true;
    QTest::newRow("Board 7.5") << true << QVariant(u"7.5"_s) << true;
}

void tst_DiveOverlays::heightMark()
{
    QFETCH(bool, record);
    QFETCH(QVariant, board);
    QFETCH(bool, shown);
    TfrmIndividual window(m_fixture->dm());
    QLabel *mark = label(&window, u"lblHeight"_s);
    QVERIFY(mark->isHidden());
    if (record) {
        // Shown by an earlier dive, so hiding it is seen too.
        m_fixture->save({{ScoreBField::Board, u"1"_s}});
        window.DoVisibility();
        QVERIFY(!mark->isHidden());
        m_fixture->save({{ScoreBField::Board, board}});
    }
    window.DoVisibility();
    QCOMPARE(!mark->isHidden(), shown);
    QCOMPARE(mark->text(), u"m"_s);
}

void tst_DiveOverlays::pairLabel_data()
{
    QTest::addColumn<QVariant>("surnameA");
    QTest::addColumn<QVariant>("surnameB");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two short surnames") << QVariant(u"Lee"_s) << QVariant(u"Roe"_s) << u"Lee + Roe"_s;
    QTest::newRow("A NULL") << QVariant() << QVariant(u"Roe"_s) << u"Roe"_s;
    QTest::newRow("B NULL") << QVariant(u"Lee"_s) << QVariant() << u"Lee"_s;
    QTest::newRow("both NULL") << QVariant() << QVariant() << QString();
    QTest::newRow("a long pair is kept whole, the label clips it")
        << QVariant(u"Abcdefghijklmnopqrst"_s) << QVariant(u"Uvwxyzabcdefghijklmn"_s)
        << u"Abcdefghijklmnopqrst + Uvwxyzabcdefghijklmn"_s;
}

void tst_DiveOverlays::pairLabel()
{
    QFETCH(QVariant, surnameA);
    QFETCH(QVariant, surnameB);
    QFETCH(QString, expected);
    TfrmSynchro window(m_fixture->dm());
    QLabel *divers = label(&window, u"lblDivers"_s);
    QCOMPARE(divers->text(), QString());

    m_fixture->save({{ScoreBField::SurnameA, surnameA}, {ScoreBField::SurnameB, surnameB}});
    // Computed only when the window is told.
    QCOMPARE(divers->text(), QString());
    window.DoUpdate();
    QCOMPARE(divers->text(), expected);
    QCOMPARE(divers->geometry(), QRect(8, 28, 219, 19));
}

void tst_DiveOverlays::colours_data()
{
    variants();
}

void tst_DiveOverlays::colours()
{
    QFETCH(bool, synchro);
    TDM &dm = m_fixture->dm();
    // Chosen before the window exists: it is created in them.
    dm.setColour(OverlayColour::Back, 0x202020);
    dm.setColour(OverlayColour::Text, 0x00FF00);
    dm.setColour(OverlayColour::Penalty, 0x0000FF);
    const auto window = makeWindow(dm, synchro);
    m_fixture->save({{ScoreBField::EStart, 88}, {ScoreBField::NoOfDivers, 88}});
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    QImage image = window->grab().toImage();
    QCOMPARE(image.pixelColor(1, 1), QColor(0x20, 0x20, 0x20));
    const QRect startNo = label(window.get(), u"DBTextStartNo"_s)->geometry();
    QVERIFY(countColour(image, startNo, QColor(0, 0xFF, 0)) > 5);

    // Changed while it shows: DoColours applies them, window, texts and banner.
    dm.setColour(OverlayColour::Back, 0x00FFFF);
    dm.setColour(OverlayColour::Text, 0xFF0000);
    window->DoColours();
    image = window->grab().toImage();
    QCOMPARE(image.pixelColor(1, 1), QColor(0xFF, 0xFF, 0));
    QVERIFY(countColour(image, startNo, QColor(0, 0, 0xFF)) > 5);
    QCOMPARE(countColour(image, startNo, QColor(0, 0xFF, 0)), 0);
    const QPalette banner = window->banner()->palette();
    QCOMPARE(banner.color(QPalette::Window), QColor(0xFF, 0xFF, 0));
    QCOMPARE(banner.color(QPalette::WindowText), QColor(0xFF, 0, 0));
    QVERIFY(window->banner()->autoFillBackground());
}

void tst_DiveOverlays::positionReadAtCreationWrittenAtDestruction_data()
{
    variants();
}

void tst_DiveOverlays::positionReadAtCreationWrittenAtDestruction()
{
    QFETCH(bool, synchro);
    SettingsFile &file = *m_fixture->dm().settingsFile();

    // Without a file: top 100, left 100.
    makeWindow(m_fixture->dm(), synchro).reset();
    QCOMPARE(file.readInteger(u"Dive"_s, u"Top"_s, -1), 100);
    QCOMPARE(file.readInteger(u"Dive"_s, u"Left"_s, -1), 100);

    file.writeInteger(u"Dive"_s, u"Top"_s, 140);
    file.writeInteger(u"Dive"_s, u"Left"_s, 260);
    {
        auto window = makeWindow(m_fixture->dm(), synchro);
        QCOMPARE(window->pos(), QPoint(260, 140));
        window->move(310, 225);
    }
    QCOMPARE(file.readInteger(u"Dive"_s, u"Top"_s, -1), 225);
    QCOMPARE(file.readInteger(u"Dive"_s, u"Left"_s, -1), 310);
}

void tst_DiveOverlays::closingOnlyHides_data()
{
    variants();
}

void tst_DiveOverlays::closingOnlyHides()
{
    QFETCH(bool, synchro);
    QWidget owner;
    QPointer<DiveWindow> window = makeWindow(m_fixture->dm(), synchro).release();
    window->setParent(&owner, Qt::Window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.data()));
    QVERIFY(window->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window);
    QVERIFY(window->isHidden());
    window->show();
    QVERIFY(window->isVisible());
    delete window.data();
}

QTEST_MAIN(tst_DiveOverlays)
#include "tst_diveoverlays.moc"
