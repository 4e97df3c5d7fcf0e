#include "console/LanguageList.h"
#include "console/Main.h"
#include "console/OnAir.h"
#include "core/CrashReporter.h"
#include "core/QuorvaneProgram.h"
#include "core/SettingsFile.h"
#include "core/WindowPlacement.h"
#include "support/TestSeams.h"
#include "support/WindowControls.h"
#include "update/OnAirModel.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

using Graphic = OnAirModel::Graphic;
using Action = OnAirModel::Action;
using Mode = OnAirModel::Mode;

namespace {

QString graphicPart(Graphic graphic)
{
    const QString name = OnAirModel::nameOf(graphic);
    return name.left(1).toUpper() + name.mid(1);
}

QString actionPart(Action action)
{
    const QString name = OnAirModel::nameOf(action);
    return name.left(1).toUpper() + name.mid(1);
}

// What the model logs, for the source of each action.
QStringList g_onAirLog;
QtMessageHandler g_previousHandler = nullptr;

void recordOnAir(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QLatin1String(context.category) == "quorvane.onair"_L1)
        g_onAirLog.append(message);
    else if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// A list of `rows` rows, live as a list open on the page would be.
OnAirModel::Content list(qint32 rows, const QString &key = u"1 Women 1m"_s)
{
    OnAirModel::Content content;
    content.json = "{\"rows\":" + QByteArray::number(rows) + ",\"key\":\"" + key.toUtf8() + "\"}";
    content.live = true;
    content.rows = rows;
    content.listKey = key;
    return content;
}

OnAirModel::Content dive(bool live)
{
    OnAirModel::Content content;
    content.json = "{\"window\":\"individual\"}";
    content.live = live;
    return content;
}

} // namespace

Q_DECLARE_METATYPE(OnAirModel::Graphic)
Q_DECLARE_METATYPE(OnAirModel::Action)
Q_DECLARE_METATYPE(OnAirModel::Mode)

class tst_OnAirWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void layout();
    void buttonsCallTheModel_data();
    void buttonsCallTheModel();
    void keysCallTheModel_data();
    void keysCallTheModel();
    void keysActOnlyInThisWindow();
    void followsChangesFromElsewhere();
    void farsiMirrorsAndBack();
    void everyLanguageFits_data();
    void everyLanguageFits();
    void placeIsKept();
    void firstPlaceBesideTheMainWindow_data();
    void firstPlaceBesideTheMainWindow();

private:
    TfrmOnAir *open();
    void checkRow(Graphic graphic);
    QString text(const QString &item) const;

    std::optional<QTemporaryDir> m_dir;
    TestSeams::QuietDialogs m_dialogs;
    TestSeams::RecordingView m_view;
    CrashReporter m_reporter;
    std::unique_ptr<QuorvaneProgram> m_program;
};

void tst_OnAirWindow::init()
{
    m_dir.emplace();
    m_view.reports.clear();
    m_reporter = CrashReporter();
    m_reporter.setView(&m_view);
    CrashReporter::setGlobal(&m_reporter);
    g_onAirLog.clear();
    g_previousHandler = qInstallMessageHandler(recordOnAir);
}

void tst_OnAirWindow::cleanup()
{
    m_program.reset();
    qInstallMessageHandler(g_previousHandler);
    CrashReporter::setGlobal(nullptr);
    QVERIFY2(m_view.reports.isEmpty(), m_view.reports.isEmpty() ? "" : qPrintable(m_view.reports[0].text));
}

TfrmOnAir *tst_OnAirWindow::open()
{
    if (!m_program) {
        m_program = std::make_unique<QuorvaneProgram>(TestSeams::forFolder(m_dir->path(), m_dialogs), 0);
        if (!m_program->startedUp())
            return nullptr;
    }
    m_program->mainWindow()->openOnAir();
    TfrmOnAir *window = m_program->onAirWindow();
    if (window && !QTest::qWaitForWindowActive(window))
        return nullptr;
    return window;
}

QString tst_OnAirWindow::text(const QString &item) const
{
    return m_program->dm().languages().text(u"TfrmOnAir"_s, item);
}

// The row shows what the model says: tally, mode, page and the mode's button.
void tst_OnAirWindow::checkRow(Graphic graphic)
{
    const TfrmOnAir &window = *m_program->onAirWindow();
    const OnAirModel::Shown shown = m_program->dm().onAir().shown(graphic);
    const QString part = graphicPart(graphic);
    const auto *tally = controlOf<QLabel>(window, u"lblTally"_s + part);
    QCOMPARE(tally->text(), text(shown.onAir ? u"IDS_1"_s : u"IDS_2"_s));
    QCOMPARE(tally->palette().color(QPalette::Window), shown.onAir ? TfrmOnAir::onAirColour() : TfrmOnAir::offAirColour());
    const QStringList modeItems{u"IDS_3"_s, u"IDS_4"_s, u"IDS_5"_s, u"IDS_6"_s};
    QCOMPARE(controlOf<QLabel>(window, u"lblMode"_s + part)->text(), text(modeItems[static_cast<int>(shown.mode)]));
    const std::pair<Action, Mode> modes[] = {
        {Action::Take, Mode::Taken}, {Action::Clear, Mode::Cleared}, {Action::Auto, Mode::Auto}, {Action::Hold, Mode::Held}};
    for (const auto &[action, mode] : modes)
        QCOMPARE(controlOf<QPushButton>(window, u"btn"_s + actionPart(action) + part)->isChecked(), shown.mode == mode);
}

void tst_OnAirWindow::layout()
{
    TfrmOnAir *window = open();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), u"On air"_s);
    QCOMPARE(window->size(), QSize(888, 264));
    // A row per graphic in the model's order, the lists with their paging.
    for (Graphic graphic : OnAirModel::Graphics) {
        const int index = static_cast<int>(graphic);
        const QString part = graphicPart(graphic);
        QCOMPARE(controlOf<QLabel>(*window, u"lblKey"_s + part)->text(), QString::number(index + 1));
        QCOMPARE(controlOf<QLabel>(*window, u"lblTally"_s + part)->y(), 8 + 32 * index + 2);
        for (Action action : OnAirModel::Actions) {
            auto *button = window->findChild<QPushButton *>(u"btn"_s + actionPart(action) + part);
            QCOMPARE(button != nullptr, OnAirModel::applies(graphic, action));
            if (button) {
                QCOMPARE(button->geometry(), QRect(380 + 84 * static_cast<int>(action), 8 + 32 * index, 80, 26));
                // The keys, not a focused button, take the keyboard.
                QCOMPARE(button->focusPolicy(), Qt::NoFocus);
            }
        }
        checkRow(graphic);
    }
    QCOMPARE(controlOf<QLabel>(*window, u"lblTallyDive"_s)->text(), u"Off air"_s);
    QCOMPARE(controlOf<QLabel>(*window, u"lblModeDive"_s)->text(), u"Auto"_s);
    QCOMPARE(controlOf<QPushButton>(*window, u"btnClearAll"_s)->text(), u"Clear all"_s);
    // The legend names every key with what it does.
    const QStringList keys{u"Choose"_s, u"Take"_s, u"Clear"_s, u"Auto"_s, u"ClearAll"_s, u"Hold"_s, u"Next"_s, u"First"_s};
    const QStringList printed{u"1–6"_s, u"T"_s, u"C"_s, u"A"_s, u"Shift+C"_s, u"H"_s, u"N"_s, u"F"_s};
    const QStringList meanings{u"Choose the row"_s, u"Take"_s, u"Clear"_s,  u"Auto"_s,
                               u"Clear all"_s,      u"Hold"_s, u"Next"_s,   u"First"_s};
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QCOMPARE(controlOf<QLabel>(*window, u"lblKeyCap"_s + keys[i])->text(), printed[i]);
        QCOMPARE(controlOf<QLabel>(*window, u"lblKeyMeaning"_s + keys[i])->text(), meanings[i]);
    }
    QCOMPARE(window->chosen(), Graphic::Dive);
}

void tst_OnAirWindow::buttonsCallTheModel_data()
{
    QTest::addColumn<Graphic>("graphic");
    QTest::addColumn<QList<Action>>("clicks");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<bool>("onAir");
    QTest::addColumn<qint32>("pageFirst");
    QTest::addColumn<QString>("page");

    // Before the clicks: a dive card off air (the current record is a list),
    // a rank list of 40 rows and a start list of 10, both live.
    QTest::newRow("take the dive card") << Graphic::Dive << QList{Action::Take} << Mode::Taken << true << 1 << QString();
    QTest::newRow("clear the rank list") << Graphic::Rank << QList{Action::Clear} << Mode::Cleared << false << 1 << u"1/3"_s;
    QTest::newRow("take, then auto") << Graphic::Dive << QList{Action::Take, Action::Auto} << Mode::Auto << false << 1
                                     << QString();
    QTest::newRow("hold the start list on air") << Graphic::Start << QList{Action::Hold} << Mode::Held << true << 1
                                                << u"1/1"_s;
    QTest::newRow("take twice stays taken") << Graphic::Leaderboard << QList{Action::Take, Action::Take} << Mode::Taken
                                            << true << 1 << QString();
    QTest::newRow("next page") << Graphic::Rank << QList{Action::Next} << Mode::Auto << true << 17 << u"2/3"_s;
    QTest::newRow("next past the last wraps") << Graphic::Rank << QList{Action::Next, Action::Next, Action::Next}
                                              << Mode::Auto << true << 1 << u"1/3"_s;
    QTest::newRow("next, then first") << Graphic::Rank << QList{Action::Next, Action::Next, Action::First} << Mode::Auto
                                      << true << 1 << u"1/3"_s;
    QTest::newRow("judges without rows") << Graphic::Judges << QList{Action::Take} << Mode::Taken << true << 1 << QString();
}

void tst_OnAirWindow::buttonsCallTheModel()
{
    QFETCH(Graphic, graphic);
    QFETCH(QList<Action>, clicks);
    QFETCH(Mode, mode);
    QFETCH(bool, onAir);
    QFETCH(qint32, pageFirst);
    QFETCH(QString, page);
    TfrmOnAir *window = open();
    QVERIFY(window);
    OnAirModel &model = m_program->dm().onAir();
    model.offer(Graphic::Dive, dive(false));
    model.offer(Graphic::Rank, list(40));
    model.offer(Graphic::Start, list(10));
    QSignalSpy changed(&model, &OnAirModel::changed);
    g_onAirLog.clear();
    for (Action action : clicks)
        controlOf<QPushButton>(*window, u"btn"_s + actionPart(action) + graphicPart(graphic))->click();
    QCOMPARE(model.mode(graphic), mode);
    QCOMPARE(model.onAir(graphic), onAir);
    QCOMPARE(model.shown(graphic).pageFirst, pageFirst);
    QCOMPARE(controlOf<QLabel>(*window, u"lblPage"_s + graphicPart(graphic))->text(), page);
    checkRow(graphic);
    // The row clicked is the one the keys act on next.
    QCOMPARE(window->chosen(), graphic);
    // Only that graphic changed, and every action came from the console.
    for (const QList<QVariant> &signal : std::as_const(changed))
        QCOMPARE(signal.at(0).value<Graphic>(), graphic);
    QCOMPARE(g_onAirLog.size(), clicks.size());
    for (const QString &line : std::as_const(g_onAirLog))
        QVERIFY2(line.startsWith(TfrmOnAir::Source + u' '), qPrintable(line));
}

void tst_OnAirWindow::keysCallTheModel_data()
{
    QTest::addColumn<QString>("keys"); // one character a key; 'S' is Shift+C
    QTest::addColumn<Graphic>("chosen");
    QTest::addColumn<QList<Mode>>("modes"); // of every graphic, in the model's order
    QTest::addColumn<qint32>("rankFirst");

    const Mode A = Mode::Auto, T = Mode::Taken, C = Mode::Cleared, H = Mode::Held;
    QTest::newRow("T takes the dive card, chosen at first") << u"t"_s << Graphic::Dive << QList{T, A, A, A, A, A} << 1;
    QTest::newRow("2 chooses the rank list, C clears it") << u"2c"_s << Graphic::Rank << QList{A, C, A, A, A, A} << 1;
    QTest::newRow("3 H holds the start list") << u"3h"_s << Graphic::Start << QList{A, A, H, A, A, A} << 1;
    QTest::newRow("5 T, then A") << u"5ta"_s << Graphic::Leaderboard << QList{A, A, A, A, A, A} << 1;
    QTest::newRow("6 T takes the dives so far") << u"6t"_s << Graphic::History << QList{A, A, A, A, A, T} << 1;
    QTest::newRow("4 T 1 T: two rows") << u"4t1t"_s << Graphic::Dive << QList{T, A, A, T, A, A} << 1;
    QTest::newRow("2 N pages the rank list") << u"2n"_s << Graphic::Rank << QList{A, A, A, A, A, A} << 17;
    QTest::newRow("2 N N F back to the first") << u"2nnf"_s << Graphic::Rank << QList{A, A, A, A, A, A} << 1;
    QTest::newRow("N on the dive card does nothing") << u"n"_s << Graphic::Dive << QList{A, A, A, A, A, A} << 1;
    QTest::newRow("Shift+C clears all") << u"2t3hS"_s << Graphic::Start << QList{C, C, C, C, C, C} << 1;
    QTest::newRow("digits out of range choose nothing") << u"2790"_s << Graphic::Rank << QList{A, A, A, A, A, A} << 1;
}

void tst_OnAirWindow::keysCallTheModel()
{
    QFETCH(QString, keys);
    QFETCH(Graphic, chosen);
    QFETCH(QList<Mode>, modes);
    QFETCH(qint32, rankFirst);
    TfrmOnAir *window = open();
    QVERIFY(window);
    OnAirModel &model = m_program->dm().onAir();
    model.offer(Graphic::Rank, list(40));
    for (const QChar key : keys) {
        if (key == u'S')
            QTest::keyClick(window, Qt::Key_C, Qt::ShiftModifier);
        else
            QTest::keyClick(window, key.toLatin1());
    }
    QCOMPARE(window->chosen(), chosen);
    for (Graphic graphic : OnAirModel::Graphics) {
        QCOMPARE(model.mode(graphic), modes[static_cast<int>(graphic)]);
        checkRow(graphic);
    }
    QCOMPARE(model.shown(Graphic::Rank).pageFirst, rankFirst);
    // The chosen row is marked.
    const auto *frame = controlOf<QFrame>(*window, u"frmChosen"_s);
    QCOMPARE(frame->geometry().center().y(), controlOf<QLabel>(*window, u"lblTally"_s + graphicPart(chosen))->geometry().center().y());
    for (const QString &line : std::as_const(g_onAirLog))
        QVERIFY2(line.startsWith(TfrmOnAir::Source + u' '), qPrintable(line));
}

// A letter typed in the main window takes nothing on air.
void tst_OnAirWindow::keysActOnlyInThisWindow()
{
    TfrmOnAir *window = open();
    QVERIFY(window);
    TfrmMain *main = m_program->mainWindow();
    main->windowHandle()->requestActivate();
    QTRY_COMPARE(QApplication::activeWindow(), main);
    QTest::keyClick(main, Qt::Key_T);
    QTest::keyClick(main, Qt::Key_C, Qt::ShiftModifier);
    for (Graphic graphic : OnAirModel::Graphics)
        QCOMPARE(m_program->dm().onAir().mode(graphic), Mode::Auto);
}

// The API, a page or the data change the model: the tally follows.
void tst_OnAirWindow::followsChangesFromElsewhere()
{
    TfrmOnAir *window = open();
    QVERIFY(window);
    OnAirModel &model = m_program->dm().onAir();
    model.offer(Graphic::Dive, dive(true));
    QVERIFY(model.onAir(Graphic::Dive));
    checkRow(Graphic::Dive);
    model.setLive(Graphic::Dive, false);
    checkRow(Graphic::Dive);
    QVERIFY(model.apply(Graphic::Judges, Action::Take, u"api 127.0.0.1"_s));
    checkRow(Graphic::Judges);
    model.offer(Graphic::Start, list(33));
    QCOMPARE(controlOf<QLabel>(*window, u"lblPageStart"_s)->text(), u"1/3"_s);
    QVERIFY(model.apply(Graphic::Start, Action::Next, u"api 127.0.0.1"_s));
    QCOMPARE(controlOf<QLabel>(*window, u"lblPageStart"_s)->text(), u"2/3"_s);
    // A list of another round starts again at its first page.
    model.offer(Graphic::Start, list(33, u"2 Women 1m"_s));
    QCOMPARE(controlOf<QLabel>(*window, u"lblPageStart"_s)->text(), u"1/3"_s);
    model.clearAll(u"control page 127.0.0.1"_s);
    for (Graphic graphic : OnAirModel::Graphics)
        checkRow(graphic);
}

namespace {
// Every control's geometry inside the window, by name.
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

void tst_OnAirWindow::farsiMirrorsAndBack()
{
    TfrmOnAir *window = open();
    QVERIFY(window);
    const QMap<QString, QRect> before = layoutOf(*window);
    LanguageDispatcher &languages = m_program->dm().languages();
    languages.activate(LanguageList::Farsi);
    QVERIFY(window->isMirrored());
    QCOMPARE(window->windowTitle(), u"روی آنتن"_s);
    QCOMPARE(controlOf<QPushButton>(*window, u"btnTakeDive"_s)->text(), u"پخش"_s);
    QCOMPARE(controlOf<QLabel>(*window, u"lblTallyDive"_s)->text(), u"خارج از آنتن"_s);
    const QMap<QString, QRect> mirrored = layoutOf(*window);
    QCOMPARE(mirrored.keys(), before.keys());
    for (auto place = before.cbegin(); place != before.cend(); ++place) {
        const QRect was = place.value();
        QCOMPARE(mirrored[place.key()], QRect(888 - was.x() - was.width(), was.y(), was.width(), was.height()));
    }
    QVERIFY(controlOf<QLabel>(*window, u"lblDive"_s)->alignment() & Qt::AlignRight);
    // Choosing a row keeps the mark across the whole window, mirrored or not.
    QTest::keyClick(window, Qt::Key_4);
    QCOMPARE(controlOf<QFrame>(*window, u"frmChosen"_s)->geometry(), QRect(4, 8 + 32 * 3 - 3, 880, 32));
    QTest::keyClick(window, Qt::Key_1);

    languages.activate(LanguageList::English);
    QVERIFY(!window->isMirrored());
    QCOMPARE(layoutOf(*window), before);
    QVERIFY(controlOf<QLabel>(*window, u"lblDive"_s)->alignment() & Qt::AlignLeft);
}

void tst_OnAirWindow::everyLanguageFits_data()
{
    QTest::addColumn<int>("language");
    for (int number = 1; number <= LanguageList::Count; ++number)
        QTest::newRow(qPrintable(LanguageList::info(number).tableName)) << number;
}

// Every text fits its box in every language and in each state it can show.
void tst_OnAirWindow::everyLanguageFits()
{
    QFETCH(int, language);
    TfrmOnAir *window = open();
    QVERIFY(window);
    m_program->dm().languages().activate(language);
    OnAirModel &model = m_program->dm().onAir();
    model.offer(Graphic::Rank, list(160));
    const auto fits = [window] {
        const auto labels = window->findChildren<QLabel *>();
        for (const QLabel *label : labels)
            QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->objectName() + u": "_s + label->text()));
        // A push button's size hint is never below the style's minimum width;
        // what must fit is its text within the button's margins.
        const auto buttons = window->findChildren<QPushButton *>();
        for (const QPushButton *button : buttons) {
            const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) + 2 * margin <= button->width(),
                     qPrintable(button->objectName() + u": "_s + button->text()));
        }
    };
    fits();
    for (Action action : {Action::Take, Action::Hold, Action::Clear}) {
        for (Graphic graphic : OnAirModel::Graphics)
            model.apply(graphic, action, TfrmOnAir::Source);
        fits();
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(window->rect().contains(window->childrenRect()));
}

void tst_OnAirWindow::placeIsKept()
{
    TfrmOnAir *window = open();
    QVERIFY(window);
    window->move(345, 222);
    const QString ini = m_program->dm().DataDir() + u"Quorvane.ini"_s;
    m_program.reset();
    SettingsFile file(ini);
    QCOMPARE(file.readInteger(TfrmOnAir::Section, u"Top"_s, 0), 222);
    QCOMPARE(file.readInteger(TfrmOnAir::Section, u"Left"_s, 0), 345);

    file.writeInteger(TfrmOnAir::Section, u"Top"_s, 140);
    file.writeInteger(TfrmOnAir::Section, u"Left"_s, 61);
    window = open();
    QVERIFY(window);
    QCOMPARE(window->pos(), QPoint(61, 140));
}

void tst_OnAirWindow::firstPlaceBesideTheMainWindow_data()
{
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("place");
    const QRect screen(0, 0, 1920, 1040);
    const QSize frame(904, 271);
    QTest::newRow("room on the right") << QRect(600, 344, 236, 417) << frame << screen << QPoint(844, 344);
    QTest::newRow("on the left when the right has none")
        << QRect(1500, 300, 236, 417) << frame << screen << QPoint(1500 - 8 - 904, 300);
    QTest::newRow("neither side: as far right as fits")
        << QRect(700, 300, 236, 417) << QSize(1200, 271) << screen << QPoint(1920 - 1200, 300);
    QTest::newRow("near the bottom: raised onto the screen")
        << QRect(100, 900, 236, 417) << frame << screen << QPoint(344, 1040 - 271);
    QTest::newRow("a second monitor to the right") << QRect(2000, 100, 236, 417) << frame << QRect(1920, 0, 1280, 1024)
                                                   << QPoint(2244, 100);
    QTest::newRow("larger than the screen") << QRect(0, 0, 236, 417) << QSize(3000, 2000) << screen << QPoint(0, 0);
}

void tst_OnAirWindow::firstPlaceBesideTheMainWindow()
{
    QFETCH(QRect, anchor);
    QFETCH(QSize, frame);
    QFETCH(QRect, available);
    QFETCH(QPoint, place);
    QCOMPARE(WindowPlacement::beside(anchor, frame, available), place);
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Quorvane"_s);
    QApplication::setQuitOnLastWindowClosed(false);
    tst_OnAirWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_onairwindow.moc"
