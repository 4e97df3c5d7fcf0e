// The overlay pages' state beside the real windows: after every import, page
// change and language change it must tell the pages exactly what the windows
// show, control by control, through the same layout the pages draw from.
#include "support/OverlayPagesFixture.h"

#include "overlays/BoundLabel.h"
#include "overlays/DiveWindow.h"
#include "overlays/Individual.h"
#include "overlays/ListCellDelegate.h"
#include "overlays/ListGrid.h"
#include "overlays/Synchro.h"
#include "support/UpdateRecordFixture.h"
#include "web/OverlayLayout.h"

#include <QJsonArray>
#include <QLabel>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QJsonObject at(const QJsonObject &object, const QString &path)
{
    QJsonObject current = object;
    for (const QString &key : path.split(u'.'))
        current = current.value(key).toObject();
    return current;
}

// What one label of the layout must show, worked out from the document the
// way the pages work it out.
struct Expected
{
    QString text;
    bool hidden = false;
};

Expected expectedFor(const QJsonObject &control, const QString &window, const QJsonObject &document)
{
    const QString kind = control.value(u"kind").toString();
    const QString name = control.value(u"name").toString();
    const QJsonObject dive = document.value(u"dive").toObject();
    if (kind == u"caption" || kind == u"title")
        return {at(document, u"texts"_s).value(window).toObject().value(name).toString()};
    if (kind == u"bound")
        return {document.value(u"scoreBText").toObject().value(control.value(u"field").toString()).toString()};
    if (kind == u"text")
        return {control.value(u"text").toString()};
    if (kind == u"boardUnit")
        return {control.value(u"text").toString(), !dive.value(u"boardUnitShown").toBool()};
    if (kind == u"pair")
        return {dive.value(u"pairLabel").toString()};
    if (kind == u"banner")
        return {at(dive, u"banner"_s).value(u"text").toString(), !at(dive, u"banner"_s).value(u"shown").toBool()};
    return {};
}

void compareLabels(QWidget &window, const QString &key, const QJsonObject &document, QStringList &out)
{
    const QJsonArray controls = OverlayLayout::windows().value(key).toObject().value(u"controls").toArray();
    for (const QJsonValue &value : controls) {
        const QJsonObject control = value.toObject();
        if (control.value(u"kind").toString() == u"grid")
            continue;
        const QString name = control.value(u"name").toString();
        const auto *label = window.findChild<QLabel *>(name);
        if (!label) {
            out << u"%1 has no %2"_s.arg(key, name);
            continue;
        }
        const Expected expected = expectedFor(control, key, document);
        if (label->text() != expected.text)
            out << u"%1.%2: window \"%3\", page \"%4\""_s.arg(key, name, label->text(), expected.text);
        if (label->isHidden() != expected.hidden)
            out << u"%1.%2: hidden %3 in the window, %4 on the page"_s.arg(key, name).arg(label->isHidden()).arg(expected.hidden);
    }
}

// The grid's cells against the document's rows laid out in the layout's
// columns (spacers empty).
void compareGrid(ListGrid &grid, const QString &key, const QJsonObject &document, QStringList &out)
{
    const QJsonObject design = OverlayLayout::windows().value(key).toObject();
    QJsonArray columns;
    for (const QJsonValue &control : design.value(u"controls").toArray())
        if (control.toObject().value(u"kind").toString() == u"grid")
            columns = control.toObject().value(u"columns").toArray();
    const QJsonObject list = at(document, u"lists."_s + design.value(u"list").toString());
    const QJsonArray rows = list.value(u"open").toBool() ? list.value(u"rows").toArray() : QJsonArray();
    QAbstractItemModel *model = grid.model();
    if (model->rowCount() != rows.size()) {
        out << u"%1: %2 rows in the window, %3 on the page"_s.arg(key).arg(model->rowCount()).arg(rows.size());
        return;
    }
    for (int row = 0; row < rows.size(); ++row) {
        const QJsonArray cells = rows[row].toArray();
        int next = 0;
        for (int column = 0; column < columns.size(); ++column) {
            const bool spacer = columns[column].toObject().value(u"content").toString() == u"spacer";
            const QString page = spacer ? QString() : cells[next++].toString();
            const QString shown = grid.cellDelegate()->displayText(model->index(row, column));
            if (shown != page)
                out << u"%1 row %2 column %3: window \"%4\", page \"%5\""_s.arg(key).arg(row).arg(column).arg(shown, page);
        }
    }
}

QStringList differences(OverlayPagesFixture &f)
{
    const QJsonObject document = f.sent();
    QStringList out;
    const QString kind = at(document, u"dive"_s).value(u"window").toString();
    DiveWindow *dive = f.display().diveWindow();
    const QString windowKind = !dive ? u"none"_s : f.display().synchro() ? u"synchro"_s : u"individual"_s;
    if (kind != windowKind)
        out << u"dive window: %1 on screen, %2 on the page"_s.arg(windowKind, kind);
    else if (dive)
        compareLabels(*dive, u"dive-"_s + kind, document, out);
    const std::pair<QString, ListWindow *> lists[] = {
        {u"start"_s, &f.startList()}, {u"rank"_s, &f.rankList()}, {u"judges"_s, &f.judgePanel()}};
    for (const auto &[key, window] : lists) {
        compareLabels(*window, key, document, out);
        compareGrid(*window->grid(), key, document, out);
    }
    return out;
}

#define QUORVANE_COMPARE_WITH_WINDOWS(fixture)                                                 \
    do {                                                                                       \
        const QStringList found = differences(fixture);                                        \
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));                              \
    } while (false)

RecordBuilder withDive(RecordBuilder record, const QString &diver, int penalty, const QString &board, int round)
{
    record.set(u"DiverA"_s, diver).set(u"TeamA"_s, u"Harbour Club"_s).set(u"Penalty"_s, QString::number(penalty))
        .set(u"Board"_s, board).set(u"DiveNo"_s, u"305C"_s).set(u"Tariff"_s, u"2.8"_s).set(u"J1"_s, u"7.5"_s)
        .set(u"Points"_s, u"63.00"_s).set(u"CumPoints"_s, u"181.20"_s).set(u"EStart"_s, u"7"_s)
        .set(u"NoOfDivers"_s, u"20"_s).set(u"ERound"_s, QString::number(round)).set(u"NoOfRounds"_s, u"5"_s);
    return record;
}

RecordBuilder diveRecord(const QString &diver, int penalty, const QString &board, int round = 2)
{
    return withDive(OverlayPagesFixture::listRecord(1, 20, round), diver, penalty, board, round);
}

RecordBuilder synchroRecord()
{
    RecordBuilder record = diveRecord(u"Ames / Birch"_s, 0, u"3"_s);
    record.set(u"Synch"_s, u"T"_s).set(u"SurnameA"_s, u"Ames"_s).set(u"SurnameB"_s, u"Birch"_s)
        .set(u"TeamCodeA"_s, u"HBC"_s);
    return record;
}

} // namespace

class tst_OverlayState : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pagesShowWhatTheWindowsShow_data();
    void pagesShowWhatTheWindowsShow();

    void diveRecordWithPenalty();
    void synchroPairLabel();
    void rowsOfThePageAfterPaging();
    void leadersAreTheTopOfTheRankingOnEveryPage();
    void lastPageOfRound103_data();
    void lastPageOfRound103();
    void titlesInTheInterfaceLanguage();
    void markupCharactersStayText();
    void everyScoreBColumnWithValueAndText();
    void changesAreSentOncePerEvent();
    void aBadRecordLeavesEverythingOnTheGoodOne_data();
    void aBadRecordLeavesEverythingOnTheGoodOne();

private:
    std::unique_ptr<OverlayPagesFixture> m_f;
};

void tst_OverlayState::init()
{
    m_f = std::make_unique<OverlayPagesFixture>();
    QVERIFY(m_f->dm().startedUp());
}

void tst_OverlayState::cleanup()
{
    QVERIFY2(m_f->data().reports().isEmpty(), qPrintable(m_f->data().reports().value(0).text));
    m_f.reset();
}

enum class Scenario { DiveThenList, SynchroAfterIndividual, Paging, LastPages, NotRanked, NewEventTitle, JudgePanel, Languages };

void tst_OverlayState::pagesShowWhatTheWindowsShow_data()
{
    using Order = OverlayPagesFixture::Order;
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<Order>("order"); // which display the display step reaches first
    const QList<std::pair<const char *, Scenario>> scenarios = {
        {"a dive with a penalty, then a rank list", Scenario::DiveThenList},
        {"a synchro dive after an individual one", Scenario::SynchroAfterIndividual},
        {"Page Down past the end and First Page", Scenario::Paging},
        {"round 103 in both lists and the dive", Scenario::LastPages},
        {"a list that is not ranked", Scenario::NotRanked},
        {"a new event title while the list is not followed", Scenario::NewEventTitle},
        {"a judge panel longer than a page", Scenario::JudgePanel},
        {"language changes with a banner showing", Scenario::Languages},
    };
    for (const auto &[name, scenario] : scenarios) {
        QTest::newRow(name) << scenario << Order::WindowsFirst;
        QTest::addRow("%s, the state reached first", name) << scenario << Order::StateFirst;
    }
}

void tst_OverlayState::pagesShowWhatTheWindowsShow()
{
    QFETCH(Scenario, scenario);
    QFETCH(OverlayPagesFixture::Order, order);
    if (order != OverlayPagesFixture::Order::WindowsFirst) {
        m_f.reset();
        m_f = std::make_unique<OverlayPagesFixture>(order);
    }
    OverlayPagesFixture &f = *m_f;
    f.dm().setShowRankList(true);
    f.dm().setShowStartList(true);
    f.dm().setShowJudgePanel(true);
    QUORVANE_COMPARE_WITH_WINDOWS(f);

    switch (scenario) {
    case Scenario::DiveThenList:
        f.import(diveRecord(u"Mira Castellane"_s, 3, u"3"_s));
        QUORVANE_COMPARE_WITH_WINDOWS(f);
        f.import(OverlayPagesFixture::listRecord(2, 20, 2));
        QUORVANE_COMPARE_WITH_WINDOWS(f);
        f.import(diveRecord(u"Nora Fauxley"_s, 0, QString()));
        QUORVANE_COMPARE_WITH_WINDOWS(f);
        break;
    case Scenario::SynchroAfterIndividual:
        f.import(diveRecord(u"Mira Castellane"_s, 1, u"1"_s));
        QUORVANE_COMPARE_WITH_WINDOWS(f);
        f.import(synchroRecord());
        QUORVANE_COMPARE_WITH_WINDOWS(f);
        f.import(diveRecord(u"Mira Castellane"_s, 0, u"1"_s));
        QUORVANE_COMPARE_WITH_WINDOWS(f);
        break;
    case Scenario::Paging:
        f.import(OverlayPagesFixture::listRecord(2, 20, 1));
        QUORVANE_COMPARE_WITH_WINDOWS(f);
        for (int i = 0; i < 2; ++i) {
            f.dm().dispatch().NextPageOfList();
            QUORVANE_COMPARE_WITH_WINDOWS(f);
        }
        f.dm().dispatch().TopOfList();
        QUORVANE_COMPARE_WITH_WINDOWS(f);
        f.import(OverlayPagesFixture::listRecord(6, 20, 1));
        f.dm().dispatch().NextPageOfList();
        QUORVANE_COMPARE_WITH_WINDOWS(f);
        break;
    case Scenario::LastPages:
        f.import(OverlayPagesFixture::listRecord(2, 40, 103));
        QUORVANE_COMPARE_WITH_WINDOWS(f);
        f.import(OverlayPagesFixture::listRecord(6, 20, 103));
        QUORVANE_COMPARE_WITH_WINDOWS(f);
        f.import(OverlayPagesFixture::listRecord(6, 12, 103));
        QUORVANE_COMPARE_WITH_WINDOWS(f);
        f.import(diveRecord(u"Mira Castellane"_s, 0, u"3"_s, 103));
        QUORVANE_COMPARE_WITH_WINDOWS(f);
        f.import(OverlayPagesFixture::listRecord(2, 0, 103));
        QUORVANE_COMPARE_WITH_WINDOWS(f);
        break;
    case Scenario::NotRanked:
        f.import(OverlayPagesFixture::listRecord(2, 20, 1).set(u"DoNotRank"_s, u"T"_s));
        QUORVANE_COMPARE_WITH_WINDOWS(f);
        break;
    case Scenario::NewEventTitle:
        f.import(OverlayPagesFixture::listRecord(2, 20, 1));
        f.import(OverlayPagesFixture::listRecord(7, 5, 1));
        f.dm().setShowRankList(false);
        f.import(OverlayPagesFixture::listRecord(2, 20, 1, u"Men 3m"_s));
        QUORVANE_COMPARE_WITH_WINDOWS(f);
        break;
    case Scenario::JudgePanel:
        f.import(OverlayPagesFixture::listRecord(7, 20, 1));
        QUORVANE_COMPARE_WITH_WINDOWS(f);
        break;
    case Scenario::Languages:
        f.import(diveRecord(u"Mira Castellane"_s, 3, u"3"_s));
        f.import(OverlayPagesFixture::listRecord(2, 20, 1).set(u"DoNotRank"_s, u"T"_s));
        for (const int language : {4, 18, 13, 1}) {
            f.dm().languages().activate(language);
            QUORVANE_COMPARE_WITH_WINDOWS(f);
        }
        f.import(synchroRecord());
        f.dm().languages().activate(4);
        QUORVANE_COMPARE_WITH_WINDOWS(f);
        break;
    }
}

void tst_OverlayState::diveRecordWithPenalty()
{
    m_f->import(diveRecord(u"Mira Castellane"_s, 3, u"3"_s));
    const QJsonObject document = m_f->sent();
    QCOMPARE(document.value(u"mode").toInt(), 1);
    const QJsonObject dive = at(document, u"dive"_s);
    QCOMPARE(dive.value(u"window").toString(), u"individual"_s);
    QCOMPARE(at(dive, u"banner"_s).value(u"text").toString(), u"Flight or Danger Max 2 points"_s);
    QVERIFY(at(dive, u"banner"_s).value(u"shown").toBool());
    QVERIFY(dive.value(u"boardUnitShown").toBool());
    QCOMPARE(at(document, u"scoreBText"_s).value(u"DiverA").toString(), u"Mira Castellane"_s);
    QCOMPARE(at(document, u"scoreBText"_s).value(u"ERound").toString(), u"2"_s);

    // A list record overwrites the bound texts; the banner keeps its last state.
    m_f->dm().setShowRankList(true);
    m_f->import(OverlayPagesFixture::listRecord(2, 20, 2).set(u"DiverA"_s, u"Nobody"_s));
    const QJsonObject after = m_f->sent();
    QCOMPARE(at(after, u"scoreBText"_s).value(u"DiverA").toString(), u"Nobody"_s);
    QVERIFY(at(after, u"dive.banner"_s).value(u"shown").toBool());
}

void tst_OverlayState::synchroPairLabel()
{
    m_f->import(diveRecord(u"Mira Castellane"_s, 0, u"3"_s));
    m_f->import(synchroRecord());
    const QJsonObject dive = at(m_f->sent(), u"dive"_s);
    QCOMPARE(dive.value(u"window").toString(), u"synchro"_s);
    QCOMPARE(dive.value(u"pairLabel").toString(), u"Ames + Birch"_s);
    QVERIFY(!at(dive, u"banner"_s).value(u"shown").toBool());
}

void tst_OverlayState::rowsOfThePageAfterPaging()
{
    m_f->dm().setShowRankList(true);
    m_f->import(OverlayPagesFixture::listRecord(2, 20, 1));
    QJsonObject rank = at(m_f->sent(), u"lists.rank"_s);
    QCOMPARE(rank.value(u"first").toInt(), 1);
    QCOMPARE(rank.value(u"last").toInt(), 16);
    QCOMPARE(rank.value(u"rows").toArray().size(), 16);
    // Highest score first: diver 20 (120.50), place 1.
    QCOMPARE(rank.value(u"rows").toArray().first().toArray(),
             QJsonArray({u"1"_s, u"120.50"_s, u"Diver 20"_s, u"C20"_s}));

    m_f->dm().dispatch().NextPageOfList();
    const QJsonObject document = m_f->sent();
    rank = at(document, u"lists.rank"_s);
    QCOMPARE(rank.value(u"first").toInt(), 17);
    QCOMPARE(rank.value(u"last").toInt(), 32);
    QCOMPARE(rank.value(u"rows").toArray().size(), 4);
    QCOMPARE(rank.value(u"rows").toArray().last().toArray(),
             QJsonArray({u"20"_s, u"101.50"_s, u"Diver 01"_s, u"C1"_s}));
    QCOMPARE(at(document, u"page"_s).value(u"first").toInt(), 17);
    QCOMPARE(at(document, u"page"_s).value(u"lastRound").toInt(), 0);
}

void tst_OverlayState::leadersAreTheTopOfTheRankingOnEveryPage()
{
    m_f->dm().setShowRankList(true);
    m_f->import(OverlayPagesFixture::listRecord(2, 20, 1));
    m_f->dm().dispatch().NextPageOfList();
    QJsonObject document = m_f->sent();
    QCOMPARE(at(document, u"lists.rank"_s).value(u"first").toInt(), 17);
    const QJsonObject leaders = at(document, u"lists.leaders"_s);
    QVERIFY(leaders.value(u"open").toBool());
    QCOMPARE(leaders.value(u"first").toInt(), 1);
    const QJsonArray rows = leaders.value(u"rows").toArray();
    QCOMPARE(rows.size(), int(OverlayState::LeaderRows));
    QCOMPARE(rows.first().toArray(), QJsonArray({u"1"_s, u"120.50"_s, u"Diver 20"_s, u"C20"_s}));
    QCOMPARE(rows.last().toArray().first().toString(), u"16"_s);
    QCOMPARE(leaders.value(u"title").toString(), at(document, u"lists.rank"_s).value(u"title").toString());

    // A dive rebuilds them with the rank list; a new event closes them with it.
    m_f->import(diveRecord(u"Mira Castellane"_s, 0, u"3"_s, 1));
    QCOMPARE(at(m_f->sent(), u"lists.leaders"_s).value(u"rows").toArray().size(), int(OverlayState::LeaderRows));
    m_f->dm().setShowRankList(false);
    m_f->import(OverlayPagesFixture::listRecord(6, 5, 1, u"Men 3m"_s));
    document = m_f->sent();
    QVERIFY(!at(document, u"lists.leaders"_s).value(u"open").toBool());
    QVERIFY(at(document, u"lists.leaders"_s).value(u"rows").toArray().isEmpty());
}

void tst_OverlayState::lastPageOfRound103_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("firstName");
    QTest::newRow("rank list, 40 entries: rows 25 to 40") << 2 << 40 << 25 << 40 << u"Diver 16"_s;
    QTest::newRow("start list, 20 entries: rows 5 to 20") << 6 << 20 << 5 << 20 << u"Diver 05"_s;
    QTest::newRow("start list, 12 entries: rows 1 to 12") << 6 << 12 << 1 << 12 << u"Diver 01"_s;
}

void tst_OverlayState::lastPageOfRound103()
{
    QFETCH(int, mode);
    QFETCH(int, entries);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QString, firstName);
    m_f->dm().setShowRankList(true);
    m_f->dm().setShowStartList(true);
    m_f->import(OverlayPagesFixture::listRecord(mode, entries, 103));
    const QJsonObject list = at(m_f->sent(), mode == 2 ? u"lists.rank"_s : u"lists.start"_s);
    QVERIFY(list.value(u"open").toBool());
    QCOMPARE(list.value(u"first").toInt(), first);
    QCOMPARE(list.value(u"last").toInt(), last);
    const QJsonArray rows = list.value(u"rows").toArray();
    QCOMPARE(rows.size(), last - first + 1);
    const int nameColumn = mode == 2 ? 2 : 1;
    QCOMPARE(rows.first().toArray()[nameColumn].toString(), firstName);
}

void tst_OverlayState::titlesInTheInterfaceLanguage()
{
    m_f->dm().setShowRankList(true);
    m_f->import(OverlayPagesFixture::listRecord(2, 5, 1).set(u"DoNotRank"_s, u"T"_s));
    QCOMPARE(at(m_f->sent(), u"lists.rank"_s).value(u"title").toString(), u"Scores"_s);

    m_f->dm().languages().activate(4);
    const QJsonObject german = m_f->sent();
    QCOMPARE(at(german, u"lists.start"_s).value(u"title").toString(), u"Startliste"_s);
    // The translated design title replaces "Scores" until the next rebuild.
    QCOMPARE(at(german, u"lists.rank"_s).value(u"title").toString(),
             m_f->rankList().title()->text());
    QVERIFY(at(german, u"lists.rank"_s).value(u"title").toString() != u"Scores"_s);
    QCOMPARE(at(german, u"texts.dive-individual"_s).value(u"lblStart").toString(), u"Springer:"_s);
    QCOMPARE(at(german, u"language"_s).value(u"direction").toString(), u"ltr"_s);

    m_f->dm().languages().activate(18);
    QCOMPARE(at(m_f->sent(), u"language"_s).value(u"direction").toString(), u"rtl"_s);
}

void tst_OverlayState::markupCharactersStayText()
{
    const QString name = u"<b>Zoë</b> & \"Co\" 'x' </script><img src=x onerror=alert(1)>"_s.left(50);
    const QString title = u"A&B <i>Open</i> \u2028 'final' \"heat\""_s;
    m_f->dm().setShowStartList(true);
    m_f->import(diveRecord(name, 0, u"1"_s).set(u"EventTitle"_s, title));
    m_f->import(OverlayPagesFixture::listRecord(6, 1, 1, title).set(u"DiverA"_s, name));

    const QByteArray bytes = StateDocument::write(m_f->dm(), m_f->state());
    // Nothing that a parser of HTML or of a script could read as markup.
    for (const char forbidden : {'<', '>', '&'})
        QVERIFY2(!bytes.contains(forbidden), bytes.constData());
    QVERIFY(!bytes.contains("\xE2\x80\xA8"));
    const QJsonObject document = QJsonDocument::fromJson(bytes).object();
    QCOMPARE(at(document, u"scoreBText"_s).value(u"DiverA").toString(), name);
    QCOMPARE(at(document, u"lists.start"_s).value(u"eventTitle").toString(), title);
}

void tst_OverlayState::everyScoreBColumnWithValueAndText()
{
    QJsonObject document = m_f->sent();
    QVERIFY(!document.value(u"record").toBool());
    QCOMPARE(at(document, u"scoreB"_s).size(), ScoreTables::ScoreBColumnCount);
    QVERIFY(at(document, u"scoreB"_s).value(u"ERound").isNull());

    m_f->import(diveRecord(u"Mira Castellane"_s, 2, u"3"_s).set(u"Synch"_s, u"F"_s));
    document = m_f->sent();
    const QJsonObject values = at(document, u"scoreB"_s);
    const QJsonObject texts = at(document, u"scoreBText"_s);
    QCOMPARE(values.size(), ScoreTables::ScoreBColumnCount);
    QCOMPARE(texts.size(), ScoreTables::ScoreBColumnCount);
    for (const ColumnDef &column : ScoreTables::ScoreB) {
        const QString name = QString(column.name);
        QVERIFY2(values.contains(name) && texts.contains(name), qPrintable(name));
    }
    QCOMPARE(values.value(u"ERound").toInteger(), 2);
    QCOMPARE(values.value(u"Synch").toBool(), false);
    QCOMPARE(values.value(u"DiverA").toString(), u"Mira Castellane"_s);
    QCOMPARE(texts.value(u"Penalty").toString(), u"2"_s);
    QCOMPARE(at(document, u"colours"_s).value(u"back").toString(), u"#c0dcc0"_s);
}

void tst_OverlayState::changesAreSentOncePerEvent()
{
    QSignalSpy changed(&m_f->state(), &OverlayState::changed);
    m_f->dm().setShowRankList(true);
    m_f->import(OverlayPagesFixture::listRecord(2, 20, 1));
    m_f->state().markChanged();
    QCOMPARE(changed.count(), 0);
    QVERIFY(changed.wait(1000));
    QTest::qWait(20);
    QCOMPARE(changed.count(), 1);

    m_f->dm().setColour(OverlayColour::Back, 0x0000FF);
    m_f->state().markChanged();
    QVERIFY(changed.wait(1000));
    QCOMPARE(at(m_f->sent(), u"colours"_s).value(u"back").toString(), u"#ff0000"_s);
}

namespace {

// What the windows show, control by control: every label's text and
// visibility, and every grid cell as painted.
QStringList shownByTheWindows(OverlayPagesFixture &f)
{
    QStringList shown;
    QList<QWidget *> windows{f.display().diveWindow(), &f.startList(), &f.rankList(), &f.judgePanel()};
    for (QWidget *window : windows) {
        if (!window) {
            shown << u"no dive window"_s;
            continue;
        }
        for (const QLabel *label : window->findChildren<QLabel *>())
            shown << u"%1.%2 %3 \"%4\""_s.arg(window->objectName(), label->objectName(),
                                              label->isHidden() ? u"hidden"_s : u"shown"_s, label->text());
        if (auto *list = qobject_cast<ListWindow *>(window)) {
            QAbstractItemModel *model = list->grid()->model();
            for (int row = 0; row < model->rowCount(); ++row)
                for (int column = 0; column < model->columnCount(); ++column)
                    shown << u"%1 %2,%3 \"%4\""_s.arg(window->objectName()).arg(row).arg(column)
                                 .arg(list->grid()->cellDelegate()->displayText(model->index(row, column)));
        }
    }
    return shown;
}

// Both tables as the database holds them.
QStringList storedRows(const ScoreStore &store)
{
    QStringList rows;
    QSqlQuery query(store.database());
    for (const QString &statement : {u"SELECT * FROM ScoreB"_s, u"SELECT * FROM TempResult ORDER BY rowid"_s}) {
        if (!query.exec(statement))
            return {query.lastError().text()};
        while (query.next()) {
            QStringList cells;
            for (int i = 0; i < query.record().count(); ++i)
                cells << (query.isNull(i) ? u"~"_s : query.value(i).toString());
            rows << cells.join(u'|');
        }
    }
    return rows;
}

enum class EntryItem { Place, StartOrder, Round };

// A dive of another diver, with a list of 20 other names in round 3; the
// item `bad` of entry `broken` (if any) reads `item`.
RecordBuilder nextDive(int broken = -1, EntryItem bad = EntryItem::Place, const QString &item = QString())
{
    RecordBuilder record = withDive(RecordBuilder().set(u"EventTitle"_s, u"Women 1m"_s), u"Nora Fauxley"_s, 1, u"1"_s, 3);
    for (int k = 0; k < 20; ++k) {
        QString place = QString::number(k + 1), round = u"3"_s, startOrder = QString::number(20 - k);
        if (k == broken)
            (bad == EntryItem::Place ? place : bad == EntryItem::Round ? round : startOrder) = item;
        record.entry(place, u"%1.25"_s.arg(200 - k), round, u"New %1"_s.arg(k + 1), startOrder, u"N%1"_s.arg(k));
    }
    return record;
}

} // namespace

void tst_OverlayState::aBadRecordLeavesEverythingOnTheGoodOne_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error"); // empty: the record goes in whole

    const std::pair<const char *, EntryItem> items[] = {
        {"place", EntryItem::Place}, {"start order", EntryItem::StartOrder}, {"round", EntryItem::Round}};
    const std::pair<const char *, int> entries[] = {{"first", 0}, {"middle", 9}, {"last", 19}};
    for (const auto &[itemName, item] : items)
        for (const auto &[entryName, k] : entries)
            QTest::addRow("bad %s in the %s entry", itemName, entryName)
                << nextDive(k, item, u"x1"_s).line() << u"'x1' is not a valid integer value"_s;
    const QStringList whole = nextDive().line().split(u'|');
    QTest::newRow("a short line") << whole.mid(0, 40).join(u'|') + u"|^"_s
                                  << u"Update record too short: 40 items, at least 73 expected"_s;
    QTest::newRow("an incomplete last entry") << nextDive().rawItem(QString()).line()
                                              << u"Update record has an incomplete entry: 1 item after the last whole entry"_s;
    QTest::newRow("empty DoNotRank") << nextDive().set(u"DoNotRank"_s, QString()).line()
                                     << u"Could not convert variant of type (Null) into type (Boolean)"_s;
    QTest::newRow("empty Synch") << nextDive().set(u"Synch"_s, QString()).line()
                                 << u"Could not convert variant of type (Null) into type (Boolean)"_s;
    QTest::newRow("an integer column rejected") << nextDive().set(u"Penalty"_s, u"1.5"_s).line()
                                                << u"'1.5' is not a valid integer value for field 'Penalty'"_s;
    // A score is text: never rejected, so this record goes in whole.
    QTest::newRow("an odd score in the middle entry")
        << nextDive().line().replace(u"|191.25|"_s, u"|x1|"_s) << QString();
}

void tst_OverlayState::aBadRecordLeavesEverythingOnTheGoodOne()
{
    QFETCH(QString, line);
    QFETCH(QString, error);
    OverlayPagesFixture &f = *m_f;
    f.import(diveRecord(u"Mira Castellane"_s, 0, u"3"_s));
    QTest::qWait(0);
    const QJsonObject document = f.sent();
    const QStringList windows = shownByTheWindows(f);
    const QStringList stored = storedRows(f.dm().store());
    QCOMPARE(at(document, u"scoreBText"_s).value(u"DiverA").toString(), u"Mira Castellane"_s);
    QSignalSpy changed(&f.state(), &OverlayState::changed);

    QFile file(f.dm().UpdateFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(line.toUtf8() + "\r\n");
    file.close();
    const QString raised = errorOf([&] { f.dm().DoUpdate(); });
    QTest::qWait(0); // whatever a change posted has run
    QCOMPARE(raised, error);
    if (error.isEmpty()) {
        const QJsonObject after = f.sent();
        QCOMPARE(at(after, u"scoreBText"_s).value(u"DiverA").toString(), u"Nora Fauxley"_s);
        QCOMPARE(after.value(u"entryCount").toInt(), 20);
        QCOMPARE(at(after, u"lists.rank"_s).value(u"rows").toArray().at(0).toArray().at(2).toString(), u"New 1"_s);
        QVERIFY(storedRows(f.dm().store()).join(u'\n').contains(u"|x1|"_s));
        QUORVANE_COMPARE_WITH_WINDOWS(f);
        return;
    }
    // Nothing moved: the store, what the pages are sent, and the windows.
    QCOMPARE(storedRows(f.dm().store()), stored);
    QCOMPARE(f.sent(), document);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(shownByTheWindows(f), windows);
    QUORVANE_COMPARE_WITH_WINDOWS(f);
    QCOMPARE(f.dm().Update().CurrentMode, RecordMode::Dive);
    QCOMPARE(f.dm().Update().EntryCount, 20);

    // The next good record goes in as ever.
    f.import(nextDive());
    QCOMPARE(at(f.sent(), u"scoreBText"_s).value(u"DiverA").toString(), u"Nora Fauxley"_s);
    QUORVANE_COMPARE_WITH_WINDOWS(f);
}

QTEST_MAIN(tst_OverlayState)
#include "tst_overlaystate.moc"
