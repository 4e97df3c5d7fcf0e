// What each broadcast graphic shows: records imported by the real data
// module, the overlay state and its content feed after every display step,
// and the operator's actions on the on-air model in between. Each row is a
// script of records and actions and what every graphic then shows.
#include "support/OverlayFixture.h"
#include "support/RecordBuilder.h"

#include "console/LanguageDispatcher.h"
#include "update/OnAirModel.h"
#include "web/GraphicContent.h"
#include "web/OverlayState.h"
#include "web/StateDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

using Graphic = OnAirModel::Graphic;

// A list record of `mode` with `entries` divers named "Diver NN", in start
// order, the best score last; every entry of round `round`.
RecordBuilder listRecord(int mode, int entries, int round, const QString &title)
{
    RecordBuilder record;
    record.set(u"SBMode"_s, QString::number(mode)).set(u"EventTitle"_s, title);
    for (int i = 1; i <= entries; ++i)
        record.entry(QString::number(entries + 1 - i), u"%1.50"_s.arg(100 + i), QString::number(round),
                     u"Diver %1"_s.arg(i, 2, 10, QChar(u'0')), QString::number(i), u"C%1"_s.arg(i));
    return record;
}

RecordBuilder diveRecord(const QString &diver, const QString &penalty)
{
    RecordBuilder record = listRecord(1, 20, 2, u"Women 1m"_s);
    record.set(u"DiverA"_s, diver).set(u"DiveNo"_s, u"305C"_s).set(u"Points"_s, u"63.00"_s).set(u"ERound"_s, u"2"_s)
        .set(u"Penalty"_s, penalty.isEmpty() ? u"0"_s : penalty);
    return record;
}

class Feed
{
public:
    Feed() : m_state(m_data.dm())
    {
        TDM &dm = m_data.dm();
        dm.setShowRankList(true);
        dm.setShowStartList(true);
        dm.setShowJudgePanel(true);
        dm.dispatch().setDisplay(&m_state);
    }
    ~Feed() { m_data.dm().dispatch().setDisplay(nullptr); }

    TDM &dm() { return m_data.dm(); }
    OverlayFixture &data() { return m_data; }
    OnAirModel &model() { return m_data.dm().onAir(); }
    OverlayState &state() { return m_state; }

    void import(const RecordBuilder &record)
    {
        dm().DoUpdate(QByteArray("\xEF\xBB\xBF") + record.utf8());
        settle();
    }
    // The content goes to the model once the step's event has been handled.
    void settle() { QCoreApplication::sendPostedEvents(&m_state); }

    // One step of a script: a record or an operator's action.
    //   dive NAME [PENALTY] | rank ENTRIES ROUND TITLE | start ENTRIES ROUND TITLE |
    //   judges ENTRIES | other | ACTION GRAPHIC | clearall
    void step(const QString &text)
    {
        const QStringList words = text.split(u' ');
        const QString &verb = words[0];
        const auto title = [&] { return words.mid(3).join(u' '); };
        if (verb == u"dive")
            import(diveRecord(words[1], words.value(2)));
        else if (verb == u"rank")
            import(listRecord(2, words[1].toInt(), words[2].toInt(), title()));
        else if (verb == u"start")
            import(listRecord(6, words[1].toInt(), words[2].toInt(), title()));
        else if (verb == u"judges")
            import(listRecord(7, words[1].toInt(), 0, u"Women 1m"_s));
        else if (verb == u"other")
            import(listRecord(3, 0, 0, u"Women 1m"_s));
        else if (verb == u"clearall")
            model().clearAll(u"test"_s);
        else {
            const auto action = OnAirModel::actionNamed(verb);
            const auto graphic = OnAirModel::graphicNamed(words.value(1));
            QVERIFY2(action && graphic, qPrintable(text));
            model().apply(*graphic, *action, u"test"_s);
            settle();
        }
    }

private:
    OverlayFixture m_data;
    OverlayState m_state;
};

// "MODE on|off [pFIRST] CONTENT": the dive's diver, a list's
// "TITLE/ROUND/ROWS/FIRST NAME", "-" for none, from the state document.
QString shows(const QJsonObject &graphics, const QString &name)
{
    const QJsonObject graphic = graphics.value(name).toObject();
    QString out = graphic.value(u"mode").toString() + (graphic.value(u"onAir").toBool() ? u" on"_s : u" off"_s);
    if (graphic.contains(u"page"))
        out += u" p"_s + QString::number(graphic.value(u"page").toObject().value(u"first").toInt());
    const QJsonValue content = graphic.value(u"content");
    if (content.isNull())
        return out + u" -"_s;
    const QJsonObject c = content.toObject();
    if (name == u"dive")
        return out + u' ' + c.value(u"scoreBText").toObject().value(u"DiverA").toString();
    const QJsonArray rows = c.value(u"rows").toArray();
    const int nameColumn = int(c.value(u"columns").toArray().toVariantList().indexOf(u"Name"_s));
    return out + u' '
           + u"%1/%2/%3/%4"_s.arg(c.value(u"eventTitle").toString())
                 .arg(c.value(u"round").toInt())
                 .arg(rows.size())
                 .arg(rows.isEmpty() ? QString() : rows[0].toArray()[nameColumn].toString());
}

} // namespace

class tst_OnAirModel : public QObject
{
    Q_OBJECT
private slots:
    void eachGraphicAfterRecordsAndActions_data();
    void eachGraphicAfterRecordsAndActions();
    void listsHoldEveryRowInTheWindowsOrder();
    void aListGraphicCarriesItsFirstRowsOnly();
    void captionsFollowTheLanguage();
    void oneChangePerStepAndNoneForTheSameContent();
    void nextAndFirstOnlyForLists();
};

void tst_OnAirModel::eachGraphicAfterRecordsAndActions_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("dive");
    QTest::addColumn<QString>("rank");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("judges");
    QTest::addColumn<QString>("leaderboard");

    const QString womenRank = u"Women 1m/2/20/Diver 20"_s;
    const QString womenStart = u"Women 1m/2/20/Diver 01"_s;
    const QString judges = u"Women 1m/0/5/Diver 01"_s;
    const QString leaders = u"Women 1m/2/16/Diver 20"_s;

    // Auto follows the data as the pages did before any control.
    QTest::newRow("auto: nothing yet") << u""_s << u"auto off -"_s << u"auto off p1 -"_s << u"auto off p1 -"_s
                                       << u"auto off p1 -"_s << u"auto off -"_s;
    QTest::newRow("auto: dive") << u"dive Ames"_s << u"auto on Ames"_s << u"auto on p1 "_s + womenRank
                                << u"auto on p1 "_s + womenStart << u"auto off p1 -"_s << u"auto on "_s + leaders;
    // The first list record after dives records its event and closes the other lists.
    QTest::newRow("auto: dive, rank list") << u"dive Ames;rank 40 2 Women 1m"_s << u"auto off Ames"_s
                                           << u"auto on p1 Women 1m/2/40/Diver 40"_s << u"auto off p1 "_s + womenStart
                                           << u"auto off p1 -"_s << u"auto on Women 1m/2/16/Diver 40"_s;
    QTest::newRow("auto: dive, judges") << u"dive Ames;judges 5"_s << u"auto off Ames"_s << u"auto off p1 "_s + womenRank
                                        << u"auto off p1 "_s + womenStart << u"auto on p1 "_s + judges
                                        << u"auto off "_s + leaders;
    QTest::newRow("auto: list records of one event, then a dive")
        << u"rank 40 2 Women 1m;judges 5;dive Ames"_s << u"auto on Ames"_s << u"auto on p1 "_s + womenRank
        << u"auto on p1 "_s + womenStart << u"auto on p1 "_s + judges << u"auto on "_s + leaders;
    QTest::newRow("auto: dive, other record") << u"dive Ames;other"_s << u"auto off Ames"_s
                                              << u"auto on p1 "_s + womenRank << u"auto on p1 "_s + womenStart
                                              << u"auto off p1 -"_s << u"auto on "_s + leaders;
    QTest::newRow("auto: a list of a new event closes the others")
        << u"dive Ames;start 12 1 Men 3m"_s << u"auto off Ames"_s << u"auto off p1 "_s + womenRank
        << u"auto on p1 Men 3m/1/12/Diver 01"_s << u"auto off p1 -"_s << u"auto off "_s + leaders;

    // Taken: on air with the newest content of its kind, whatever comes.
    QTest::newRow("taken: before any record") << u"take judges"_s << u"auto off -"_s << u"auto off p1 -"_s
                                              << u"auto off p1 -"_s << u"taken on p1 -"_s << u"auto off -"_s;
    QTest::newRow("taken: the dive card through list records")
        << u"dive Ames;take dive;rank 40 2 Women 1m;start 12 1 Men 3m;judges 5"_s << u"taken on Ames"_s
        << u"auto off p1 Women 1m/2/40/Diver 40"_s << u"auto off p1 Men 3m/1/12/Diver 01"_s
        << u"auto on p1 Women 1m/0/5/Diver 01"_s << u"auto off Women 1m/2/16/Diver 40"_s;
    QTest::newRow("taken: the rank list through dive records, updated in place")
        << u"rank 30 2 Women 1m;take rank;dive Ames;dive Birch"_s << u"auto on Birch"_s << u"taken on p1 "_s + womenRank
        << u"auto on p1 "_s + womenStart << u"auto off p1 -"_s << u"auto on "_s + leaders;
    QTest::newRow("taken, then auto: follows the data again")
        << u"dive Ames;take dive;judges 5;auto dive"_s << u"auto off Ames"_s << u"auto off p1 "_s + womenRank
        << u"auto off p1 "_s + womenStart << u"auto on p1 "_s + judges << u"auto off "_s + leaders;

    // Cleared: off air whatever arrives; the content still the newest.
    QTest::newRow("cleared: a dive record") << u"clear dive;dive Ames"_s << u"cleared off Ames"_s
                                            << u"auto on p1 "_s + womenRank << u"auto on p1 "_s + womenStart
                                            << u"auto off p1 -"_s << u"auto on "_s + leaders;
    QTest::newRow("cleared: every graphic") << u"dive Ames;judges 5;clearall;dive Birch"_s << u"cleared off Birch"_s
                                            << u"cleared off p1 "_s + womenRank << u"cleared off p1 "_s + womenStart
                                            << u"cleared off p1 "_s + judges << u"cleared off "_s + leaders;
    QTest::newRow("cleared, then take") << u"clear rank;rank 40 2 Women 1m;take rank;dive Ames"_s
                                        << u"auto on Ames"_s << u"taken on p1 "_s + womenRank
                                        << u"auto on p1 "_s + womenStart << u"auto off p1 -"_s
                                        << u"auto on "_s + leaders;

    // Held: exactly what it showed, on or off, until released.
    QTest::newRow("held: the dive card through new dives and lists")
        << u"dive Ames;hold dive;dive Birch;rank 40 2 Women 1m"_s << u"held on Ames"_s
        << u"auto on p1 Women 1m/2/40/Diver 40"_s << u"auto off p1 "_s + womenStart << u"auto off p1 -"_s
        << u"auto on Women 1m/2/16/Diver 40"_s;
    QTest::newRow("held off air stays off") << u"rank 40 2 Women 1m;hold dive;dive Ames"_s << u"held off -"_s
                                            << u"auto on p1 "_s + womenRank << u"auto on p1 "_s + womenStart
                                            << u"auto off p1 -"_s << u"auto on "_s + leaders;
    QTest::newRow("held, then auto: the newest") << u"dive Ames;hold dive;dive Birch;rank 40 2 Women 1m;auto dive"_s
                                                 << u"auto off Birch"_s << u"auto on p1 Women 1m/2/40/Diver 40"_s
                                                 << u"auto off p1 "_s + womenStart << u"auto off p1 -"_s
                                                 << u"auto on Women 1m/2/16/Diver 40"_s;
    QTest::newRow("held, then take") << u"dive Ames;hold dive;dive Birch;judges 5;take dive"_s << u"taken on Birch"_s
                                     << u"auto off p1 "_s + womenRank << u"auto off p1 "_s + womenStart
                                     << u"auto on p1 "_s + judges << u"auto off "_s + leaders;
    QTest::newRow("held list: a new event does not reach it")
        << u"rank 40 1 Women 1m;next rank;hold rank;rank 12 1 Men 3m"_s << u"auto off -"_s
        << u"held on p17 Women 1m/1/40/Diver 40"_s << u"auto off p1 -"_s << u"auto off p1 -"_s
        << u"auto on Men 3m/1/12/Diver 12"_s;

    // The lists' own pages.
    QTest::newRow("next, next: third page") << u"rank 40 1 Women 1m;next rank;next rank"_s << u"auto off -"_s
                                            << u"auto on p33 Women 1m/1/40/Diver 40"_s << u"auto off p1 -"_s
                                            << u"auto off p1 -"_s << u"auto on Women 1m/1/16/Diver 40"_s;
    QTest::newRow("next after the last page: the first")
        << u"rank 40 1 Women 1m;next rank;next rank;next rank"_s << u"auto off -"_s
        << u"auto on p1 Women 1m/1/40/Diver 40"_s << u"auto off p1 -"_s << u"auto off p1 -"_s
        << u"auto on Women 1m/1/16/Diver 40"_s;
    QTest::newRow("next on a list of one page") << u"judges 5;next judges"_s << u"auto off -"_s << u"auto off p1 -"_s
                                                << u"auto off p1 -"_s << u"auto on p1 "_s + judges << u"auto off -"_s;
    QTest::newRow("first") << u"start 40 1 Men 3m;next start;next start;first start"_s << u"auto off -"_s
                           << u"auto off p1 -"_s << u"auto on p1 Men 3m/1/40/Diver 01"_s << u"auto off p1 -"_s
                           << u"auto off -"_s;
    QTest::newRow("the same list again keeps its page") << u"start 40 1 Men 3m;next start;start 40 1 Men 3m"_s
                                                        << u"auto off -"_s << u"auto off p1 -"_s
                                                        << u"auto on p17 Men 3m/1/40/Diver 01"_s
                                                        << u"auto off p1 -"_s << u"auto off -"_s;
    QTest::newRow("the list of the same round, updated, keeps its page")
        << u"take rank;rank 40 1 Women 1m;next rank;rank 41 1 Women 1m"_s << u"auto off -"_s
        << u"taken on p17 Women 1m/1/41/Diver 41"_s << u"auto off p1 -"_s << u"auto off p1 -"_s
        << u"auto on Women 1m/1/16/Diver 41"_s;
    QTest::newRow("a dive's list of another round sends a paged list to the first page")
        << u"start 40 1 Women 1m;next start;dive Ames"_s << u"auto on Ames"_s << u"auto on p1 "_s + womenRank
        << u"auto on p1 "_s + womenStart << u"auto off p1 -"_s << u"auto on "_s + leaders;
    QTest::newRow("a new round starts at the first page")
        << u"rank 40 1 Women 1m;next rank;rank 40 2 Women 1m"_s << u"auto off -"_s
        << u"auto on p1 Women 1m/2/40/Diver 40"_s << u"auto off p1 -"_s << u"auto off p1 -"_s
        << u"auto on Women 1m/2/16/Diver 40"_s;
    QTest::newRow("a new event starts at the first page, taken")
        << u"take rank;rank 40 1 Women 1m;next rank;rank 40 1 Men 3m"_s << u"auto off -"_s
        << u"taken on p1 Men 3m/1/40/Diver 40"_s << u"auto off p1 -"_s << u"auto off p1 -"_s
        << u"auto on Men 3m/1/16/Diver 40"_s;
    QTest::newRow("a list too short for its page starts at the first")
        << u"rank 40 2 Women 1m;next rank;next rank;dive Ames"_s << u"auto on Ames"_s
        << u"auto on p1 "_s + womenRank << u"auto on p1 "_s + womenStart << u"auto off p1 -"_s
        << u"auto on "_s + leaders;
    QTest::newRow("held, paged, released to another list: the first page")
        << u"rank 40 1 Women 1m;hold rank;rank 40 2 Women 1m;next rank;auto rank"_s << u"auto off -"_s
        << u"auto on p1 Women 1m/2/40/Diver 40"_s << u"auto off p1 -"_s << u"auto off p1 -"_s
        << u"auto on Women 1m/2/16/Diver 40"_s;
    QTest::newRow("held, paged, released to the same list: that page")
        << u"rank 40 1 Women 1m;hold rank;next rank;auto rank"_s << u"auto off -"_s
        << u"auto on p17 Women 1m/1/40/Diver 40"_s << u"auto off p1 -"_s << u"auto off p1 -"_s
        << u"auto on Women 1m/1/16/Diver 40"_s;
}

void tst_OnAirModel::eachGraphicAfterRecordsAndActions()
{
    QFETCH(QString, script);
    Feed f;
    QVERIFY(f.dm().startedUp());
    for (const QString &step : script.split(u';', Qt::SkipEmptyParts)) {
        f.step(step);
        if (QTest::currentTestFailed())
            return;
    }
    f.settle();
    const QJsonObject document = QJsonDocument::fromJson(f.model().toJson()).object();
    const QJsonObject graphics = document.value(u"graphics").toObject();
    QFETCH(QString, dive);
    QFETCH(QString, rank);
    QFETCH(QString, start);
    QFETCH(QString, judges);
    QFETCH(QString, leaderboard);
    QCOMPARE(shows(graphics, u"dive"_s), dive);
    QCOMPARE(shows(graphics, u"rank"_s), rank);
    QCOMPARE(shows(graphics, u"start"_s), start);
    QCOMPARE(shows(graphics, u"judges"_s), judges);
    QCOMPARE(shows(graphics, u"leaderboard"_s), leaderboard);
    // The state document carries the model as it is.
    const QJsonObject sent = QJsonDocument::fromJson(StateDocument::write(f.dm(), f.state())).object();
    QCOMPARE(sent.value(u"onAir").toObject(), document);
}

void tst_OnAirModel::listsHoldEveryRowInTheWindowsOrder()
{
    Feed f;
    f.step(u"rank 40 2 Women 1m"_s);
    f.step(u"start 40 2 Women 1m"_s);
    // The windows show their page; the graphics every row.
    QCOMPARE(f.state().rankList().rows.size(), 16);
    const auto rows = [&](Graphic graphic) {
        return QJsonDocument::fromJson(f.model().shown(graphic).content->json).object().value(u"rows").toArray();
    };
    const QJsonArray rank = rows(Graphic::Rank);
    QCOMPARE(rank.size(), 40);
    // Ranked, best first: the place in its display text, the score as stored.
    QCOMPARE(rank[0].toArray(), QJsonArray({u"1"_s, u"140.50"_s, u"Diver 40"_s, u"C40"_s}));
    QCOMPARE(rank[39].toArray(), QJsonArray({u"40"_s, u"101.50"_s, u"Diver 01"_s, u"C1"_s}));
    const QJsonArray start = rows(Graphic::Start);
    QCOMPARE(start.size(), 40);
    QCOMPARE(start[0].toArray(), QJsonArray({u"1"_s, u"Diver 01"_s, u"C1"_s}));
    // The windows' page is the part of the same rows.
    for (int row = 0; row < 16; ++row)
        QCOMPARE(f.state().rankList().rows[row], rank[row].toVariant().toStringList());
    QCOMPARE(f.model().shown(Graphic::Rank).content->rows, 40);
    const QJsonObject leaders = QJsonDocument::fromJson(f.model().shown(Graphic::Leaderboard).content->json).object();
    QCOMPARE(leaders.value(u"rows").toArray().size(), OverlayState::LeaderRows);
    QCOMPARE(leaders.value(u"entryCount").toInt(), 40);
    QCOMPARE(leaders.value(u"columns").toArray(), QJsonArray({u"Place"_s, u"Score"_s, u"Name"_s, u"TCode"_s}));

    // Paging the windows moves neither the graphics' rows nor their page.
    QSignalSpy changed(&f.model(), &OnAirModel::changed);
    f.dm().dispatch().NextPageOfList();
    f.settle();
    QCOMPARE(f.state().startList().first, 17);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(rows(Graphic::Start).size(), 40);
}

void tst_OnAirModel::aListGraphicCarriesItsFirstRowsOnly()
{
    Feed f;
    const int entries = int(GraphicContent::MostRows) + 200;
    f.step(u"start %1 2 Women 1m"_s.arg(entries));
    const QJsonObject start = QJsonDocument::fromJson(f.model().shown(Graphic::Start).content->json).object();
    const QJsonArray rows = start.value(u"rows").toArray();
    QCOMPARE(rows.size(), GraphicContent::MostRows);
    QCOMPARE(rows.first().toArray()[1].toString(), u"Diver 01"_s);
    QCOMPARE(f.model().shown(Graphic::Start).content->rows, GraphicContent::MostRows);
    // The count says how long the list is; the windows page through all of it.
    QCOMPARE(start.value(u"entryCount").toInt(), entries);
    QCOMPARE(f.dm().Update().EntryCount, entries);
}

void tst_OnAirModel::captionsFollowTheLanguage()
{
    Feed f;
    f.dm().languages().activate(1);
    f.settle();
    f.step(u"dive Ames 2"_s);
    f.step(u"judges 5"_s);
    const auto content = [&](Graphic graphic) {
        return QJsonDocument::fromJson(f.model().shown(graphic).content->json).object();
    };
    const QString english = content(Graphic::Dive).value(u"texts").toObject().value(u"lblScore").toString();
    const QString panel = content(Graphic::Judges).value(u"title").toString();
    const QString banner = content(Graphic::Dive).value(u"banner").toObject().value(u"text").toString();
    QCOMPARE(banner, f.dm().PenaltyTexts().value(2));
    QVERIFY(!english.isEmpty());
    QVERIFY(!panel.isEmpty());
    // Farsi: neither a dive nor a judges' record since, only the language.
    f.dm().languages().activate(18);
    f.settle();
    const QString farsi = content(Graphic::Dive).value(u"texts").toObject().value(u"lblScore").toString();
    QVERIFY2(farsi != english, qPrintable(farsi));
    QCOMPARE(farsi, f.state().texts().value(u"dive-individual"_s).value(u"lblScore"_s));
    QCOMPARE(content(Graphic::Judges).value(u"title").toString(),
             f.state().texts().value(u"judges"_s).value(u"lblJudgePanel"_s));
    QVERIFY(content(Graphic::Judges).value(u"title").toString() != panel);
    const QJsonObject farsiBanner = content(Graphic::Dive).value(u"banner").toObject();
    QVERIFY(farsiBanner.value(u"shown").toBool());
    QCOMPARE(farsiBanner.value(u"text").toString(), f.dm().PenaltyTexts().value(2));
    QVERIFY(farsiBanner.value(u"text").toString() != banner);
    // The record's own values stay as they came.
    QCOMPARE(content(Graphic::Dive).value(u"scoreBText").toObject().value(u"DiverA").toString(), u"Ames"_s);
}

void tst_OnAirModel::oneChangePerStepAndNoneForTheSameContent()
{
    Feed f;
    f.step(u"take rank"_s);
    QSignalSpy changed(&f.model(), &OnAirModel::changed);
    f.step(u"rank 40 2 Women 1m"_s);
    // The rank list's new content, and the leaderboard's going on air.
    QCOMPARE(changed.size(), 2);
    changed.clear();
    // A record that brings the same list changes nothing the pages show.
    f.step(u"rank 40 2 Women 1m"_s);
    QCOMPARE(changed.size(), 0);
    // A judges' record: its own graphic only; the lists stay live.
    f.step(u"judges 5"_s);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().value<Graphic>(), Graphic::Judges);
}

void tst_OnAirModel::nextAndFirstOnlyForLists()
{
    Feed f;
    f.step(u"dive Ames"_s);
    QSignalSpy changed(&f.model(), &OnAirModel::changed);
    for (Graphic graphic : {Graphic::Dive, Graphic::Leaderboard}) {
        QVERIFY(!f.model().apply(graphic, OnAirModel::Action::Next, u"test"_s));
        QVERIFY(!f.model().apply(graphic, OnAirModel::Action::First, u"test"_s));
    }
    QCOMPARE(changed.size(), 0);
    QCOMPARE(f.model().mode(Graphic::Dive), OnAirModel::Mode::Auto);
}

QTEST_GUILESS_MAIN(tst_OnAirModel)
#include "tst_onairmodel.moc"
