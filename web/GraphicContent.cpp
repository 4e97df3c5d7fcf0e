#include "web/GraphicContent.h"

#include "archive/ArchiveFile.h"
#include "archive/ArchiveReader.h"
#include "core/AppError.h"
#include "core/LogCategories.h"
#include "core/OverlayTexts.h"
#include "core/ScoreStore.h"
#include "link/FeedStatus.h"
#include "update/OnAirModel.h"
#include "web/JsonWriter.h"
#include "web/OverlayState.h"
#include "web/PageContext.h"
#include "web/StateDocument.h"

#include <QDate>

#include <algorithm>
#include <array>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

using Graphic = OnAirModel::Graphic;

const QStringList &rankColumns()
{
    static const QStringList columns{u"Place"_s, u"Score"_s, u"Name"_s, u"TCode"_s};
    return columns;
}

// The dive card's captions, in both windows' names; a window without one gives nothing.
constexpr std::array<QLatin1StringView, 6> DiveCaptions{"lblRound"_L1, "lblStart"_L1, "lblScore"_L1,
                                                        "lblTotal"_L1, "lblExec"_L1,  "lblSynch"_L1};

QString textOf(const OverlayState &state, const QString &window, const QString &item)
{
    return state.texts().value(window).value(item);
}

QString textOf(const ScoreBValues &values, ScoreBField field)
{
    return values[static_cast<int>(field)].toString();
}

// The dive as the card shows its code: "305C", the position once.
QString diveCode(const DiveHistory::Dive &dive)
{
    return dive.diveNo.endsWith(dive.position) ? dive.diveNo : dive.diveNo + dive.position;
}

bool showsRows(const OverlayState::ListRows &list)
{
    return list.open && !list.rows.isEmpty();
}

// The captions only the broadcast pages show, in the language now.
void writeBroadcastTexts(JsonWriter &json, const OverlayState &state)
{
    json.key(u"texts").beginObject();
    for (const QString &caption : OverlayState::BroadcastCaptions)
        json.key(caption).string(state.broadcastTexts().value(caption));
    json.endObject();
}

} // namespace

GraphicContent::GraphicContent(PageContext &dm) : m_dm(dm)
{
}

bool GraphicContent::refresh(ListShot &shot, const QList<QStringList> &rows, bool record) const
{
    // The windows paged, which forgets the round: the same list as before.
    if (shot.present && !record)
        return false;
    ListShot now{true,
                 OverlayTexts::scoreBText(m_dm.store(), ScoreBField::EventTitle),
                 m_dm.Page().LastRound,
                 m_dm.Update().EntryCount,
                 OverlayTexts::scoreBText(m_dm.store(), ScoreBField::NoOfRounds).toInt(),
                 rows,
                 QString()};
    // A dive seldom changes the start list: compared, it is not written again.
    if (shot.present && shot.round == now.round && shot.entryCount == now.entryCount
        && shot.rounds == now.rounds && shot.eventTitle == now.eventTitle && shot.rows == now.rows)
        return false;
    shot = std::move(now);
    return true;
}

void GraphicContent::update(const OverlayState &state, const Fresh &fresh)
{
    const ScoreStore &store = m_dm.store();
    // Only a dive record is a new dive: the language refreshes the banner of whatever record is in.
    if (fresh.dive && m_dm.Update().CurrentMode == RecordMode::Dive && state.diveKind() != OverlayState::DiveKind::None
        && store.hasScoreB()) {
        JsonWriter values(4 * 1024);
        StateDocument::writeScoreB(values, store, false);
        JsonWriter texts(2 * 1024);
        StateDocument::writeScoreB(texts, store, true);
        m_dive = {true,
                  state.diveKind() == OverlayState::DiveKind::Synchro,
                  values.take(),
                  texts.take(),
                  state.pairLabel(),
                  OverlayTexts::bannerIndex(store),
                  state.boardUnitShown()};
    }
    const bool history = std::exchange(m_historyChanged, false);

    // A rebuild that left its list closed (a query the engine refused) brings nothing new.
    bool rank = false;
    bool leaders = false;
    bool start = false;
    bool judges = false;
    if (fresh.rank && state.rankAll().open) {
        rank = refresh(m_rank, state.rankAll().rows, fresh.record);
        leaders = refresh(m_leaders, state.leaders().rows, fresh.record);
    }
    if (fresh.start && state.startAll().open)
        start = refresh(m_start, state.startAll().rows, fresh.record);
    if (fresh.judges && state.judgePanel().open)
        judges = refresh(m_judges, state.judgePanel().rows, fresh.record);

    // Today's pages: the card while the last record is a dive, a list while its window shows rows.
    const bool diveLive = m_dm.Update().CurrentMode == RecordMode::Dive && store.hasScoreB()
                          && state.diveKind() != OverlayState::DiveKind::None;
    OnAirModel &model = m_dm.onAir();
    const auto follow = [&](bool wanted, Graphic graphic, bool live, auto offer) {
        if (wanted)
            offer();
        else
            model.setLive(graphic, live);
    };
    follow((fresh.dive || fresh.texts) && m_dive.present, Graphic::Dive, diveLive,
           [&] { offerDive(state, diveLive); });
    const QString rankTitle = textOf(state, u"rank"_s, u"lblRankList"_s);
    // The rank list's title says whether it is ranked, which a record of the same rows may change.
    follow((rank || fresh.texts || rankTitle != m_rank.title) && m_rank.present, Graphic::Rank, showsRows(state.rankList()), [&] {
        offerList(state, Graphic::Rank, m_rank, rankColumns(), rankTitle, showsRows(state.rankList()));
    });
    follow((leaders || fresh.texts || rankTitle != m_leaders.title) && m_leaders.present, Graphic::Leaderboard, showsRows(state.leaders()), [&] {
        offerList(state, Graphic::Leaderboard, m_leaders, rankColumns(), rankTitle, showsRows(state.leaders()));
    });
    follow((start || fresh.texts) && m_start.present, Graphic::Start, showsRows(state.startList()), [&] {
        static const QStringList columns{u"StartOrder"_s, u"Name"_s, u"TCode"_s};
        offerList(state, Graphic::Start, m_start, columns, textOf(state, u"start"_s, u"lblStartList"_s),
                  showsRows(state.startList()));
    });
    follow((history || fresh.texts) && m_history.has_value(), Graphic::History, diveLive,
           [&] { offerHistory(state, diveLive); });
    follow((judges || fresh.texts) && m_judges.present, Graphic::Judges, showsRows(state.judgePanel()), [&] {
        static const QStringList columns{u"TCode"_s, u"Name"_s};
        offerList(state, Graphic::Judges, m_judges, columns, textOf(state, u"judges"_s, u"lblJudgePanel"_s),
                  showsRows(state.judgePanel()));
    });
}

void GraphicContent::offerDive(const OverlayState &state, bool live)
{
    const QString window = m_dive.synchro ? u"dive-synchro"_s : u"dive-individual"_s;
    JsonWriter json(8 * 1024);
    json.beginObject();
    json.key(u"window").string(m_dive.synchro ? u"synchro" : u"individual");
    json.key(u"scoreB").written(m_dive.values);
    json.key(u"scoreBText").written(m_dive.valueTexts);
    json.key(u"pairLabel").string(m_dive.pairLabel);
    json.key(u"banner").beginObject();
    // The penalty's text in the language now, as the window's banner.
    json.key(u"text").string(m_dm.PenaltyTexts().value(m_dive.bannerIndex));
    json.key(u"shown").boolean(m_dive.bannerIndex > 0);
    json.endObject();
    json.key(u"boardUnitShown").boolean(m_dive.boardUnitShown);
    json.key(u"texts").beginObject();
    const QHash<QString, QString> captions = state.texts().value(window);
    for (QLatin1StringView caption : DiveCaptions)
        json.key(caption).string(captions.value(caption));
    for (const QString &caption : OverlayState::BroadcastCaptions)
        json.key(caption).string(state.broadcastTexts().value(caption));
    json.endObject();
    json.endObject();
    m_dm.onAir().offer(Graphic::Dive, {json.take(), live, 0, QString()});
}

void GraphicContent::offerList(const OverlayState &state, Graphic graphic, ListShot &shot, const QStringList &columns,
                               const QString &title, bool live)
{
    shot.title = title;
    const qsizetype rows = std::min(shot.rows.size(), MostRows);
    // About 40 bytes a row, so a long list is written without growing.
    JsonWriter json(512 + 48 * rows);
    json.beginObject();
    json.key(u"title").string(title);
    json.key(u"eventTitle").string(shot.eventTitle);
    json.key(u"round").number(shot.round);
    json.key(u"entryCount").number(shot.entryCount);
    json.key(u"rounds").number(shot.rounds);
    writeBroadcastTexts(json, state);
    json.key(u"columns").beginArray();
    for (const QString &column : columns)
        json.string(column);
    json.endArray();
    json.key(u"rows").beginArray();
    for (const QStringList &row : shot.rows.first(rows)) {
        json.beginArray();
        for (const QString &cell : row)
            json.string(cell);
        json.endArray();
    }
    json.endArray();
    json.endObject();
    m_dm.onAir().offer(graphic,
                       {json.take(), live, qint32(rows), QString::number(shot.round) + u'\n' + shot.eventTitle});
}

void GraphicContent::recordSaved()
{
    const ScoreBValues *values = m_dm.store().scoreB();
    if (values && (*values)[static_cast<int>(ScoreBField::SBMode)].toInt() == static_cast<qint32>(RecordMode::Dive))
        followHistory(*values);
}

void GraphicContent::followHistory(const ScoreBValues &values)
{
    const QString event = textOf(values, ScoreBField::EventTitle);
    if (!m_history)
        m_history.emplace(QString(m_dm.LocalDecimalSeparator()), m_dm.ansiCodePage());
    if (m_historyJson.isEmpty() || event != m_history->event()) {
        m_history->startEvent(event);
        try {
            const QList<ArchiveReader::Record> records =
                ArchiveReader(m_dm.ArchiveDir()).records(ArchiveFile::dayText(m_dm.feed().now().date()), event);
            for (const ArchiveReader::Record &record : records) {
                if (record.mode == static_cast<qint32>(RecordMode::Dive))
                    m_history->addBytes(record.bytes);
            }
            qCInfo(lcArchive).noquote() << "The dives so far of" << event << "read from" << records.size()
                                        << "archived records";
        } catch (const AppError &error) {
            // The show goes on with the dives from now on.
            qCWarning(lcArchive).noquote() << "The dives so far of" << event << "start empty:" << error.message();
        }
    }
    // The record on air may still wait in the archive's batch.
    m_history->add(values);
    m_historyWho = DiveHistory::whoOf(values);
    writeHistory();
    m_historyChanged = true;
}

void GraphicContent::writeHistory()
{
    const DiveHistory &history = *m_history;
    JsonWriter json(4 * 1024);
    json.beginObject();
    json.key(u"eventTitle").string(history.event());
    json.key(u"start").number(m_historyWho.start);
    json.key(u"diverA").string(m_historyWho.diverA);
    json.key(u"diverB").string(m_historyWho.diverB);
    json.key(u"dives").beginArray();
    for (const DiveHistory::Dive &dive : history.dives(m_historyWho)) {
        json.beginObject();
        json.key(u"round").number(dive.round);
        json.key(u"dive").string(diveCode(dive));
        json.key(u"tariff").string(dive.tariff);
        json.key(u"points").string(dive.points);
        json.key(u"total").string(dive.total);
        json.key(u"place").string(dive.place);
        json.endObject();
    }
    json.endArray();
    json.key(u"standings").beginArray();
    for (qint32 round = 1; round <= history.lastRound(); ++round) {
        json.beginObject();
        json.key(u"round").number(round);
        json.key(u"columns").beginArray();
        for (const QString &column : rankColumns())
            json.string(column);
        json.endArray();
        json.key(u"rows").beginArray();
        const QList<DiveHistory::Standing> standing = history.standingAfter(round);
        for (const DiveHistory::Standing &line : standing.first(std::min(standing.size(), MostRows))) {
            json.beginArray();
            json.string(QString::number(line.place)).string(line.total).string(line.name).string(line.teamCode);
            json.endArray();
        }
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.endObject();
    m_historyJson = json.take();
}

void GraphicContent::offerHistory(const OverlayState &state, bool live)
{
    const QList<DiveHistory::Dive> dives = m_history->dives(m_historyWho);
    const ScoreStore &store = m_dm.store();
    const auto text = [&store](ScoreBField field) { return OverlayTexts::scoreBText(store, field); };
    JsonWriter json(2 * 1024);
    json.beginObject();
    json.key(u"title").string(state.broadcastTexts().value(u"lblHistory"_s));
    json.key(u"eventTitle").string(m_history->event());
    json.key(u"name").string(m_historyWho.diverB.isEmpty() ? m_historyWho.diverA
                                                           : m_historyWho.diverA + u" / "_s + m_historyWho.diverB);
    const QString teamB = text(ScoreBField::TeamB);
    json.key(u"team").string(m_historyWho.diverB.isEmpty() || teamB.isEmpty() || teamB == text(ScoreBField::TeamA)
                                 ? text(ScoreBField::TeamA)
                                 : text(ScoreBField::TeamA) + u" / "_s + teamB);
    json.key(u"teamCode").string(text(ScoreBField::TeamCodeA));
    json.key(u"start").number(m_historyWho.start);
    json.key(u"round").number(text(ScoreBField::ERound).toInt());
    json.key(u"rounds").number(text(ScoreBField::NoOfRounds).toInt());
    json.key(u"entryCount").number(qint32(dives.size()));
    writeBroadcastTexts(json, state);
    json.key(u"columns").beginArray();
    for (const QString &column : {u"Round"_s, u"Dive"_s, u"Tariff"_s, u"Points"_s, u"Total"_s, u"Place"_s})
        json.string(column);
    json.endArray();
    json.key(u"rows").beginArray();
    for (const DiveHistory::Dive &dive : dives) {
        json.beginArray();
        json.string(QString::number(dive.round)).string(diveCode(dive)).string(dive.tariff).string(dive.points);
        json.string(dive.total).string(dive.place);
        json.endArray();
    }
    json.endArray();
    json.endObject();
    m_dm.onAir().offer(Graphic::History, {json.take(), live, qint32(dives.size()), QString()});
}
