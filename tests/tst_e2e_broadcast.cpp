// The broadcast pages and the window-exact pages' ?scale in headless
// Chromium, fed by the server in this process: every box on a 1920 × 1080
// page stays inside the action-safe area with nothing clipped; the dive
// card comes in on a dive and goes on a list record, and ?hold takes it off
// by itself; the index lists the operator's templates, and a template made
// from a copy of a broadcast page follows the feed. The pages follow the
// on-air model: a template waits for play(), play(), stop(), next() and
// update() as a playout server calls them, ?cycle, a browser source's
// visibility, and the operator's cleared, taken and held through records,
// with no motion but going on and off air, sampled frame by frame. The card
// marks the awards the panel cancelled and shows the record's facts; the
// final results start at the podium. The dives so far after the sample
// competition's third round, its first two rounds read from the archive,
// follow take and clear, and the rank list shows the standing after a round.
#include "support/ArchiveDay.h"
#include "support/OverlayPagesFixture.h"
#include "support/SampleReplay.h"
#include "support/OwnNetwork.h"

#include "archive/ArchiveFile.h"
#include "core/Fonts.h"
#include "tools/browser/HeadlessChromium.h"
#include "update/OnAirModel.h"
#include "web/OverlayLayout.h"
#include "web/OverlayServer.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Filled by main() before the tests start and read by initTestCase(): an empty string lets them
// run, any other text becomes the skip message. The starting text makes the tests skip if main()
// has not stored an outcome.
QString ownNetworkProblem = QStringLiteral("not tried");

// The panel is in and nothing moves any more.
const QString Settled = u"document.documentElement.dataset.shown === '1' && document.fonts.status === 'loaded'"
                        " && document.getAnimations().length === 0"_s;
// All three parts are needed: the flag alone does not prove that the motion has ended, and an
// empty animation list does not prove that the panel is transparent. It also holds on a page that
// has not drawn anything yet, so tests that begin with it first wait for dataset.updates to reach
// 1.
const QString Gone = u"document.documentElement.dataset.shown === '0' && document.getAnimations().length === 0"
                     " && getComputedStyle(document.querySelector('.panel')).opacity === '0'"_s;

// Every box of the shown panel that is drawn, against the action-safe
// area (5 % in from each edge) and against the box it sits in; every text
// that is wider or taller than its box or smaller than 28 px; and a lower
// third taller than 22 % of the frame.
const QString Violations = uR"((() => {
    const safe = { left: 96, top: 54, right: 1824, bottom: 1026 };
    const panel = document.querySelector('.panel.in');
    if (!panel) return ['no panel is shown'];
    const found = [];
    const name = (el) => `${el.tagName.toLowerCase()}.${el.className} "${el.textContent.slice(0, 30)}"`;
    for (const el of [panel, ...panel.querySelectorAll('*')]) {
        const box = el.getBoundingClientRect();
        const style = getComputedStyle(el);
        if (box.width === 0 || box.height === 0 || style.visibility === 'hidden') continue;
        if (box.left < safe.left - 0.5 || box.top < safe.top - 0.5 || box.right > safe.right + 0.5 || box.bottom > safe.bottom + 0.5)
            found.push(`outside the safe area: ${name(el)} ${box.left},${box.top},${box.right},${box.bottom}`);
        const outer = el.parentElement.getBoundingClientRect();
        if (el !== panel && (box.left < outer.left - 0.5 || box.right > outer.right + 0.5 || box.top < outer.top - 0.5 || box.bottom > outer.bottom + 0.5))
            found.push(`outside its box: ${name(el)}`);
        if (style.display !== 'inline' && (el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1))
            found.push(`clipped: ${name(el)} ${el.scrollWidth}>${el.clientWidth} or ${el.scrollHeight}>${el.clientHeight}`);
        const ownText = [...el.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && node.textContent.trim() !== '');
        if (ownText && parseFloat(style.fontSize) < 28)
            found.push(`under 28 px: ${name(el)} ${style.fontSize}`);
    }
    // Each text's own boxes as drawn, across against the nearest box that
    // clips it (a face's boxes are taller than its line), and against the panel.
    const panelBox = panel.getBoundingClientRect();
    const texts = document.createTreeWalker(panel, NodeFilter.SHOW_TEXT);
    for (let node = texts.nextNode(); node; node = texts.nextNode()) {
        if (node.textContent.trim() === '') continue;
        let clip = node.parentElement;
        while (clip !== panel && getComputedStyle(clip).overflowX === 'visible') clip = clip.parentElement;
        const outer = clip.getBoundingClientRect();
        const range = document.createRange();
        range.selectNodeContents(node);
        for (const r of range.getClientRects()) {
            if (r.width === 0) continue;
            if (r.left < outer.left - 0.5 || r.right > outer.right + 0.5)
                found.push(`text beyond its box: ${name(node.parentElement)} ${r.left}-${r.right} in ${outer.left}-${outer.right}`);
            if (r.left < panelBox.left || r.right > panelBox.right || r.top < panelBox.top || r.bottom > panelBox.bottom)
                found.push(`text beyond the panel: ${name(node.parentElement)}`);
        }
    }
    if (panel.classList.contains('card') && panel.getBoundingClientRect().height > 1080 * 0.22)
        found.push(`the lower third is ${panel.getBoundingClientRect().height} px high`);
    return found;
})())"_s;

using Graphic = OnAirModel::Graphic;

// A list graphic's content as the content feed offers it to the on-air
// model: `rows` entries, the best first.
OnAirModel::Content listContent(int rows, int round, const QString &eventTitle = u"Women 1m"_s, int best = 300)
{
    // Places run from 1 to `rows` and the scores fall by one a place: with best = 300, place 1
    // scores 299.50 and place 20 scores 280.50. Raising `best` by one therefore changes each score
    // and nothing else. Names are padded to two digits, as in Diver 07.
    QJsonArray all;
    for (int i = 1; i <= rows; ++i)
        all.append(QJsonArray{QString::number(i), u"%1.50"_s.arg(best - i), u"Diver %1"_s.arg(i, 2, 10, QChar(u'0')),
                              u"C%1"_s.arg(i)});
    // The columns name the cells of each row by position, so their order here has to match the
    // order in which the loop above fills a row: place, score, name, code. entryCount is the
    // length of the whole list, which the pages print after the slash in the range.
    const QJsonObject list{{u"title"_s, u"Ranking"_s},
                           {u"eventTitle"_s, eventTitle},
                           {u"round"_s, round},
                           {u"entryCount"_s, rows},
                           {u"columns"_s, QJsonArray{u"Place"_s, u"Score"_s, u"Name"_s, u"TCode"_s}},
                           {u"rows"_s, all}};
    OnAirModel::Content content;
    content.json = QJsonDocument(list).toJson(QJsonDocument::Compact);
    content.live = true;
    content.rows = rows;
    // Round and event title make the key. listContent(20, 1) and listContent(22, 1) are thus the
    // same list, "1 Women 1m", grown by two rows, while another round or title is a new list. The
    // paging tests use this difference: a new list goes back to its first page.
    content.listKey = QString::number(round) + u' ' + eventTitle;
    return content;
}

// A JavaScript string literal of `text`.
QString literal(const QString &text)
{
    // QJsonDocument takes an array or an object at its top level, so the text is wrapped in an
    // array of one and the two brackets are cut off again. What remains is the quoted string with
    // its quotes and backslashes escaped: {"n": 8} comes out as "{\"n\": 8}", ready to stand as an
    // argument in a script.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// The text reads first–last / total, such as 17–20 / 20. The dash is an en dash, so an expected
// range typed with a hyphen would not match.
const QString Range = u"document.querySelector('.range').textContent"_s;
// Counts the rows drawn on the page now showing, not the entries of the list: 20 entries give 16
// on the first page and 4 on the second.
const QString Rows = u"document.querySelectorAll('.row').length"_s;

// What a browser source's host gives the page, and how it tells it is shown.
const QString ObsStandIn = u"window.obsstudio = { pluginVersion: '2.24.0' };"_s;
// Builds a comma expression: the event is dispatched first, and since listeners run before
// dispatchEvent() returns, the animation count that follows already shows their effect. More than
// 0 means the event set the panel moving, 0 means it changed nothing on screen.
QString raise(const QString &event, const QString &key, bool value)
{
    return u"(window.dispatchEvent(new CustomEvent('%1', { detail: { %2: %3 } })), document.getAnimations().length)"_s
        .arg(event, key, value ? u"true"_s : u"false"_s);
}

// Counts the animations running whenever the panel's content changes.
const QString WatchMotion = uR"((() => {
    window.motion = 0;
    new MutationObserver(() => { window.motion += document.getAnimations().length; })
        .observe(document.querySelector('.panel'), { subtree: true, childList: true, characterData: true });
    return true;
})())"_s;

// Samples the panel at every animation frame until `sampled()` is read:
// its computed opacity, its box and whether it is in with its texts drawn.
const QString StartSampling = uR"((() => {
    window.samples = [];
    window.sampling = true;
    const tick = (time) => {
        const panel = document.querySelector('.panel');
        const r = panel.getBoundingClientRect();
        samples.push({ time, opacity: Number(getComputedStyle(panel).opacity),
                       box: [r.left, r.top, r.right, r.bottom].map((x) => Math.round(x * 10) / 10).join(' '),
                       drawn: panel.classList.contains('in') && panel.innerText.trim() !== '' });
        if (window.sampling) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    return true;
})())"_s;
// Ends the sampling and sums it up. `between` counts the frames that are neither opaque nor fully
// transparent: opacities of 1, 0.6, 0.2 and 0 give 2. `boxes` counts the different panel boxes
// after rounding to a tenth of a pixel, so 1 means that the panel never moved. The 0 in longestGap
// covers a run with fewer than two samples.
const QString Sampled = uR"((() => {
    window.sampling = false;
    const opacities = samples.map((s) => s.opacity);
    const gaps = samples.slice(1).map((s, i) => s.time - samples[i].time);
    return { frames: samples.length, minOpacity: Math.min(...opacities), maxOpacity: Math.max(...opacities),
             between: opacities.filter((o) => o > 0 && o < 1).length, boxes: new Set(samples.map((s) => s.box)).size,
             undrawn: samples.filter((s) => !s.drawn).length, longestGap: Math.max(0, ...gaps),
             ms: samples.length ? samples[samples.length - 1].time - samples[0].time : 0 };
})())"_s;
// Resolves in the second animation frame from now, so a running sampler gets its turn after an
// update before the next one is sent. Thirty updates with two frames each give the 60 frames that
// the stillness test asks for.
const QString TwoFrames = u"new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))"_s;

// No pixel of the page drawn.
bool blank(const QImage &picture)
{
    // Reads alpha alone and stops at the first pixel that is not fully clear. This relies on
    // screenshots keeping the page's transparent background; colour does not count.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) != 0)
                return false;
    // An image that could not be decoded has no pixels, so the loop finds nothing in it. Returning
    // false here keeps a failed screenshot from passing as an empty page.
    return !picture.isNull();
}

// Starts from a list record and sets the dive's fields over it. The builder is returned by value,
// so a caller can chain further set() calls that replace single fields, as the long-name samples
// do with TeamA. Checks elsewhere expect these values: 181.20, place 3, board 3 and the club's
// code.
RecordBuilder dive(const QString &diver, int penalty)
{
    RecordBuilder record = OverlayPagesFixture::listRecord(1, 20, 2, u"Sample Cup, Women 3m Springboard"_s);
    record.set(u"DiverA"_s, diver).set(u"TeamA"_s, u"Harbour Diving Club"_s).set(u"TeamCodeA"_s, u"HDC"_s)
        .set(u"Penalty"_s, QString::number(penalty)).set(u"Board"_s, u"3"_s).set(u"DiveNo"_s, u"305C"_s)
        .set(u"Position"_s, u"C"_s).set(u"Tariff"_s, u"2.8"_s).set(u"Points"_s, u"63.00"_s)
        .set(u"CumPoints"_s, u"181.20"_s).set(u"EStart"_s, u"7"_s).set(u"NoOfDivers"_s, u"20"_s)
        .set(u"ERound"_s, u"2"_s).set(u"NoOfRounds"_s, u"5"_s).set(u"Place"_s, u"3"_s).set(u"ShowRank"_s, u"T"_s)
        .set(u"DiveDescription"_s, u"Reverse 2½ Somersaults Tuck"_s);
    // Seven equal awards, one box each on the card. They fit the points above: three counting
    // awards of 7.5 make 22.5, and 22.5 × 2.8 is 63.00.
    for (int judge = 1; judge <= 7; ++judge)
        record.set(u"J%1"_s.arg(judge), u"7.5"_s);
    return record;
}

// Takes over all of dive() and changes what a pair needs, so J1 to J7 stay at 7.5. SurnameA and
// SurnameB are set here only: a caller that replaces DiverA and DiverB with longer names leaves
// them at Fictus and Placeholder.
RecordBuilder synchro(int penalty)
{
    RecordBuilder record = dive(u"Ada Fictus"_s, penalty);
    record.set(u"Synch"_s, u"T"_s).set(u"DiverB"_s, u"Dora Placeholder"_s).set(u"SurnameA"_s, u"Fictus"_s)
        .set(u"SurnameB"_s, u"Placeholder"_s).set(u"DiveNo"_s, u"5253B"_s).set(u"Position"_s, u"B"_s);
    // Adds J8 to J11 to the seven awards from dive(), which makes the eleven boxes the
    // synchronised sample counts.
    for (int judge = 8; judge <= 11; ++judge)
        record.set(u"J%1"_s.arg(judge), u"8.0"_s);
    return record;
}

} // namespace

// Each test function, and each data row, works on its own fixture, server and browser, which
// init() builds and cleanup() takes down. A test feeds records through the fixture, or content
// straight into the on-air model, and then asks the opened page by script what it shows. Since the
// pages follow the server on their own time, a check after a change first waits, through waitFor()
// or drawnAfter().
class tst_E2eBroadcast : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyBoxInsideTheSafeAreaNothingClipped_data();
    void everyBoxInsideTheSafeAreaNothingClipped();
    void diveCardComesInOnADiveAndGoesOnAList();
    void holdTakesTheCardOffAfterEachDive();
    void windowPagesScaleAsVectors();
    void indexListsBroadcastPagesAndTemplates();
    void aTemplateCopiedFromABroadcastPage();
    void templateWaitsForPlayAndFollowsPlayAndStop();
    void updatesAndPagingChangeTextsInPlace();
    void updateSetsTheOptions_data();
    void updateSetsTheOptions();
    void customStyleSheetOverridesWithoutImportant_data();
    void customStyleSheetOverridesWithoutImportant();
    void nextPagesTheListAndWraps();
    void cycleStartsAgainOnANewList();
    void browserSourceShowsWhileVisibleOrActive();
    void theOperatorsModeOutlastsTheRecords();
    void thePanelStaysStillThroughThirtyUpdates_data();
    void thePanelStaysStillThroughThirtyUpdates();
    void cancelledAwardsMarked_data();
    void cancelledAwardsMarked();
    void theCardShowsTheDivingFacts();
    void finalResultsStartAtThePodium();
    void theDivesSoFarAfterTheThirdRound();
    void theRankListAfterAChosenRound();

private:
    // The sample's women's event: its first two rounds in today's archive,
    // its third imported now, up to record `last`.
    void sampleThirdRound(qsizetype last)
    {
        // The sample is used by position: 0 to 47 are the first two rounds, 48 to 69 the third, 70
        // the final results and 73 the first dive of the next event. A changed sample file would
        // need these numbers changed here and in the two tests that call this.
        const QStringList records = SampleReplay::records();
        QVERIFY(records.size() > 70);
        // The folder name is appended to DataDir() without a separator, so DataDir() has to end in
        // one.
        QVERIFY(QDir().mkpath(m_f->dm().DataDir() + u"Archive"_s));
        QList<ArchiveDay::Row> archived;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The times keep the order of the records: record 0 lies 100 seconds back and record 47
        // lies 53 seconds back, one second apart. All of them are before `now`, so the archived
        // rounds are older than the third round imported below.
        for (qsizetype i = 0; i <= 47; ++i)
            archived.append(ArchiveDay::rowOf(records[i], now - 1000 * (100 - i)));
        // Another event of the day with the same divers' start numbers is no part of it.
        archived.append(ArchiveDay::rowOf(records[73], now - 100));
        // The file is named after today's date, since the rounds have to count as part of the same
        // day as the live records. It is complete on disk before the first live line goes in.
        QVERIFY(ArchiveDay::write(m_f->dm().DataDir() + u"Archive/"_s + ArchiveFile::dayText(QDate::currentDate())
                                      + ArchiveFile::Suffix,
                                  archived));
        // With last = 69 this imports 22 records and ends on the dive of start number 22. With
        // last = 70 the final results follow as the newest record, and so decide what is on air in
        // auto.
        for (qsizetype i = 48; i <= last; ++i)
            m_f->importLine(records[i]);
    }

    QString open(const QString &path, int width = 1920, int height = 1080, const QString &firstScript = {})
    {
        // The port is asked from the running server, so no fixed number is needed. The path goes
        // in with the last arg(), which keeps a percent sign in it, as in an escaped space, from
        // being taken for a place marker.
        return m_browser->open(u"http://127.0.0.1:%1%2"_s.arg(m_server->port()).arg(path), width, height, firstScript);
    }
    // Waits until the page has drawn a state sent after this call.
    bool drawnAfter(const QString &page, const std::function<void()> &change)
    {
        // The counter is read before the change is made. Read afterwards, it might already include
        // the update, and the wait for a higher number would run out. With 4 read here, the wait
        // ends at 5 or more. It says that a state has arrived, not that anything visible changed,
        // which is what tests need when the panel must stay as it is.
        const int updates = m_browser->evaluate(page, u"Number(document.documentElement.dataset.updates)"_s).toInt();
        change();
        return m_browser->waitFor(page, u"Number(document.documentElement.dataset.updates) > %1"_s.arg(updates));
    }
    // The model itself. Asked further, as in onAir().onAir(graphic), it tells whether that graphic
    // is on air.
    OnAirModel &onAir() { return m_f->dm().onAir(); }
    // On air whatever the data says (no record here makes it live).
    void offerTaken(Graphic graphic, OnAirModel::Content content)
    {
        // The content is offered before the take, so the graphic goes on air with its rows already
        // there.
        onAir().offer(graphic, std::move(content));
        onAir().apply(graphic, OnAirModel::Action::Take, u"test"_s);
    }

    // The order of these members matters: the server is built on the fixture's data and state, and
    // the browser's pages are fed by the server. Members are destroyed in reverse order, so the
    // browser goes first and the fixture last, the same order that cleanup() uses.
    std::unique_ptr<OverlayPagesFixture> m_f;
    std::unique_ptr<OverlayServer> m_server;
    std::unique_ptr<HeadlessChromium> m_browser;
};

// A skip in initTestCase() skips all the tests of the class. A machine without a network of its
// own for the tests, or without Chromium, therefore reports them as skipped with the reason and
// not as failed.
void tst_E2eBroadcast::initTestCase()
{
    if (!ownNetworkProblem.isEmpty())
        QSKIP(qPrintable(ownNetworkProblem));
    if (!HeadlessChromium::available())
        QSKIP("chromium is not installed (scripts/packages.txt)");
}

// Qt Test calls this before each test function and each data row, so no record, language or on-air
// mode carries over from one to the next. The parts are built in the order in which they depend on
// each other.
void tst_E2eBroadcast::init()
{
    m_f = std::make_unique<OverlayPagesFixture>();
    QVERIFY(m_f->dm().startedUp());
    // The tests import rank lists, start lists and judging panels, so all three displays are
    // switched on before any record arrives.
    m_f->dm().setShowRankList(true);
    m_f->dm().setShowStartList(true);
    m_f->dm().setShowJudgePanel(true);
    m_server = std::make_unique<OverlayServer>(m_f->dm(), m_f->state(), 0);
    // The folders are set before the server starts, so that the first page can already load its
    // faces. Settled waits for them, and the checks of widths and of shortened names depend on the
    // faces that are really drawn.
    m_server->setFontFolders(Fonts::PageFontFolders);
    QVERIFY(m_server->start());
    m_browser = std::make_unique<HeadlessChromium>();
    QVERIFY2(m_browser->start(), qPrintable(m_browser->errorText()));
}

// Runs after a failed test as well. The browser goes first, while the server it is connected to
// still exists, and the fixture last, since the server refers to it.
void tst_E2eBroadcast::cleanup()
{
    m_browser.reset();
    m_server.reset();
    // Whatever the data code reported during the test makes it fail here, with the first report as
    // the message; value(0) gives an empty one when there is none. A failure returns before the
    // reset below, and the next init() then replaces the fixture.
    if (m_f)
        QVERIFY2(m_f->data().reports().isEmpty(), qPrintable(m_f->data().reports().value(0).text));
    m_f.reset();
}

// Each value selects a case in both switches of everyBoxInsideTheSafeAreaNothingClipped(): the
// first prepares the data, the second checks what is special to that sample. A new value needs a
// case in each, and a row in the data function.
enum class Sample {
    Individual, LongNames, LongerThanShortened, Synchro, LongPair, LongerPair, RankPage2, StartList, Judges, Leaders,
    LongLeaders, LongestLeaders, FarsiDive, FarsiRank, FarsiLeaders, ChineseDive, ChineseRank, ChineseLeaders, History,
    FarsiHistory
};

// A rank list of these names, the first the best.
RecordBuilder ranking(const QStringList &names)
{
    RecordBuilder list;
    list.set(u"SBMode"_s, u"2"_s).set(u"EventTitle"_s, u"Women 1m"_s);
    // The scores fall by one a place from 399.00, so five names get 399.00 to 395.00 and the order
    // of the names is the order of the ranking.
    for (int place = 1; place <= names.size(); ++place)
        list.entry(QString::number(place), u"%1.00"_s.arg(400 - place), u"1"_s, names[place - 1], QString::number(place),
                   u"HDC"_s);
    return list;
}

// The longest names of these tests, each no longer than the record's column.
const QString LongName = u"Maximiliana-Theodora Wolkenstein-Oberhausenberg"_s;
// The text has 51 characters and is cut to the 50 the column holds. "Ann " takes the first four,
// so mid(4) in the checks is the surname of 46 letters. It has no space or hyphen, so once the
// given name is dropped only a smaller face or a cut can make it fit.
const QString LongerName = u"Ann Wolkensteinoberhausenbergerhohenzollernlichtens"_s.left(50);
const QString OtherLongName = u"Konstantina-Eleonora Papadopoulou-Hadjidakis"_s;
const QString LongPairName = u"Maximiliana Wolkenstein / Konstantina Papadopoulou"_s;
const QString ChineseName = u"全红婵"_s;

// Languages by their number in the tables.
constexpr int Chinese = 13;
constexpr int Farsi = 18;

// Each row pairs prepared data with the page that shows it. The leaderboard rows without ?n rely
// on its default of five entries, the others ask for 16.
void tst_E2eBroadcast::everyBoxInsideTheSafeAreaNothingClipped_data()
{
    QTest::addColumn<Sample>("sample");
    QTest::addColumn<QString>("path");
    QTest::newRow("individual dive with a penalty") << Sample::Individual << u"/broadcast/dive"_s;
    QTest::newRow("names as long as their columns") << Sample::LongNames << u"/broadcast/dive"_s;
    QTest::newRow("a name too long even shortened") << Sample::LongerThanShortened << u"/broadcast/dive"_s;
    QTest::newRow("synchronised dive with a penalty") << Sample::Synchro << u"/broadcast/dive"_s;
    QTest::newRow("a pair of long names") << Sample::LongPair << u"/broadcast/dive"_s;
    QTest::newRow("a pair too long even shortened") << Sample::LongerPair << u"/broadcast/dive"_s;
    QTest::newRow("rank list of 20, second page") << Sample::RankPage2 << u"/broadcast/rank"_s;
    QTest::newRow("start list, a full page") << Sample::StartList << u"/broadcast/start"_s;
    QTest::newRow("judging panel") << Sample::Judges << u"/broadcast/judges"_s;
    QTest::newRow("leaderboard of 16") << Sample::Leaders << u"/broadcast/leaderboard?n=16"_s;
    QTest::newRow("leaderboard of long names") << Sample::LongLeaders << u"/broadcast/leaderboard?n=16"_s;
    QTest::newRow("leaderboard of the longest names, five columns") << Sample::LongestLeaders << u"/broadcast/leaderboard"_s;
    QTest::newRow("Farsi dive") << Sample::FarsiDive << u"/broadcast/dive"_s;
    QTest::newRow("Farsi rank list") << Sample::FarsiRank << u"/broadcast/rank"_s;
    QTest::newRow("Farsi leaderboard") << Sample::FarsiLeaders << u"/broadcast/leaderboard"_s;
    QTest::newRow("Chinese dive") << Sample::ChineseDive << u"/broadcast/dive"_s;
    QTest::newRow("Chinese rank list") << Sample::ChineseRank << u"/broadcast/rank"_s;
    QTest::newRow("Chinese leaderboard") << Sample::ChineseLeaders << u"/broadcast/leaderboard"_s;
    QTest::newRow("dives so far of a long name") << Sample::History << u"/broadcast/history"_s;
    QTest::newRow("Farsi dives so far") << Sample::FarsiHistory << u"/broadcast/history"_s;
}

// The data goes in before the page opens, so the page starts with the finished state. Then one
// script measures all the drawn boxes, and the second switch checks that the panel really shows
// the sample. Without that switch, a panel with the wrong or too little content would pass, as
// long as it fits.
void tst_E2eBroadcast::everyBoxInsideTheSafeAreaNothingClipped()
{
    QFETCH(Sample, sample);
    QFETCH(QString, path);
    const QString &longName = LongName;
    const QString &longerName = LongerName;
    const QString &chineseName = ChineseName;
    // Some of these names contain a zero-width non-joiner, which an editor may not show. The strip
    // check compares them character for character with what the page keeps, so they have to
    // survive any edit of this line.
    const QStringList farsiNames{u"امیرحسین عبدالرحمانی‌فراهانی"_s, u"فاطمه‌سادات حسینی‌نژاد"_s,
                                 u"محمدرضا شجاعی / علیرضا قربانی‌مقدم"_s, u"سارا احمدی"_s, u"زهرا کریمی"_s};
    const QStringList chineseNames{u"迪丽热巴·迪力木拉提"_s, u"陈芋汐 / 全红婵"_s, u"欧阳娜娜"_s, chineseName, u"王涵"_s};
    // The first four are too long for a leaderboard of five columns in different ways: a
    // hyphenated name, one long word, another hyphenated name and a pair. The last is short and
    // shows that a name that fits is left alone.
    const QStringList longestNames{longName, longerName, OtherLongName, LongPairName, u"Gina Notareal"_s};
    switch (sample) {
    case Sample::Individual: m_f->import(dive(u"Gina Notareal"_s, 3)); break;
    case Sample::LongNames:
        m_f->import(dive(longName, 4).set(u"TeamA"_s, u"Sportvereinigung Oberhausenberg-Wolkenstein 1899"_s));
        break;
    case Sample::LongerThanShortened: m_f->import(dive(longerName, 0)); break;
    case Sample::Synchro: m_f->import(synchro(2)); break;
    case Sample::LongPair: m_f->import(synchro(2).set(u"DiverA"_s, longName).set(u"DiverB"_s, OtherLongName)); break;
    case Sample::LongerPair: m_f->import(synchro(2).set(u"DiverA"_s, longerName).set(u"DiverB"_s, OtherLongName)); break;
    case Sample::RankPage2:
        m_f->import(OverlayPagesFixture::listRecord(2, 20, 1));
        // The content follows the display step once its event is over.
        QTRY_COMPARE(onAir().shown(Graphic::Rank).content->rows, 20);
        // Pages hold 16 rows, so the second page of 20 entries shows places 17 to 20. The step is
        // taken in the model before the page opens, which shows that a new page starts where the
        // operator is.
        onAir().apply(Graphic::Rank, OnAirModel::Action::Next, u"test"_s);
        break;
    case Sample::StartList:
        m_f->import(OverlayPagesFixture::listRecord(6, 20, 1).entry(u"21"_s, {}, u"1"_s, longName, u"21"_s, u"LONGCODE9"_s));
        break;
    case Sample::Judges: m_f->import(OverlayPagesFixture::listRecord(7, 11, 1)); break;
    case Sample::Leaders: m_f->import(OverlayPagesFixture::listRecord(2, 20, 1)); break;
    case Sample::LongLeaders: {
        // The first three entries keep the short names of the fixture and places 4 to 16 get the
        // long one, with scores from 196.00 down to 184.00. The check below reads index 5, which
        // is place 6 and so one of the long names.
        RecordBuilder list = OverlayPagesFixture::listRecord(2, 3, 1);
        for (int place = 4; place <= 16; ++place)
            list.entry(QString::number(place), u"%1.00"_s.arg(200 - place), u"1"_s, u"Maximiliana Wolkenstein"_s,
                       QString::number(place), u"HDC"_s);
        m_f->import(list);
        break;
    }
    case Sample::LongestLeaders: m_f->import(ranking(longestNames)); break;
    case Sample::FarsiLeaders:
        // The language is switched before the import, so the page opens with its texts and its
        // direction already in place. The other samples in another language do the same.
        m_f->dm().languages().activate(Farsi);
        m_f->import(ranking(farsiNames));
        break;
    case Sample::ChineseLeaders:
        m_f->dm().languages().activate(Chinese);
        m_f->import(ranking(chineseNames));
        break;
    case Sample::FarsiDive:
        m_f->dm().languages().activate(Farsi);
        m_f->import(dive(u"Gina Notareal"_s, 3));
        break;
    case Sample::FarsiRank:
        m_f->dm().languages().activate(Farsi);
        m_f->import(OverlayPagesFixture::listRecord(2, 20, 1));
        break;
    case Sample::ChineseDive:
        m_f->dm().languages().activate(Chinese);
        m_f->import(dive(chineseName, 3).set(u"TeamA"_s, u"广东省跳水队"_s));
        break;
    case Sample::ChineseRank:
        m_f->dm().languages().activate(Chinese);
        m_f->import(OverlayPagesFixture::listRecord(2, 10, 1).entry(u"11"_s, u"100.00"_s, u"1"_s, chineseName, u"11"_s,
                                                                     u"CHN"_s));
        break;
    case Sample::FarsiHistory:
        // Only the language differs from the next case, so it shares its six imports. The running
        // totals there go from 100.90 to 600.90; they are chosen for their width and are not the
        // sum of the points.
        m_f->dm().languages().activate(Farsi);
        [[fallthrough]];
    case Sample::History:
        // Six rounds of one diver whose name and club fill their columns.
        for (int round = 1; round <= 6; ++round)
            m_f->import(dive(longName, 0)
                            .set(u"TeamA"_s, u"Sportvereinigung Oberhausenberg-Wolkenstein 1899"_s)
                            .set(u"ERound"_s, QString::number(round)).set(u"NoOfRounds"_s, u"6"_s)
                            .set(u"DiveNo"_s, u"5337D"_s).set(u"Position"_s, u"D"_s).set(u"Tariff"_s, u"3.3"_s)
                            .set(u"Points"_s, u"100.65"_s).set(u"CumPoints"_s, u"%1.90"_s.arg(100 * round)));
        break;
    }
    const QString page = open(path);
    QVERIFY(!page.isEmpty());
    // On a timeout the message carries the page's visible text, which tells an empty page from one
    // that shows the wrong thing.
    QVERIFY2(m_browser->waitFor(page, Settled, 15000),
             qPrintable(m_browser->evaluate(page, u"document.body.innerText"_s).toString()));
    // The script returns one line of text for each violation, and an empty array when all is well.
    // They are joined into one message, so a single run names every box that is wrong.
    const QJsonArray found = m_browser->evaluate(page, Violations).toArray();
    QStringList problems;
    for (const QJsonValue &problem : found)
        problems << problem.toString();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));

    // textContent includes text inside hidden elements too. This helper therefore proves that a
    // text is in the panel, not that it can be seen.
    const auto shows = [&](const QString &text) {
        return m_browser->evaluate(page, u"document.querySelector('.panel').textContent"_s).toString().contains(text);
    };
    switch (sample) {
    case Sample::Individual:
        // Penalty 3 in the record is drawn as the flight or danger banner; the synchronised sample
        // below uses penalty 2 and expects the restart text.
        QVERIFY(shows(u"Flight or Danger Max 2 points"_s) && shows(u"Gina Notareal"_s) && shows(u"181.20"_s));
        QCOMPARE(m_browser->evaluate(page, u"document.querySelectorAll('.award').length"_s).toInt(), 7);
        break;
    case Sample::LongNames:
    case Sample::LongerThanShortened: {
        // Shortened as broadcasts do before the face shrinks, and shrunk only when that is not enough.
        const QJsonObject name = m_browser->evaluate(page, u"(() => { const n = document.querySelector('.card .name');"
                                                           " return { text: n.textContent, full: n.dataset.full || '',"
                                                           " size: parseFloat(getComputedStyle(n).fontSize) }; })()"_s)
                                     .toObject();
        // The page keeps the whole name in data-full when it shortens it. The script gives an
        // empty string when the attribute is missing, so this comparison also proves that the name
        // was shortened.
        QCOMPARE(name.value(u"full"_s).toString(), sample == Sample::LongNames ? longName : longerName);
        if (sample == Sample::LongNames) {
            // Each part of the hyphenated given name becomes an initial, so Maximiliana-Theodora
            // turns into M.-T., while the surname stays whole. That is enough here, so the size
            // checked next is still the card's full 52 px.
            QCOMPARE(name.value(u"text"_s).toString(), u"M.-T. Wolkenstein-Oberhausenberg"_s);
            QCOMPARE(name.value(u"size"_s).toDouble(), 52.0);
        } else {
            // The surname alone, before the face shrinks.
            QCOMPARE(name.value(u"text"_s).toString(), longerName.mid(4));
            QVERIFY2(name.value(u"size"_s).toDouble() < 52.0, qPrintable(QString::number(name.value(u"size"_s).toDouble())));
        }
        break;
    }
    case Sample::LongPair:
        // Each diver by the initial, then by the surname alone.
        QCOMPARE(m_browser->evaluate(page, u"document.querySelector('.card .name').textContent"_s).toString(),
                 u"Wolkenstein-Oberhausenberg / Papadopoulou-Hadjidakis"_s);
        break;
    case Sample::LongerPair: {
        const QJsonObject name = m_browser->evaluate(page, u"(() => { const n = document.querySelector('.card .name');"
                                                           " return { text: n.textContent, full: n.dataset.full || '',"
                                                           " size: parseFloat(getComputedStyle(n).fontSize) }; })()"_s)
                                     .toObject();
        QCOMPARE(name[u"full"_s].toString(), longerName + u" / "_s + OtherLongName);
        // Both by the surname alone, then at a smaller face.
        QCOMPARE(name[u"text"_s].toString(), longerName.mid(4) + u" / Papadopoulou-Hadjidakis"_s);
        QVERIFY2(name[u"size"_s].toDouble() < 52.0, qPrintable(QString::number(name[u"size"_s].toDouble())));
        break;
    }
    case Sample::LongLeaders:
        QCOMPARE(m_browser->evaluate(page, u"document.querySelectorAll('.leader .name')[5].textContent"_s).toString(),
                 u"M. Wolkenstein"_s);
        break;
    case Sample::LongestLeaders:
    case Sample::FarsiLeaders:
    case Sample::ChineseLeaders: {
        const QStringList &names = sample == Sample::LongestLeaders ? longestNames
                                   : sample == Sample::FarsiLeaders ? farsiNames : chineseNames;
        const QJsonObject strip = m_browser->evaluate(page, uR"((() => {
            const names = [...document.querySelectorAll('.leader .name')];
            return { columns: getComputedStyle(document.querySelector('.leaders')).gridTemplateColumns.split(' ').length,
                     shown: names.map((n) => n.textContent), full: names.map((n) => n.dataset.full || n.textContent),
                     sizes: [...new Set(names.map((n) => getComputedStyle(n).fontSize))] };
        })())"_s).toObject();
        // The computed gridTemplateColumns lists one width for each column, separated by spaces,
        // so the number of pieces is the number of columns.
        QCOMPARE(strip[u"columns"_s].toInt(), 5);
        // The whole name kept for restylers, every name of the strip at one size.
        QCOMPARE(strip[u"full"_s].toVariant().toStringList(), names);
        // The script collects the sizes in a set, so one element means that all five names share a
        // size. One long name must not end up smaller than its neighbours.
        QCOMPARE(strip[u"sizes"_s].toArray().size(), 1);
        const QStringList shown = strip[u"shown"_s].toVariant().toStringList();
        if (sample == Sample::LongestLeaders) {
            // Too long even by the surname alone at the smallest face: cut
            // after a whole character, each diver of a pair; a short name kept.
            const auto cutFrom = [](const QString &shown, const QString &surname) {
                // The text has to end in an ellipsis, and what stands before it has to be the
                // beginning of the surname. Wolkenst… passes for Wolkenstein-Oberhausenberg. A
                // size above 2 asks for at least two letters, so an ellipsis behind a single
                // letter fails.
                return shown.endsWith(u'…') && shown.size() > 2 && surname.startsWith(shown.chopped(1));
            };
            QVERIFY2(cutFrom(shown[0], u"Wolkenstein-Oberhausenberg"_s), qPrintable(shown[0]));
            QVERIFY2(cutFrom(shown[1], longerName.mid(4)), qPrintable(shown[1]));
            QVERIFY2(cutFrom(shown[2], u"Papadopoulou-Hadjidakis"_s), qPrintable(shown[2]));
            // The separator between the two divers has to survive the shortening. Each half is
            // then checked against its own surname, so cutting the pair as one long text would
            // fail.
            const QStringList pair = shown[3].split(u" / "_s);
            QVERIFY2(pair.size() == 2 && cutFrom(pair[0], u"Wolkenstein"_s) && cutFrom(pair[1], u"Papadopoulou"_s),
                     qPrintable(shown[3]));
            QCOMPARE(shown[4], names[4]);
        }
        break;
    }
    case Sample::Synchro:
        QVERIFY(shows(u"Ada Fictus / Dora Placeholder"_s) && shows(u"Restarted -2 points"_s));
        // join() without an argument puts a comma between the parts, so E:,S: means two award
        // groups, execution first and synchronisation second.
        QCOMPARE(m_browser->evaluate(page, u"[...document.querySelectorAll('.group')].map(g => g.textContent).join()"_s)
                     .toString(),
                 u"E:,S:"_s);
        QCOMPARE(m_browser->evaluate(page, u"document.querySelectorAll('.award').length"_s).toInt(), 11);
        break;
    case Sample::RankPage2:
        QCOMPARE(m_browser->evaluate(page, u"document.querySelectorAll('.row').length"_s).toInt(), 4);
        QCOMPARE(m_browser->evaluate(page, u"document.querySelector('.range').textContent"_s).toString(), u"17–20 / 20"_s);
        QVERIFY(shows(u"Ranking"_s) && shows(u"Women 1m"_s));
        break;
    case Sample::StartList:
        // The record has 21 entries and a page holds 16.
        QCOMPARE(m_browser->evaluate(page, u"document.querySelectorAll('.row').length"_s).toInt(), 16);
        break;
    case Sample::Judges:
        QCOMPARE(m_browser->evaluate(page, u"document.querySelectorAll('.row').length"_s).toInt(), 11);
        QVERIFY(shows(u"Judging Panel"_s));
        break;
    case Sample::Leaders:
        QCOMPARE(m_browser->evaluate(page, u"document.querySelectorAll('.leader').length"_s).toInt(), 16);
        break;
    case Sample::ChineseDive:
    case Sample::ChineseRank:
        QVERIFY(shows(chineseName));
        break;
    case Sample::FarsiDive:
    case Sample::FarsiRank:
        // The direction is set on the root element, so the whole page is laid out from right to
        // left and the checks below look for the mirrored positions.
        QCOMPARE(m_browser->evaluate(page, u"document.documentElement.dir"_s).toString(), u"rtl"_s);
        QVERIFY(shows(sample == Sample::FarsiDive ? u"امتیاز:"_s : u"Diver 20"_s));
        // Mirrored: the card's name and the rank's place meet the right edge.
        QVERIFY(m_browser->evaluate(page, u"(() => { const r = document.querySelector('.name, .row .num').getBoundingClientRect(); return r.right > 1500; })()"_s)
                    .toBool());
        break;
    case Sample::History:
    case Sample::FarsiHistory: {
        // One row for each imported round. Six imports of the same diver have to build up a
        // history and not replace one another.
        QCOMPARE(m_browser->evaluate(page, Rows).toInt(), 6);
        QCOMPARE(m_browser->evaluate(page, u"document.querySelector('.history .name').textContent"_s).toString(),
                 u"M.-T. Wolkenstein-Oberhausenberg"_s);
        // The side panel at the end of the line: the right in English, the left in Farsi.
        const double left = m_browser->evaluate(page, u"document.querySelector('.history').getBoundingClientRect().left"_s)
                                .toDouble();
        QVERIFY2(sample == Sample::History ? left > 900 : left < 100, qPrintable(QString::number(left)));
        break;
    }
    }
}

void tst_E2eBroadcast::diveCardComesInOnADiveAndGoesOnAList()
{
    const QString page = open(u"/broadcast/dive"_s);
    // Waits for the first state from the server. Without it the next check could pass on a page
    // that has not been told anything yet.
    QVERIFY(m_browser->waitFor(page, u"document.documentElement.dataset.updates >= 1"_s));
    // No dive yet: nothing on air.
    QVERIFY(m_browser->evaluate(page, Gone).toBool());

    m_f->import(dive(u"Mira Castellane"_s, 0));
    QVERIFY(m_browser->waitFor(page, Settled));
    QCOMPARE(m_browser->evaluate(page, u"getComputedStyle(document.querySelector('.panel')).opacity"_s).toString(), u"1"_s);
    QVERIFY(m_browser->evaluate(page, u"document.querySelector('.panel').classList.contains('in')"_s).toBool());
    // No penalty: no banner.
    QVERIFY(m_browser->evaluate(page, u"document.querySelector('.banner').hidden"_s).toBool());

    // A list record of the same event is enough to take the card off in auto, because the newest
    // record is then no longer a dive.
    m_f->import(OverlayPagesFixture::listRecord(2, 20, 2, u"Sample Cup, Women 3m Springboard"_s));
    QVERIFY2(m_browser->waitFor(page, Gone), qPrintable(m_browser->evaluate(page, u"document.documentElement.dataset.shown"_s).toString()));
    QVERIFY(!m_browser->evaluate(page, u"document.querySelector('.panel').classList.contains('in')"_s).toBool());

    // The next dive brings it back with the new diver.
    m_f->import(dive(u"Nora Fauxley"_s, 0));
    // The card was off just before, so Settled cannot be left over from the first dive. It holds
    // only once the new card has come in.
    QVERIFY(m_browser->waitFor(page, Settled));
    QCOMPARE(m_browser->evaluate(page, u"document.querySelector('.name').textContent"_s).toString(), u"Nora Fauxley"_s);
}

// Checks that the hold starts with each new dive and not with each state that arrives. A change of
// colour sends the same dive again, and that must neither bring the card back nor start the time
// anew.
void tst_E2eBroadcast::holdTakesTheCardOffAfterEachDive()
{
    const QString page = open(u"/broadcast/dive?hold=1"_s);
    QVERIFY(m_browser->waitFor(page, u"document.documentElement.dataset.updates >= 1"_s));
    m_f->import(dive(u"Mira Castellane"_s, 0));
    // Only the flag is waited for. Settled would need a moment with the card in and nothing
    // moving, which a short hold may leave too brief to catch.
    QVERIFY(m_browser->waitFor(page, u"document.documentElement.dataset.shown === '1'"_s));
    QVERIFY(m_browser->waitFor(page, Gone, 5000));

    // The same record again (a colour change sends it) leaves it off.
    const int updates = m_browser->evaluate(page, u"Number(document.documentElement.dataset.updates)"_s).toInt();
    // The value holds blue, green and red from the high byte to the low one, so 0x0000FF is pure
    // red. The page has to turn it round and give #ff0000, which the check below reads back.
    m_f->dm().setColour(OverlayColour::Text, 0x0000FF);
    // Asks for a new state to be sent. The wait on the next line then proves that the page has
    // handled it before the card is checked to be still off.
    m_f->state().markChanged();
    QVERIFY(m_browser->waitFor(page, u"Number(document.documentElement.dataset.updates) > %1"_s.arg(updates)));
    QVERIFY(m_browser->evaluate(page, Gone).toBool());
    QCOMPARE(m_browser->evaluate(page, u"getComputedStyle(document.documentElement).getPropertyValue('--text').trim()"_s)
                 .toString(),
             u"#ff0000"_s);

    // A new dive shows it again, for the hold once more.
    m_f->import(dive(u"Nora Fauxley"_s, 0));
    QVERIFY(m_browser->waitFor(page, u"document.documentElement.dataset.shown === '1'"_s));
    QVERIFY(m_browser->waitFor(page, Gone, 5000));
}

// The same window page is opened twice, plain and scaled. The scaled one is 745 × 383 pixels
// because 298 × 2.5 is 745 and 153 × 2.5 is 382.5, rounded up.
void tst_E2eBroadcast::windowPagesScaleAsVectors()
{
    m_f->import(dive(u"Mira Castellane"_s, 0));
    const QString plain = open(u"/dive"_s, 298, 153);
    const QString scaled = open(u"/dive?scale=2.5"_s, 745, 383);
    // The selector names the window as well as the field, so the diver's name is read from the
    // window of the individual dive and from no other window on the page.
    const QString name = u"document.querySelector('[data-window=\"dive-individual\"] [data-name=\"DiverAName\"]')"_s;
    for (const QString &page : {plain, scaled})
        QVERIFY(m_browser->waitFor(page, name + u".textContent === 'Mira Castellane' && document.fonts.status === 'loaded'"_s));
    const auto rect = [&](const QString &page) {
        return m_browser->evaluate(page, u"(() => { const r = %1.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()"_s.arg(name))
            .toArray();
    };
    const QJsonArray small = rect(plain);
    const QJsonArray large = rect(scaled);
    // Left, top, width and height all have to grow by 2.5. Checking the position too catches a
    // page that enlarges its texts but leaves them where they were.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(large[i].toDouble(), small[i].toDouble() * 2.5);
    // Laid out at that size, not a picture stretched: the text is drawn
    // from a face 2.5 times larger, so its ink is as sharp as at 1.
    QCOMPARE(m_browser->evaluate(scaled, u"document.documentElement.style.zoom"_s).toString(), u"2.5"_s);
    QCOMPARE(m_browser->evaluate(scaled, u"document.querySelector('.window').getBoundingClientRect().width"_s).toDouble(),
             298 * 2.5);
    const QImage picture = QImage::fromData(m_browser->screenshot(scaled), "PNG");
    QCOMPARE(picture.size(), QSize(745, 383));
    // A stretched 1× picture would have no edge sharper than 2.5 px; count
    // the rows of the name where the ink turns from clear to opaque in one pixel.
    int sharpEdges = 0;
    // Only the box of the name is searched, so edges elsewhere in the window cannot help the
    // count. The inner loop starts one pixel in, since each pixel is compared with the one to its
    // left.
    const int y0 = int(large[1].toDouble()), y1 = int(large[1].toDouble() + large[3].toDouble());
    for (int y = y0; y < y1; ++y)
        for (int x = int(large[0].toDouble()) + 1; x < int(large[0].toDouble() + large[2].toDouble()); ++x)
            if (qAbs(qAlpha(picture.pixel(x, y)) - qAlpha(picture.pixel(x - 1, y))) > 200)
                ++sharpEdges;
    // Each jump of more than 200 out of 255 in alpha counts, so one line of pixels can add
    // several. The upright strokes of the letters give such jumps over many lines.
    QVERIFY2(sharpEdges > 20, qPrintable(QString::number(sharpEdges)));
    // Without ?scale the page is as it was.
    QCOMPARE(m_browser->evaluate(plain, u"document.documentElement.style.zoom"_s).toString(), QString());
}

// The operator's templates are the folders under Pages. The two made here are empty, so a folder
// alone is enough to be listed.
void tst_E2eBroadcast::indexListsBroadcastPagesAndTemplates()
{
    const QDir data(m_f->dm().DataDir());
    QVERIFY(data.mkpath(u"Pages/Club Style"_s) && data.mkpath(u"Pages/minimal"_s));
    const QString page = open(u"/"_s, 1000, 800);
    QVERIFY(m_browser->waitFor(page, u"document.querySelectorAll('#templates li a').length === 2"_s));
    // The space in Club Style has to arrive as %20 in the link, or the address would be broken.
    // The expected text also fixes the order of the two.
    QCOMPARE(m_browser->evaluate(page, u"[...document.querySelectorAll('#templates a')].map(a => a.getAttribute('href')).join(' ')"_s)
                 .toString(),
             u"/pages/Club%20Style/ /pages/minimal/"_s);
    // Reads the table row by row: the second cell is the address, from which the server's origin
    // is removed because the port differs on each run, and the third is the size. A new broadcast
    // page has to be added here in its place.
    QCOMPARE(m_browser->evaluate(page, u"[...document.querySelectorAll('#broadcast tr')].map(r => r.cells[1].textContent.replace(location.origin, '') + ' ' + r.cells[2].textContent).join('; ')"_s)
                 .toString(),
             u"/broadcast/dive 1920 × 1080; /broadcast/rank 1920 × 1080; /broadcast/start 1920 × 1080; "
             "/broadcast/judges 1920 × 1080; /broadcast/leaderboard 1920 × 1080; /broadcast/history 1920 × 1080"_s);
    // The window pages' table is as it was.
    QCOMPARE(m_browser->evaluate(page, u"document.querySelectorAll('#pages tr').length"_s).toInt(), 4);
}

void tst_E2eBroadcast::aTemplateCopiedFromABroadcastPage()
{
    // As the README tells: copy the three files, point the page at its own
    // copies and name the layout.
    const QDir data(m_f->dm().DataDir());
    QVERIFY(data.mkpath(u"Pages/mine"_s));
    for (const QString &file : {u"broadcast.html"_s, u"broadcast.css"_s, u"broadcast.js"_s}) {
        QFile built(OverlayLayout::ResourceFolder + file);
        QVERIFY(built.open(QIODevice::ReadOnly));
        QByteArray content = built.readAll();
        // The addresses in the page are absolute and would load the built-in style and script;
        // made relative, they find the copies in the template's own folder. The address of a
        // template does not say which graphic it is, so data-layout names it. If the built-in page
        // no longer contains these exact texts, replace() changes nothing and the checks below
        // fail.
        if (file.endsWith(u".html"_s)) {
            content.replace("href=\"/broadcast.css\"", "href=\"broadcast.css\"").replace("src=\"/broadcast.js\"", "src=\"broadcast.js\"")
                .replace("<html lang=\"en\">", "<html lang=\"en\" data-layout=\"rank\">");
        }
        // The added rule sets something the test can measure: a letter spacing of 4px on the title
        // proves that the copied style sheet is the one in use.
        if (file.endsWith(u".css"_s))
            content += "\n.list .title { letter-spacing: 4px; }\n";
        // The page is saved as index.html so that the address of the folder opens it. The other
        // two keep the names that the page refers to.
        QFile copy(data.filePath(u"Pages/mine/"_s + (file.endsWith(u".html"_s) ? u"index.html"_s : file)));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        // The file is written out when `copy` goes out of scope at the end of each pass, so all
        // three are complete before the browser asks for them.
        copy.write(content);
    }
    m_f->import(OverlayPagesFixture::listRecord(2, 20, 1));
    const QString page = open(u"/pages/mine/?token=abc"_s);
    QVERIFY2(m_browser->waitFor(page, Settled, 15000),
             qPrintable(m_browser->evaluate(page, u"document.body.innerHTML"_s).toString()));
    QCOMPARE(m_browser->evaluate(page, u"document.querySelectorAll('.row').length"_s).toInt(), 16);
    QCOMPARE(m_browser->evaluate(page, u"getComputedStyle(document.querySelector('.title')).letterSpacing"_s).toString(),
             u"4px"_s);
    QVERIFY(m_browser->evaluate(page, Violations).toArray().isEmpty());
}

void tst_E2eBroadcast::templateWaitsForPlayAndFollowsPlayAndStop()
{
    offerTaken(Graphic::Rank, listContent(20, 1));
    const QString page = open(u"/broadcast/rank?template=1"_s);
    QVERIFY(m_browser->waitFor(page, u"document.documentElement.dataset.updates >= 1 && document.fonts.status === 'loaded'"_s));
    // A playout server calls these four as global functions, so they have to exist on window as
    // soon as the page is loaded, before play().
    QVERIFY(m_browser->evaluate(page, u"['play', 'stop', 'next', 'update'].every(f => typeof window[f] === 'function')"_s)
                .toBool());
    // On air in the model, yet the template waits for play(): nothing drawn.
    QVERIFY(m_browser->evaluate(page, Gone).toBool());
    // The panel is not merely transparent: before play() it has no rows at all, although the model
    // already has twenty to show.
    QCOMPARE(m_browser->evaluate(page, Rows).toInt(), 0);
    QVERIFY(blank(QImage::fromData(m_browser->screenshot(page), "PNG")));

    // The comma makes the expression end in true whatever play() returns, so a false result here
    // means that the script itself failed.
    QVERIFY(m_browser->evaluate(page, u"play(), true"_s).toBool());
    QVERIFY(m_browser->waitFor(page, Settled));
    QCOMPARE(m_browser->evaluate(page, Rows).toInt(), 16);
    QCOMPARE(m_browser->evaluate(page, Range).toString(), u"1–16 / 20"_s);
    QVERIFY(m_browser->evaluate(page, u"stop(), true"_s).toBool());
    QVERIFY(m_browser->waitFor(page, Gone));

    // The server's layer is the take for its output: play() draws the
    // graphic the operator cleared elsewhere, with the model's newest content.
    QVERIFY(drawnAfter(page, [this] { onAir().apply(Graphic::Rank, OnAirModel::Action::Clear, u"test"_s); }));
    // Clear and the new content are sent while the template is off, and drawnAfter() makes sure
    // that both have arrived. The range 1–16 / 21 after play() then shows that the page kept
    // following the content without drawing it.
    QVERIFY(drawnAfter(page, [this] { onAir().offer(Graphic::Rank, listContent(21, 1)); }));
    QVERIFY(m_browser->evaluate(page, Gone).toBool());
    QVERIFY(m_browser->evaluate(page, u"play(), true"_s).toBool());
    QVERIFY(m_browser->waitFor(page, Settled));
    QCOMPARE(m_browser->evaluate(page, Range).toString(), u"1–16 / 21"_s);
    // And it stays until stop(), whatever the model does.
    QVERIFY(drawnAfter(page, [this] { onAir().apply(Graphic::Rank, OnAirModel::Action::Auto, u"test"_s); }));
    QVERIFY(drawnAfter(page, [this] { onAir().apply(Graphic::Rank, OnAirModel::Action::Clear, u"test"_s); }));
    // Checked without waiting, since both states have already been handled. The panel has to be
    // still on at this point, not on again after a short absence.
    QVERIFY(m_browser->evaluate(page, Settled).toBool());
    QVERIFY(m_browser->evaluate(page, u"stop(), true"_s).toBool());
    QVERIFY(m_browser->waitFor(page, Gone));
}

void tst_E2eBroadcast::updatesAndPagingChangeTextsInPlace()
{
    offerTaken(Graphic::Rank, listContent(20, 1));
    const QString page = open(u"/broadcast/rank"_s);
    QVERIFY(m_browser->waitFor(page, Settled));
    // The watcher starts only after the panel has settled, so the motion of its coming in is not
    // counted.
    QVERIFY(m_browser->evaluate(page, WatchMotion).toBool());

    // New content of the same list, then the operator's page: the rows change, the panel stays still.
    onAir().offer(Graphic::Rank, listContent(22, 1));
    // The same key with two rows more: only the total changes, from 20 to 22, and the page stays
    // at the first row.
    QVERIFY(m_browser->waitFor(page, Range + u" === '1–16 / 22'"_s));
    onAir().apply(Graphic::Rank, OnAirModel::Action::Next, u"test"_s);
    QVERIFY(m_browser->waitFor(page, Range + u" === '17–22 / 22'"_s));
    // Places 17 to 22 are six rows, so ten of the sixteen have to disappear without the panel
    // moving.
    QCOMPARE(m_browser->evaluate(page, Rows).toInt(), 6);
    QCOMPARE(m_browser->evaluate(page, u"document.querySelector('.row .wide').textContent"_s).toString(), u"Diver 17"_s);
    onAir().offer(Graphic::Rank, listContent(22, 1, u"Women 3m"_s));
    QVERIFY(m_browser->waitFor(page, u"document.querySelector('.event').textContent === 'Women 3m'"_s));
    // A new event: the model's first page.
    QCOMPARE(m_browser->evaluate(page, Range).toString(), u"1–16 / 22"_s);
    // The default of -1 matters: if the watcher were missing, the value would read as -1 and fail,
    // where a plain toInt() would give 0 and pass.
    QCOMPARE(m_browser->evaluate(page, u"window.motion"_s).toInt(-1), 0);
    QVERIFY(m_browser->evaluate(page, Settled).toBool());

    // Only going off and on air moves it.
    onAir().apply(Graphic::Rank, OnAirModel::Action::Clear, u"test"_s);
    // Catches the motion while it runs, before waiting for its end. Gone alone would also hold
    // after a jump without any motion.
    QVERIFY(m_browser->waitFor(page, u"document.getAnimations().length > 0"_s, 2000));
    QVERIFY(m_browser->waitFor(page, Gone));
    onAir().apply(Graphic::Rank, OnAirModel::Action::Take, u"test"_s);
    QVERIFY(m_browser->waitFor(page, u"document.getAnimations().length > 0"_s, 2000));
    QVERIFY(m_browser->waitFor(page, Settled));
}

void tst_E2eBroadcast::updateSetsTheOptions_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("expected");
    // The %1 is filled in by each row, so `expected` is a finished script condition that the test
    // only has to wait for.
    const QString leaders = u"document.querySelectorAll('.leader').length === %1"_s;
    const auto xml = [](const QString &components) { return u"<templateData>"_s + components + u"</templateData>"_s; };
    const auto component = [](const QString &id, const QString &value) {
        // The form in which a playout server sends a template's fields: the id of componentData is
        // the name of the option, and its value stands in the inner data element.
        return u"<componentData id=\"%1\"><data id=\"text\" value=\"%2\"/></componentData>"_s.arg(id, value);
    };
    QTest::newRow("templateData XML: n") << u"/broadcast/leaderboard"_s << xml(component(u"n"_s, u"3"_s)) << leaders.arg(3);
    QTest::newRow("JSON: n") << u"/broadcast/leaderboard"_s << u"{\"n\": 8}"_s << leaders.arg(8);
    // The address asks for 4 and the data sends an empty n, so the result is the default of 5 and
    // not the address's 4. The field f0 is no option and must not get in the way of n.
    QTest::newRow("XML: an empty value is the default, other fields are not options")
        << u"/broadcast/leaderboard?n=4"_s << xml(component(u"f0"_s, u"x"_s) + component(u"n"_s, QString())) << leaders.arg(5);
    // The data n=8 cannot be read as either format. The 4 from the address has to stay, so the
    // leaderboard shows neither 8 nor the default of 5.
    QTest::newRow("neither XML nor JSON changes nothing") << u"/broadcast/leaderboard?n=4"_s << u"n=8"_s << leaders.arg(4);
    QTest::newRow("JSON: colours")
        << u"/broadcast/rank"_s << u"{\"back\": \"112233\", \"text\": \"FFEEDD\"}"_s
        << u"getComputedStyle(document.documentElement).getPropertyValue('--back').trim() === '#112233' && "
           "getComputedStyle(document.querySelector('.panel')).color === 'rgb(255, 238, 221)'"_s;
    // Forty entries give the pages 1–16, 17–32 and 33–40. The second can only appear when the page
    // turns by itself, because nothing in the test calls next().
    QTest::newRow("XML: cycle") << u"/broadcast/rank"_s << xml(component(u"cycle"_s, u"1"_s))
                                << Range + u" === '17–32 / 40'"_s;
    QTest::newRow("JSON: cycle off again") << u"/broadcast/rank?cycle=1"_s << u"{\"cycle\": \"\"}"_s
                                           << Range + u" === '1–16 / 40'"_s;
}

void tst_E2eBroadcast::updateSetsTheOptions()
{
    QFETCH(QString, path);
    QFETCH(QString, data);
    QFETCH(QString, expected);
    // Both graphics are offered so that one body serves the rows of either page. No take is
    // needed, since the page is opened as a template and play() puts it on.
    onAir().offer(Graphic::Rank, listContent(40, 1));
    onAir().offer(Graphic::Leaderboard, listContent(16, 1));
    // Some paths already carry an option, so the template switch is joined with & there and with ?
    // otherwise.
    const QString page = open(path + (path.contains(u'?') ? u"&"_s : u"?"_s) + u"template=1"_s);
    QVERIFY(m_browser->waitFor(page, u"document.documentElement.dataset.updates >= 1"_s));
    // As a playout server adds a template: the data, then play().
    QVERIFY(m_browser->evaluate(page, u"update(%1), play(), true"_s.arg(literal(data))).toBool());
    QVERIFY(m_browser->waitFor(page, Settled));
    QVERIFY2(m_browser->waitFor(page, expected, 4000),
             qPrintable(m_browser->evaluate(page, u"document.querySelector('.panel').outerHTML.slice(0, 300)"_s).toString()));
    // Asked again later (a playout server's UPDATE), the option keeps.
    QVERIFY(m_browser->evaluate(page, u"update(%1), true"_s.arg(literal(data))).toBool());
    // With cycle on, three pages of a second each bring 17–32 round again about every three
    // seconds, which is inside the four allowed here.
    QVERIFY(m_browser->waitFor(page, expected, 4000));
}

// Each row gives the address's colours, the added style sheet and what has to come out, which
// fixes the order of precedence: a style sheet wins over the address, and the address over the
// operator's colours.
void tst_E2eBroadcast::customStyleSheetOverridesWithoutImportant_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("css");
    QTest::addColumn<QString>("textColour");
    QTest::addColumn<QRgb>("boxColour");
    // The leaderboard's columns, of its five entries.
    QTest::addColumn<int>("columns");
    // The panel's opacity is set to 100 % together with the colours, so the pixel read from the
    // picture is the plain box colour.
    const QString blue = u":root { --back: #0000ff; --text: #f0e000; --panel-opacity: 100%; }"_s;
    QTest::newRow("the operator's colours") << QString() << QString() << u"rgb(0, 0, 0)"_s << qRgb(0xc0, 0xdc, 0xc0) << 5;
    QTest::newRow("the address's colours") << u"?back=204060&text=00ff00"_s << QString() << u"rgb(0, 255, 0)"_s
                                           << qRgb(0x20, 0x40, 0x60) << 5;
    QTest::newRow("a custom style sheet on :root") << QString() << blue << u"rgb(240, 224, 0)"_s << qRgb(0, 0, 0xff) << 5;
    QTest::newRow("a custom style sheet over the address's colours")
        << u"?back=204060&text=00ff00"_s << blue << u"rgb(240, 224, 0)"_s << qRgb(0, 0, 0xff) << 5;
    QTest::newRow("a rule of the lowest specificity") << QString()
                                                      << u"html { --back: #0000ff; --text: #f0e000; --panel-opacity: 100%; }"_s
                                                      << u"rgb(240, 224, 0)"_s << qRgb(0, 0, 0xff) << 5;
    QTest::newRow("a part restyled by its class")
        << QString() << u".box { background: #0000ff; } .name { color: #f0e000; }"_s << u"rgb(240, 224, 0)"_s
        << qRgb(0, 0, 0xff) << 5;
    QTest::newRow("the colours and the leaderboard's columns")
        << QString() << blue + u" .leaders { --columns: 3; }"_s << u"rgb(240, 224, 0)"_s << qRgb(0, 0, 0xff) << 3;
}

// As a browser source adds its custom CSS, or a template its own sheet:
// after the page's, without !important.
void tst_E2eBroadcast::customStyleSheetOverridesWithoutImportant()
{
    QFETCH(QString, query);
    QFETCH(QString, css);
    QFETCH(QString, textColour);
    QFETCH(QRgb, boxColour);
    QFETCH(int, columns);
    // The sheet goes to the end of the head, after the page's own, so it wins wherever the
    // specificity is equal. An empty sheet is not added and counts as done, which leaves those
    // rows with the page's own look.
    const auto addSheet = [&](const QString &page) {
        return css.isEmpty()
               || m_browser->evaluate(page, u"(() => { const sheet = document.createElement('style');"
                                            " sheet.textContent = %1; document.head.appendChild(sheet); return true; })()"_s
                                                .arg(literal(css)))
                      .toBool();
    };
    // The leaderboard is checked first for its columns alone, then a dive record brings up the
    // card, on which the colours are checked.
    m_f->import(OverlayPagesFixture::listRecord(2, 20, 1));
    const QString leaders = open(u"/broadcast/leaderboard"_s + query);
    QVERIFY(m_browser->waitFor(leaders, Settled, 15000));
    QVERIFY(addSheet(leaders));
    QCOMPARE(m_browser->evaluate(leaders, u"getComputedStyle(document.querySelector('.leaders')).gridTemplateColumns"
                                          ".split(' ').length"_s)
                 .toInt(),
             columns);

    m_f->import(dive(u"Gina Notareal"_s, 0));
    const QString page = open(u"/broadcast/dive"_s + query);
    QVERIFY(m_browser->waitFor(page, Settled, 15000));
    QVERIFY(addSheet(page));
    QCOMPARE(m_browser->evaluate(page, u"getComputedStyle(document.querySelector('.card .name')).color"_s).toString(),
             textColour);
    // On the picture: the card's box, inside its padding, beside no text.
    const QJsonArray at = m_browser->evaluate(page, u"(() => { const r = document.querySelector('.card .body')"
                                                    ".getBoundingClientRect(); return [r.left + 16, r.top + 3]; })()"_s)
                              .toArray();
    const QImage picture = QImage::fromData(m_browser->screenshot(page), "PNG");
    QVERIFY(!picture.isNull());
    // The point lies 16 px in and 3 px down from the corner of the card's body, in its padding, so
    // no letter can be under it.
    const QRgb drawn = picture.pixel(at.at(0).toInt(), at.at(1).toInt());
    // Compares one colour channel and allows a difference of 6 for rounding in the drawing. Alpha
    // is not compared.
    const auto near = [](int a, int b) { return std::abs(a - b) <= 6; };
    QVERIFY2(near(qRed(drawn), qRed(boxColour)) && near(qGreen(drawn), qGreen(boxColour))
                 && near(qBlue(drawn), qBlue(boxColour)),
             qPrintable(u"drawn #%1, wanted #%2"_s.arg(drawn, 8, 16, QChar(u'0')).arg(boxColour, 8, 16, QChar(u'0'))));
}

void tst_E2eBroadcast::nextPagesTheListAndWraps()
{
    // Offered but not taken: the template draws on play() whatever the model's own mode is.
    onAir().offer(Graphic::Rank, listContent(20, 1));
    const QString page = open(u"/broadcast/rank?template=1"_s);
    QVERIFY(m_browser->waitFor(page, u"document.documentElement.dataset.updates >= 1"_s));
    QVERIFY(m_browser->evaluate(page, u"play(), true"_s).toBool());
    QVERIFY(m_browser->waitFor(page, Settled));
    QVERIFY(m_browser->evaluate(page, WatchMotion).toBool());
    // Twenty entries make two pages, so the second next() wraps to the first. The third leaves the
    // page on 17–20, and only from there can the new round below show that it goes back to the
    // start.
    for (const QString &range : {u"17–20 / 20"_s, u"1–16 / 20"_s, u"17–20 / 20"_s}) {
        QVERIFY(m_browser->evaluate(page, u"next(), true"_s).toBool());
        // Read at once, without waiting: next() changes the texts within the call itself.
        QCOMPARE(m_browser->evaluate(page, Range).toString(), range);
    }
    QCOMPARE(m_browser->evaluate(page, Rows).toInt(), 4);
    // The page's own paging leaves the model's alone.
    QCOMPARE(onAir().shown(Graphic::Rank).pageFirst, 1);
    // A list of the next round starts at its first page.
    onAir().offer(Graphic::Rank, listContent(20, 2));
    QVERIFY(m_browser->waitFor(page, Range + u" === '1–16 / 20'"_s));
    QCOMPARE(m_browser->evaluate(page, u"window.motion"_s).toInt(-1), 0);

    // Not a list: next() is there and does nothing.
    offerTaken(Graphic::Leaderboard, listContent(16, 1));
    const QString leaders = open(u"/broadcast/leaderboard"_s);
    QVERIFY(m_browser->waitFor(leaders, Settled));
    QVERIFY(m_browser->evaluate(leaders, u"next(), document.querySelectorAll('.leader').length === 5"_s).toBool());
}

// A cycling page turns by a clock of its own. The test follows it through a full turn, then checks
// that neither the operator's paging nor a new list upsets it, and that no turn moves the panel.
void tst_E2eBroadcast::cycleStartsAgainOnANewList()
{
    offerTaken(Graphic::Rank, listContent(40, 1));
    const QString page = open(u"/broadcast/rank?cycle=1"_s);
    QVERIFY(m_browser->waitFor(page, Settled));
    QVERIFY(m_browser->evaluate(page, WatchMotion).toBool());
    // Forty entries give three pages, and the list shows the wrap from 33–40 back to 1–16. It ends
    // on 17–32, so the next page the cycle reaches by itself is 33–40.
    for (const QString &range : {u"17–32 / 40"_s, u"33–40 / 40"_s, u"1–16 / 40"_s, u"17–32 / 40"_s})
        QVERIFY2(m_browser->waitFor(page, Range + u" === '%1'"_s.arg(range), 3000), qPrintable(range));
    // The model's page does not steer a page that cycles.
    onAir().apply(Graphic::Rank, OnAirModel::Action::Next, u"test"_s);
    QVERIFY(m_browser->waitFor(page, Range + u" === '33–40 / 40'"_s, 3000));
    // A new round: its first page at once, for a whole second.
    onAir().offer(Graphic::Rank, listContent(40, 2));
    // The limit of 900 ms is shorter than one page's second, so the first page has to come from
    // the new list and not from the next turn of the cycle.
    QVERIFY(m_browser->waitFor(page, Range + u" === '1–16 / 40'"_s, 900));
    QVERIFY(m_browser->waitFor(page, Range + u" === '17–32 / 40'"_s, 3000));
    QCOMPARE(m_browser->evaluate(page, u"window.motion"_s).toInt(-1), 0);
}

// The page shows while the source is visible, or active, or both. Each step checks through raise()
// whether the event set something moving, and then which state the panel ends in.
void tst_E2eBroadcast::browserSourceShowsWhileVisibleOrActive()
{
    offerTaken(Graphic::Rank, listContent(20, 1));
    const QString page = open(u"/broadcast/rank"_s, 1920, 1080, ObsStandIn);
    QVERIFY(m_browser->waitFor(page, Settled));

    // Said to be shown for the first time (it may have loaded out of sight): it comes in anew.
    QVERIFY(m_browser->evaluate(page, raise(u"obsSourceVisibleChanged"_s, u"visible"_s, true)).toInt() > 0);
    QVERIFY(m_browser->waitFor(page, Settled));
    QVERIFY(m_browser->evaluate(page, raise(u"obsSourceVisibleChanged"_s, u"visible"_s, false)).toInt() > 0);
    QVERIFY(m_browser->waitFor(page, Gone));
    // On the program alone, not in the preview.
    QVERIFY(m_browser->evaluate(page, raise(u"obsSourceActiveChanged"_s, u"active"_s, true)).toInt() > 0);
    QVERIFY(m_browser->waitFor(page, Settled));
    // The source is already active, so becoming visible as well must start no motion. In the same
    // way, losing one of the two on the next line changes nothing while the other still holds.
    QVERIFY(m_browser->evaluate(page, raise(u"obsSourceVisibleChanged"_s, u"visible"_s, true)).toInt() == 0);
    QVERIFY(m_browser->evaluate(page, raise(u"obsSourceActiveChanged"_s, u"active"_s, false)).toInt() == 0);
    QVERIFY(m_browser->evaluate(page, Settled).toBool());
    QVERIFY(m_browser->evaluate(page, raise(u"obsSourceVisibleChanged"_s, u"visible"_s, false)).toInt() > 0);
    QVERIFY(m_browser->waitFor(page, Gone));

    // Shown, it draws what the model has on air, no more.
    QVERIFY(m_browser->evaluate(page, raise(u"obsSourceVisibleChanged"_s, u"visible"_s, true)).toInt() > 0);
    QVERIFY(m_browser->waitFor(page, Settled));
    onAir().apply(Graphic::Rank, OnAirModel::Action::Clear, u"test"_s);
    QVERIFY(m_browser->waitFor(page, Gone));
    onAir().apply(Graphic::Rank, OnAirModel::Action::Take, u"test"_s);
    QVERIFY(m_browser->waitFor(page, Settled));

    // Out of a browser source, the same events mean nothing.
    const QString plain = open(u"/broadcast/rank"_s);
    QVERIFY(m_browser->waitFor(plain, Settled));
    // An update is sent first and drawn, which shows that this page is connected. The 0 after it
    // then means that the event was ignored, not that the page was dead.
    QVERIFY(drawnAfter(plain, [this] { onAir().offer(Graphic::Rank, listContent(21, 1)); }));
    QCOMPARE(m_browser->evaluate(plain, raise(u"obsSourceVisibleChanged"_s, u"visible"_s, false)).toInt(-1), 0);
    QVERIFY(m_browser->evaluate(plain, Settled).toBool());
}

void tst_E2eBroadcast::theOperatorsModeOutlastsTheRecords()
{
    using Action = OnAirModel::Action;
    const auto act = [this](Graphic graphic, Action action) { onAir().apply(graphic, action, u"test"_s); };
    const QString name = u"document.querySelector('.name').textContent"_s;
    // Joins the cells of the first row into one text, so a change in any of them is noticed when
    // the held row is compared later.
    const QString firstRow = u"[...document.querySelector('.row').children].map(c => c.textContent).join('|')"_s;

    // Cleared: a dive record draws nothing; auto again shows the newest dive.
    const QString divePage = open(u"/broadcast/dive"_s);
    m_f->import(dive(u"Mira Castellane"_s, 0));
    QVERIFY(m_browser->waitFor(divePage, Settled));
    act(Graphic::Dive, Action::Clear);
    QVERIFY(m_browser->waitFor(divePage, Gone));
    // Nothing visible may change here, so the test waits for the update counter. Checking Gone at
    // once would pass even if the record had not reached the page yet.
    QVERIFY(drawnAfter(divePage, [&] { m_f->import(dive(u"Nora Fauxley"_s, 0)); }));
    QVERIFY(m_browser->evaluate(divePage, Gone).toBool());
    QVERIFY(blank(QImage::fromData(m_browser->screenshot(divePage), "PNG")));
    act(Graphic::Dive, Action::Auto);
    QVERIFY(m_browser->waitFor(divePage, Settled));
    QCOMPARE(m_browser->evaluate(divePage, name).toString(), u"Nora Fauxley"_s);

    // Taken: the rank list stays through dive records and the judging
    // panel's; in auto a dive that carries no standings takes it off.
    RecordBuilder bare;
    // Built from an empty record and not from dive(), whose list record brings standings along.
    // Without standings, the rank list has nothing to show in auto and goes off.
    bare.set(u"SBMode"_s, u"1"_s).set(u"DiverA"_s, u"Ada Fictus"_s).set(u"EventTitle"_s, u"Women 1m"_s);
    const RecordBuilder panel = OverlayPagesFixture::listRecord(7, 11, 1);
    const QString rankPage = open(u"/broadcast/rank"_s);
    m_f->import(OverlayPagesFixture::listRecord(2, 20, 1));
    QVERIFY(m_browser->waitFor(rankPage, Settled));
    m_f->import(bare);
    QVERIFY(m_browser->waitFor(rankPage, Gone));
    m_f->import(OverlayPagesFixture::listRecord(2, 20, 1));
    QVERIFY(m_browser->waitFor(rankPage, Settled));
    act(Graphic::Rank, Action::Take);
    QVERIFY(m_browser->evaluate(rankPage, WatchMotion).toBool());
    // In auto such records could take the list off. Since it was taken by the operator, each has
    // to leave it on with its 16 rows, and the motion counted over all three has to be 0.
    for (const RecordBuilder &record : {dive(u"Gina Notareal"_s, 0), panel, dive(u"Ada Fictus"_s, 0)}) {
        QVERIFY(drawnAfter(rankPage, [&] { m_f->import(record); }));
        QVERIFY(m_browser->evaluate(rankPage, Settled).toBool());
        QCOMPARE(m_browser->evaluate(rankPage, Rows).toInt(), 16);
    }
    QCOMPARE(m_browser->evaluate(rankPage, u"window.motion"_s).toInt(-1), 0);

    // Held: what it shows stays, whatever comes, until it is let go.
    const QString held = m_browser->evaluate(rankPage, firstRow).toString();
    const QString heldEvent = m_browser->evaluate(rankPage, u"document.querySelector('.event').textContent"_s).toString();
    act(Graphic::Rank, Action::Hold);
    QVERIFY(drawnAfter(rankPage, [&] {
        // The record differs in everything the held page shows: another event, another round and
        // 12 entries for 20. Any part that still followed the records would be noticed.
        m_f->import(OverlayPagesFixture::listRecord(2, 12, 3, u"Men 10m Platform"_s));
    }));
    QVERIFY(m_browser->evaluate(rankPage, Settled).toBool());
    QCOMPARE(m_browser->evaluate(rankPage, firstRow).toString(), held);
    QCOMPARE(m_browser->evaluate(rankPage, u"document.querySelector('.event').textContent"_s).toString(), heldEvent);
    QCOMPARE(m_browser->evaluate(rankPage, Rows).toInt(), 16);
    // Taking the graphic again ends the hold, and what appears is the newest content, the 12 rows
    // that arrived while it was held.
    act(Graphic::Rank, Action::Take);
    QVERIFY(m_browser->waitFor(rankPage, u"document.querySelector('.event').textContent === 'Men 10m Platform'"_s));
    QCOMPARE(m_browser->evaluate(rankPage, Rows).toInt(), 12);
    QVERIFY(m_browser->evaluate(rankPage, firstRow).toString() != held);
}

void tst_E2eBroadcast::thePanelStaysStillThroughThirtyUpdates_data()
{
    QTest::addColumn<Graphic>("graphic");
    QTest::addColumn<QString>("path");
    QTest::newRow("dive card") << Graphic::Dive << u"/broadcast/dive"_s;
    QTest::newRow("rank list") << Graphic::Rank << u"/broadcast/rank"_s;
    QTest::newRow("start list") << Graphic::Start << u"/broadcast/start"_s;
    QTest::newRow("judging panel") << Graphic::Judges << u"/broadcast/judges"_s;
    QTest::newRow("leaderboard") << Graphic::Leaderboard << u"/broadcast/leaderboard"_s;
}

// Samples the panel at every frame through thirty changes of content and asks that its opacity and
// its box never change, then samples it going off and on, where both have to.
void tst_E2eBroadcast::thePanelStaysStillThroughThirtyUpdates()
{
    QFETCH(Graphic, graphic);
    QFETCH(QString, path);
    // Each update changes what the panel shows, never how much of it there is.
    const auto update = [&](int i) {
        // Each branch keeps the amount of content the same. The dive's number is padded to two
        // digits. The leaderboard raises all scores by one. The judging panel changes only the
        // event title. The lists grow from 16 to 46 entries, but the first page keeps its 16 rows
        // and only the total after the slash changes.
        if (graphic == Graphic::Dive)
            m_f->import(dive(u"Diver Number %1"_s.arg(i, 2, 10, QChar(u'0')), 0).set(u"Points"_s, u"%1.50"_s.arg(40 + i)));
        else if (graphic == Graphic::Leaderboard)
            onAir().offer(graphic, listContent(16, 1, u"Women 1m"_s, 300 + i));
        else if (graphic == Graphic::Judges)
            onAir().offer(graphic, listContent(11, 1, u"Women 1m, session %1"_s.arg(i)));
        else
            onAir().offer(graphic, listContent(16 + i, 1));
    };
    update(0);
    onAir().apply(graphic, OnAirModel::Action::Take, u"test"_s);
    const QString page = open(path);
    QVERIFY(m_browser->waitFor(page, Settled));
    // Kept for comparison after the updates: without a changed text, a panel that stood still
    // would prove nothing.
    const QString drawn = m_browser->evaluate(page, u"document.querySelector('.panel').innerText"_s).toString();

    QVERIFY(m_browser->evaluate(page, StartSampling).toBool());
    for (int i = 1; i <= 30; ++i) {
        // Each update has to arrive and then get two frames before the next is sent, so no state
        // is overtaken and the sampler sees each one.
        QVERIFY(drawnAfter(page, [&] { update(i); }));
        QVERIFY(m_browser->evaluate(page, TwoFrames).toBool());
    }
    const QJsonObject still = m_browser->evaluate(page, Sampled).toObject();
    qInfo().noquote() << "on air, 30 updates:" << QJsonDocument(still).toJson(QJsonDocument::Compact);
    QVERIFY(m_browser->evaluate(page, u"document.querySelector('.panel').innerText"_s).toString() != drawn);
    QVERIFY2(still[u"frames"_s].toInt() >= 60, qPrintable(QString::number(still[u"frames"_s].toInt())));
    // The lowest opacity over all the frames, so a single frame with the panel faded fails the
    // test. The two checks below do the same for a moved box and for an empty panel.
    QCOMPARE(still[u"minOpacity"_s].toDouble(), 1.0);
    QCOMPARE(still[u"boxes"_s].toInt(), 1);
    QCOMPARE(still[u"undrawn"_s].toInt(), 0);

    // Going off and on air moves it, through frames in between.
    for (const auto &[action, done] : {std::pair{OnAirModel::Action::Clear, Gone}, {OnAirModel::Action::Take, Settled}}) {
        // The sampling starts before the action, so the first frames of the motion are included.
        QVERIFY(m_browser->evaluate(page, StartSampling).toBool());
        onAir().apply(graphic, action, u"test"_s);
        QVERIFY(m_browser->waitFor(page, done));
        const QJsonObject moved = m_browser->evaluate(page, Sampled).toObject();
        qInfo().noquote() << (action == OnAirModel::Action::Clear ? "clear:" : "take:")
                          << QJsonDocument(moved).toJson(QJsonDocument::Compact);
        // At least three frames of partial opacity and three different boxes: the panel both fades
        // and moves, and a sudden switch would give neither.
        QVERIFY2(moved[u"between"_s].toInt() >= 3 && moved[u"boxes"_s].toInt() >= 3,
                 QJsonDocument(moved).toJson().constData());
    }
}

void tst_E2eBroadcast::cancelledAwardsMarked_data()
{
    QTest::addColumn<bool>("pair");
    // J1 to J11, an empty one not sent.
    QTest::addColumn<QStringList>("awards");
    QTest::addColumn<QString>("judgesTotal");
    // Per award drawn, in order: x cancelled, - counted.
    QTest::addColumn<QString>("marks");
    // The awards are written in the order J1 to J11 with spaces between them. An underscore holds
    // the place of a judge who gave none, so that the later numbers keep their positions.
    const auto awards = [](const QString &all) { return all.split(u' '); };
    // Without the 8.0 and the 6.0, the rest is 7.0 + 7.5 + 6.5 = 21.0, which matches the judges'
    // total. The marks stand at the first and the fourth award.
    QTest::newRow("5 judges: the highest and the lowest")
        << false << awards(u"6.0 7.0 7.5 8.0 6.5"_s) << u"21.0"_s << u"x--x-"_s;
    QTest::newRow("7 judges: the two highest and the two lowest")
        << false << awards(u"7.0 8.0 6.5 7.5 9.0 6.0 7.0"_s) << u"21.5"_s << u"-xx-xx-"_s;
    // Sorted with the earlier of two equal awards first, the lowest two are J1 and J4 and the
    // highest two J3 and J5. J2, J6 and J7 remain: 8.0 + 7.0 + 7.5 = 22.5.
    QTest::newRow("7 judges, ties: the earlier counts as the lower")
        << false << awards(u"7.0 8.0 8.0 7.0 8.0 7.0 7.5"_s) << u"22.5"_s << u"x-xxx--"_s;
    QTest::newRow("5 equal awards: the first and the last")
        << false << awards(u"7.0 7.0 7.0 7.0 7.0"_s) << u"21.0"_s << u"x---x"_s;
    // Of the execution awards J1 to J6, 7.5 and 7.0 remain, which is 14.5. Of J7 to J11, 8.0, 8.5
    // and 8.0 remain, which is 24.5. Together they make the total of 39.0.
    QTest::newRow("synchronised, 11 judges: two and two of execution, one and one of synchronisation")
        << true << awards(u"7.0 7.5 8.0 6.5 7.0 8.5 8.0 8.5 7.5 8.0 9.0"_s) << u"39.0"_s << u"x-xx-x--x-x"_s;
    // J5 and J6 are empty, so execution has four awards and loses one at each end: 7.0 + 7.5 =
    // 14.5, and with the 24.5 of synchronisation again 39.0. Only nine boxes are drawn, so there
    // are nine marks.
    QTest::newRow("synchronised, 9 judges: four of execution, five of synchronisation")
        << true << awards(u"7.0 6.5 8.0 7.5 _ _ 8.0 8.5 7.5 8.0 9.0"_s) << u"39.0"_s << u"-xx---x-x"_s;
    // Again nine awards, but in J1 to J9 without a gap, so they do not split into four and five.
    // The count alone must not be enough to choose a rule.
    QTest::newRow("synchronised, 9 awards straight through: no rule, no mark")
        << true << awards(u"7.0 6.5 8.0 7.5 7.0 7.0 8.0 8.5 7.5"_s) << u"36.0"_s << u"---------"_s;
    // The highest and the lowest left out give 21.0, not the 22.0 sent. Marks are drawn only where
    // they explain the total that was sent.
    QTest::newRow("a judges' total that does not match: no mark")
        << false << awards(u"6.0 7.0 7.5 8.0 6.5"_s) << u"22.0"_s << u"-----"_s;
    QTest::newRow("no judges' total: no mark") << false << awards(u"6.0 7.0 7.5 8.0 6.5"_s) << QString() << u"-----"_s;
    QTest::newRow("3 judges: no rule, no mark") << false << awards(u"6.0 7.0 7.5"_s) << u"7.0"_s << u"---"_s;
}

void tst_E2eBroadcast::cancelledAwardsMarked()
{
    QFETCH(bool, pair);
    QFETCH(QStringList, awards);
    QFETCH(QString, judgesTotal);
    QFETCH(QString, marks);
    RecordBuilder record = pair ? synchro(0) : dive(u"Gina Notareal"_s, 0);
    // All eleven fields are written, because dive() and synchro() have already filled some.
    // value() gives an empty text past the end of the list, so a row of five awards also clears J6
    // and J7.
    for (int judge = 1; judge <= 11; ++judge) {
        const QString award = awards.value(judge - 1);
        record.set(u"J%1"_s.arg(judge), award == u"_"_s ? QString() : award);
    }
    record.set(u"JTot"_s, judgesTotal);
    m_f->import(record);
    const QString page = open(u"/broadcast/dive"_s);
    QVERIFY(m_browser->waitFor(page, Settled));
    // One letter for each award box in the order of the page, so the result can be compared
    // directly with the marks in the table.
    const QString drawnMarks = u"[...document.querySelectorAll('.award')].map(a => a.classList.contains('dropped') ? 'x' : '-').join('')"_s;
    QCOMPARE(m_browser->evaluate(page, drawnMarks).toString(), marks);
    QVERIFY(m_browser->evaluate(page, Violations).toArray().isEmpty());

    // The page then follows another record's marks, in the boxes it has or in new ones.
    const QStringList next = QString(pair ? u"7.0 7.5 8.0 6.5 7.0 8.5 8.0 8.5 7.5 8.0 9.0"_s : u"6.0 7.0 7.5 8.0 6.5"_s).split(u' ');
    for (int judge = 1; judge <= 11; ++judge)
        record.set(u"J%1"_s.arg(judge), next.value(judge - 1));
    // The new points serve as a sign: once the card shows 99.00, the second record is drawn and
    // its marks can be read.
    record.set(u"JTot"_s, pair ? u"39.0"_s : u"21.0"_s).set(u"Points"_s, u"99.00"_s);
    QVERIFY(drawnAfter(page, [&] { m_f->import(record); }));
    QVERIFY(m_browser->waitFor(page, u"document.querySelector('.score').textContent === '99.00'"_s));
    QCOMPARE(m_browser->evaluate(page, drawnMarks).toString(), pair ? u"x-xx-x--x-x"_s : u"x--x-"_s);
    QCOMPARE(m_browser->evaluate(page, u"[...document.querySelectorAll('.award')].map(a => a.textContent).join(' ')"_s).toString(),
             next.join(u' '));
}

void tst_E2eBroadcast::theCardShowsTheDivingFacts()
{
    // Gives the text of a part only when it exists and is not hidden. Otherwise the script returns
    // null, which toString() turns into an empty string, so a hidden part cannot pass for a shown
    // one.
    const auto shown = [this](const QString &page, const QString &part) {
        return m_browser->evaluate(page, u"(() => { const e = document.querySelector('.card %1'); return e && !e.hidden ? e.textContent : null; })()"_s.arg(part))
            .toString();
    };
    // Both divers get the same club, which must then be named once. Needs and Predict are set only
    // here; the next record leaves them out, and their part has to disappear.
    m_f->import(synchro(0).set(u"TeamB"_s, u"Harbour Diving Club"_s).set(u"Needs"_s, u"58.35"_s).set(u"Predict"_s, u"2"_s)
                    .set(u"DiveDescription"_s, u"Forward 2½ Somersaults 1 Twist Pike"_s));
    const QString page = open(u"/broadcast/dive"_s);
    QVERIFY(m_browser->waitFor(page, Settled));
    QCOMPARE(shown(page, u".place"_s), u"Rank 3"_s);
    // One club for a pair of one club, the board with its unit.
    QCOMPARE(shown(page, u".team"_s), u"Harbour Diving Club · HDC"_s);
    QCOMPARE(shown(page, u".description"_s), u"3 m  ·  Forward 2½ Somersaults 1 Twist Pike"_s);
    QCOMPARE(shown(page, u".needs"_s), u"Needs 58.35"_s);
    QCOMPARE(shown(page, u".predict"_s), u"Predicted 2"_s);
    QVERIFY(m_browser->evaluate(page, u"parseFloat(getComputedStyle(document.querySelector('.description')).fontSize) >= parseFloat(getComputedStyle(document.querySelector('.team')).fontSize)"_s)
                .toBool());
    QVERIFY(m_browser->evaluate(page, Violations).toArray().isEmpty());

    // Not ranked, nothing needed: no place, no needs; the clubs of a mixed pair both.
    QVERIFY(drawnAfter(page, [this] { m_f->import(synchro(0).set(u"TeamB"_s, u"Lakeside Swimming"_s).set(u"ShowRank"_s, u"F"_s)); }));
    // An optional part is made only when it has something to show.
    QVERIFY(m_browser->waitFor(page, u"document.querySelector('.place').hidden && !document.querySelector('.facts')"_s));
    QCOMPARE(shown(page, u".team"_s), u"Harbour Diving Club / Lakeside Swimming · HDC"_s);
    // Two ways to hide the place: ShowRank F in the record before this one, and DoNotRank here,
    // where dive() still sets ShowRank to T and a place of 3.
    QVERIFY(drawnAfter(page, [this] { m_f->import(dive(u"Gina Notareal"_s, 0).set(u"DoNotRank"_s, u"T"_s)); }));
    QVERIFY(m_browser->waitFor(page, u"document.querySelector('.name').textContent === 'Gina Notareal'"_s));
    QVERIFY(m_browser->evaluate(page, u"document.querySelector('.place').hidden"_s).toBool());

    // In the operator's language.
    m_f->dm().languages().activate(4);
    // A new record is sent after the change of language, and the texts around its values have to
    // come out translated: Platz for the place, Benötigt for the needs.
    QVERIFY(drawnAfter(page, [this] { m_f->import(dive(u"Gina Notareal"_s, 0).set(u"Needs"_s, u"12.00"_s)); }));
    QVERIFY(m_browser->waitFor(page, u"document.querySelector('.place').textContent === 'Platz 3'"_s));
    QCOMPARE(shown(page, u".needs"_s), u"Benötigt 12.00"_s);
}

// The page first stands on the second page of a normal round. The final results then have to bring
// it back to the first page by themselves, with the podium marked, on a page that was already open
// and on one opened later.
void tst_E2eBroadcast::finalResultsStartAtThePodium()
{
    const QString title = u"document.querySelector('.title').textContent"_s;
    // Takes the class names of the first four rows, one more than the podium has, so the check
    // also shows that the fourth place is not marked.
    const QString podium = u"[...document.querySelectorAll('.row')].slice(0, 4).map(r => r.className).join('|')"_s;
    const QString page = open(u"/broadcast/rank"_s);
    // A round of the event, paged on by the operator.
    m_f->import(OverlayPagesFixture::listRecord(2, 22, 5).set(u"NoOfRounds"_s, u"5"_s));
    QVERIFY(m_browser->waitFor(page, Settled));
    QCOMPARE(m_browser->evaluate(page, u"document.querySelector('.round').textContent"_s).toString(), u"Round 5 of 5"_s);
    QCOMPARE(m_browser->evaluate(page, title).toString(), u"Ranking"_s);
    // Leaves the model on 17–22, so that the later range of 1–16 is a real step back and not the
    // page it was on anyway.
    onAir().apply(Graphic::Rank, OnAirModel::Action::Next, u"test"_s);
    QVERIFY(m_browser->waitFor(page, Range + u" === '17–22 / 22'"_s));

    // The final results: the first page, places 1 to 3 set apart, though the windows keep their last page.
    m_f->import(OverlayPagesFixture::listRecord(2, 22, 103).set(u"NoOfRounds"_s, u"5"_s));
    QVERIFY(m_browser->waitFor(page, title + u" === 'Final Results'"_s));
    // The window pages keep a position of their own, and it is not the first place here. The
    // broadcast page therefore cannot be taking its start from there.
    QCOMPARE(m_f->state().rankList().first, 7);
    // A page opened now (in front, so its motion runs) that pages itself.
    const QString cycling = open(u"/broadcast/rank?cycle=1"_s);
    QVERIFY(m_browser->waitFor(cycling, Settled));
    for (const QString &shown : {page, cycling}) {
        QVERIFY(m_browser->waitFor(shown, Range + u" === '1–16 / 22'"_s, 900));
        QCOMPARE(m_browser->evaluate(shown, podium).toString(), u"row podium gold|row podium silver|row podium bronze|row"_s);
        QCOMPARE(m_browser->evaluate(shown, u"[...document.querySelectorAll('.row.podium .num')].map(n => n.textContent).join()"_s).toString(),
                 u"1,2,3"_s);
        QVERIFY(m_browser->evaluate(shown, u"document.querySelector('.round').hidden"_s).toBool());
        QVERIFY(m_browser->evaluate(shown, Violations).toArray().isEmpty());
    }
    // Each medal a colour of its own, the fourth place none.
    QVERIFY(m_browser->evaluate(page, u"(() => { const back = (row) => getComputedStyle(row.querySelector('.num')).backgroundColor; const rows = document.querySelectorAll('.row'); return new Set([0, 1, 2, 3].map((i) => back(rows[i]))).size === 4; })()"_s)
                .toBool());
    // Paged on by next, and by itself with ?cycle.
    QVERIFY(m_browser->evaluate(page, u"next(), true"_s).toBool());
    QCOMPARE(m_browser->evaluate(page, Range).toString(), u"17–22 / 22"_s);
    // The second page begins with place 17, so the marks have to follow the place and not the
    // position of the row on the page.
    QCOMPARE(m_browser->evaluate(page, u"document.querySelectorAll('.row.podium').length"_s).toInt(), 0);
    QVERIFY(m_browser->waitFor(cycling, Range + u" === '17–22 / 22'"_s, 3000));

    // In the operator's language.
    m_f->dm().languages().activate(2);
    QVERIFY(m_browser->waitFor(page, title + u" === 'Einduitslag'"_s));
}

void tst_E2eBroadcast::theDivesSoFarAfterTheThirdRound()
{
    const QString rows = u"[...document.querySelectorAll('.history .row')].map((r) => [...r.children]"
                         ".map((c) => c.textContent).join(' '))"_s;
    const QString page = open(u"/broadcast/history"_s);
    // The page is open before the first record arrives, so the history has to build up while it is
    // watched. The run ends with the last dive of the third round.
    sampleThirdRound(69);
    QVERIFY2(m_browser->waitFor(page, Settled, 15000),
             qPrintable(m_browser->evaluate(page, u"document.body.innerText"_s).toString()));
    // The last diver of the round: two dives from the archive, the third
    // live; the places those after each whole round, her tie of round 1 shared.
    const QStringList dives{u"1 301B 1.7 38.25 38.25 11"_s, u"2 403C 2.2 41.80 80.05 11"_s,
                            u"3 103B 1.7 30.60 110.65 14"_s};
    // Each line is round, dive, difficulty, points, total and place. The totals add up across the
    // archive and the live record: 38.25 + 41.80 = 80.05, and 80.05 + 30.60 = 110.65.
    QCOMPARE(m_browser->evaluate(page, rows).toVariant().toStringList(), dives);
    QCOMPARE(m_browser->evaluate(page, u"document.querySelector('.history .name').textContent"_s).toString(),
             u"Yara Blackwood"_s);
    QCOMPARE(m_browser->evaluate(page, u"document.querySelector('.history .club').textContent"_s).toString(),
             u"Northgate Aquatics"_s);
    QCOMPARE(m_browser->evaluate(page, u"document.querySelector('.history .event').textContent"_s).toString(),
             u"Women's 1 m Springboard Final"_s);
    QCOMPARE(m_browser->evaluate(page, u"[...document.querySelectorAll('.history .heads div')].map((c) => c.textContent).join()"_s)
                 .toString(),
             u"Round,Dive,DD,Points,Total,Rank"_s);
    // The index counts from 0, so 2 is the third row, the dive just made.
    QCOMPARE(m_browser->evaluate(page, u"[...document.querySelectorAll('.history .row')].findIndex((r) => r.classList.contains('current'))"_s)
                 .toInt(),
             2);
    const QJsonArray found = m_browser->evaluate(page, Violations).toArray();
    QVERIFY2(found.isEmpty(), QJsonDocument(found).toJson().constData());

    // The state document carries the same.
    const QJsonObject history = m_f->sent().value(u"history"_s).toObject();
    QCOMPARE(history.value(u"eventTitle"_s).toString(), u"Women's 1 m Springboard Final"_s);
    QCOMPARE(history.value(u"start"_s).toInt(), 22);
    QStringList sent;
    for (const QJsonValue &dive : history.value(u"dives"_s).toArray()) {
        const QJsonObject d = dive.toObject();
        sent.append(QStringList{QString::number(d.value(u"round"_s).toInt()), d.value(u"dive"_s).toString(),
                                d.value(u"tariff"_s).toString(), d.value(u"points"_s).toString(),
                                d.value(u"total"_s).toString(), d.value(u"place"_s).toString()}
                        .join(u' '));
    }
    // The state document sent to the pages is turned into the same lines as the page's rows. If
    // both comparisons fail the data is wrong, if only the one on the page fails the drawing is.
    QCOMPARE(sent, dives);
    QCOMPARE(history.value(u"standings"_s).toArray().size(), 3);

    // It follows the on-air control: cleared off air, taken back, and in
    // auto on air only while the last record is a dive.
    onAir().apply(Graphic::History, OnAirModel::Action::Clear, u"test"_s);
    QVERIFY(m_browser->waitFor(page, Gone));
    onAir().apply(Graphic::History, OnAirModel::Action::Take, u"test"_s);
    QVERIFY(m_browser->waitFor(page, Settled));
    onAir().apply(Graphic::History, OnAirModel::Action::Auto, u"test"_s);
    // Record 70 is the final results and not a dive, so in auto the history goes off.
    m_f->importLine(SampleReplay::records().at(70));
    QVERIFY(m_browser->waitFor(page, Gone));
    QVERIFY(!onAir().onAir(Graphic::History));
    // The next event's first dive: its own history, nothing of the last one.
    m_f->importLine(SampleReplay::records().at(73));
    QVERIFY(m_browser->waitFor(page, Settled + u" && document.querySelectorAll('.history .row').length === 1"_s));
    // The history starts again with the new event: one row, with the total equal to the points of
    // the first dive. The record of this event in the archive must not appear as a second row.
    QCOMPARE(m_browser->evaluate(page, rows).toVariant().toStringList(), QStringList{u"1 407C 3.2 71.04 71.04 1"_s});
    QCOMPARE(m_browser->evaluate(page, u"document.querySelector('.history .name').textContent"_s).toString(),
             u"Anton Hallberg / Rufus Penhale"_s);
}

void tst_E2eBroadcast::theRankListAfterAChosenRound()
{
    // Reduces the first three rows to place, score and name in one text, so one comparison covers
    // the order and the values.
    const QString names = u"[...document.querySelectorAll('.row')].slice(0, 3).map((r) => r.querySelector('.place').textContent"
                          " + ' ' + r.querySelector('.score').textContent + ' ' + r.querySelector('.name').textContent).join('|')"_s;
    const QString title = u"document.querySelector('.title').textContent"_s;
    const QString plain = open(u"/broadcast/rank"_s);
    const QString afterFour = open(u"/broadcast/rank?afterRound=4"_s);
    // In front, so its motion runs.
    const QString afterOne = open(u"/broadcast/rank?afterRound=1"_s);
    // The final results in, the third round's dives before them.
    sampleThirdRound(70);
    QVERIFY(m_browser->waitFor(plain, title + u" === 'Final Results'"_s));
    QVERIFY2(m_browser->waitFor(afterOne, Settled),
             qPrintable(m_browser->evaluate(afterOne, u"document.body.innerText"_s).toString()));
    QCOMPARE(m_browser->evaluate(afterOne, names).toString(),
             u"1 57.60 Clementine Brisk|2 52.80 Juno Farrant|3 52.50 Tamsin Oduya"_s);
    QCOMPARE(m_browser->evaluate(afterOne, Range).toString(), u"1–16 / 22"_s);
    QCOMPARE(m_browser->evaluate(afterOne, u"document.querySelector('.round').textContent"_s).toString(),
             u"Round 1 of 3"_s);
    QVERIFY(m_browser->evaluate(afterOne, Violations).toArray().isEmpty());
    QCOMPARE(m_browser->evaluate(afterOne, title).toString(), u"Ranking"_s);
    // A round the event has not had draws nothing, though the rank list is on air.
    QVERIFY(onAir().onAir(Graphic::Rank));
    // The event has had three rounds, so a standing after round 4 does not exist. The page must
    // stay empty and not fall back to the newest list.
    QCOMPARE(m_browser->evaluate(afterFour, u"document.documentElement.dataset.shown"_s).toString(), u"0"_s);
    // The operator's clear takes the standing off as it does the list.
    onAir().apply(Graphic::Rank, OnAirModel::Action::Clear, u"test"_s);
    QVERIFY(m_browser->waitFor(afterOne, Gone));
    // Held, it keeps the standing it showed, as the list keeps its rows:
    // the host's correction of the leader's first dive shows once released.
    onAir().apply(Graphic::Rank, OnAirModel::Action::Take, u"test"_s);
    QVERIFY(m_browser->waitFor(afterOne, Settled));
    onAir().apply(Graphic::Rank, OnAirModel::Action::Hold, u"test"_s);
    const QStringList records = SampleReplay::records();
    // Looks for the leader's dive in the first round by its fields. If it is not found, the result
    // is the size of the list, and the check below stops the test before that is used as an index.
    const qsizetype leader = std::find_if(records.cbegin(), records.cend(), [](const QString &record) {
                                 return record.contains(u"|1|1|9|Clementine Brisk|"_s);
                             }) - records.cbegin();
    QVERIFY(leader < 24);
    // In the first round points and total are the same, so both are replaced together. The next
    // check makes sure that the record really contained them, since replace() leaves an unmatched
    // text as it is.
    const QString corrected = QString(records[leader]).replace(u"|57.60|57.60|"_s, u"|12.00|12.00|"_s);
    QVERIFY(corrected != records[leader]);
    QVERIFY(drawnAfter(afterOne, [&] { m_f->importLine(corrected); }));
    // The correction has arrived, as drawnAfter() shows, and yet the old score stands: the hold
    // covers the standing that the page chose as well as the list.
    QVERIFY(m_browser->evaluate(afterOne, names).toString().startsWith(u"1 57.60 Clementine Brisk|"_s));
    onAir().apply(Graphic::Rank, OnAirModel::Action::Auto, u"test"_s);
    // With 12.00 for the former leader, the 52.80 that was second is now the best of the round and
    // moves up to first place.
    QVERIFY(m_browser->waitFor(afterOne, names + u".startsWith('1 52.80 Juno Farrant|')"_s));
    // update() chooses another round.
    onAir().apply(Graphic::Rank, OnAirModel::Action::Take, u"test"_s);
    // The options are passed as an object here, where the other tests pass them as text; update()
    // takes either.
    QVERIFY(m_browser->evaluate(afterOne, u"update({ afterRound: 2 }), true"_s).toBool());
    QVERIFY(m_browser->waitFor(afterOne, Settled));
    QCOMPARE(m_browser->evaluate(afterOne, u"document.querySelector('.round').textContent"_s).toString(),
             u"Round 2 of 3"_s);
}

int main(int argc, char *argv[])
{
    // Done before QApplication, the server and the browser exist, so whatever they open later
    // comes after it. The outcome is only stored, because a skip can be reported only from inside
    // a running test, which initTestCase() then does.
    ownNetworkProblem = OwnNetwork::enter();
    QApplication app(argc, argv);
    tst_E2eBroadcast test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_broadcast.moc"
