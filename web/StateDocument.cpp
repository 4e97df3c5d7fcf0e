#include "web/StateDocument.h"

#include "console/LanguageDispatcher.h"
#include "core/OperatorSettings.h"
#include "core/OverlayTexts.h"
#include "core/ScoreStore.h"
#include "core/ScoreTables.h"
#include "console/LanguageList.h"
#include "link/FeedStatus.h"
#include "relay/RelayStatus.h"
#include "update/OnAirModel.h"
#include "web/JsonWriter.h"
#include "web/OverlayState.h"
#include "web/PageContext.h"

using namespace Qt::Literals::StringLiterals;

namespace StateDocument {

namespace {

void columnValue(JsonWriter &json, ColumnKind kind, const QVariant &value)
{
    if (value.isNull()) {
        json.null();
        return;
    }
    switch (kind) {
    case ColumnKind::Integer: {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        if (ok)
            json.number(number);
        else
            json.string(value.toString());
        return;
    }
    case ColumnKind::Boolean:
        json.boolean(value.toBool());
        return;
    case ColumnKind::Text:
        break;
    }
    json.string(value.toString());
}

void strings(JsonWriter &json, const QStringList &texts)
{
    json.beginArray();
    for (const QString &text : texts)
        json.string(text);
    json.endArray();
}

void list(JsonWriter &json, const OverlayState::ListRows &rows, const QStringList &columns, const QString &title,
          const QString &eventTitle)
{
    json.beginObject();
    json.key(u"title").string(title);
    json.key(u"eventTitle").string(eventTitle);
    json.key(u"open").boolean(rows.open);
    json.key(u"columns");
    strings(json, columns);
    json.key(u"rows").beginArray();
    for (const QStringList &row : rows.rows)
        strings(json, row);
    json.endArray();
    if (rows.ranged) {
        json.key(u"first").number(rows.first);
        json.key(u"last").number(rows.last);
    }
    json.endObject();
}

void texts(JsonWriter &json, const OverlayState &state)
{
    json.beginObject();
    for (auto window = state.texts().cbegin(); window != state.texts().cend(); ++window) {
        json.key(window.key()).beginObject();
        for (auto item = window.value().cbegin(); item != window.value().cend(); ++item)
            json.key(item.key()).string(item.value());
        json.endObject();
    }
    json.endObject();
}

QString diveKind(OverlayState::DiveKind kind)
{
    switch (kind) {
    case OverlayState::DiveKind::Individual: return u"individual"_s;
    case OverlayState::DiveKind::Synchro: return u"synchro"_s;
    case OverlayState::DiveKind::None: break;
    }
    return u"none"_s;
}

QString isoTime(const QDateTime &at)
{
    return at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

void relay(JsonWriter &json, const RelayStatus &status)
{
    json.beginObject();
    json.key(u"role").string(RelaySettings::roleName(status.role()));
    json.key(u"broker").string(status.brokerUrl());
    json.key(u"topic").string(status.topic());
    json.key(u"connected").boolean(status.isConnected());
    json.key(u"since");
    if (status.since().isValid())
        json.string(isoTime(status.since()));
    else
        json.null();
    json.key(u"lastError");
    if (const QString error = status.lastError(LanguageList::English); !error.isEmpty())
        json.string(error);
    else
        json.null();
    json.endObject();
}

// The feed from the hosts as the main window's strip shows it. "How long
// ago" is left to the reader: it ticks, the document does not.
void feed(JsonWriter &json, const FeedStatus &status, const RelayStatus &relayStatus)
{
    json.beginObject();
    json.key(u"hostFilter").string(status.hostFilter());
    json.key(u"lastUpdate");
    if (const auto &last = status.lastUpdate()) {
        json.beginObject();
        json.key(u"host").string(last->host);
        json.key(u"at").string(isoTime(last->at));
        json.key(u"kind").string(FeedStatus::kindName(last->kind));
        json.key(u"mode").number(last->mode);
        json.key(u"restored").boolean(last->restored);
        json.endObject();
    } else {
        json.null();
    }
    json.key(u"lastFailure");
    if (const auto &last = status.lastFailure()) {
        json.beginObject();
        json.key(u"host").string(last->host);
        json.key(u"at").string(isoTime(last->at));
        json.key(u"reason").string(last->reason);
        json.endObject();
    } else {
        json.null();
    }
    json.key(u"silent").boolean(status.isSilent());
    json.key(u"silenceThresholdSeconds").number(FeedStatus::SilenceThresholdSeconds);
    json.key(u"relay");
    relay(json, relayStatus);
    json.endObject();
}

} // namespace

void writeScoreB(JsonWriter &json, const ScoreStore &store, bool texts)
{
    json.beginObject();
    for (int index = 0; index < ScoreTables::ScoreBColumnCount; ++index) {
        const auto field = static_cast<ScoreBField>(index);
        const ColumnDef &column = ScoreTables::column(field);
        json.key(column.name);
        if (texts)
            json.string(OverlayTexts::scoreBText(store, field));
        else if (store.hasScoreB())
            columnValue(json, column.kind, store.scoreBValue(field));
        else
            json.null();
    }
    json.endObject();
}

QString cssColour(qint32 windowsColour)
{
    const auto byte = [windowsColour](int shift) {
        return QString::number((windowsColour >> shift) & 0xFF, 16).rightJustified(2, u'0');
    };
    return u'#' + byte(0) + byte(8) + byte(16);
}

QByteArray write(PageContext &dm, const OverlayState &state)
{
    const ScoreStore &store = dm.store();
    const QString eventTitle = OverlayTexts::scoreBText(store, ScoreBField::EventTitle);
    const auto text = [&state](const QString &window, const QString &item) {
        return state.texts().value(window).value(item);
    };

    // Room for the usual document, so it is written without growing.
    JsonWriter json(16 * 1024);
    json.beginObject();
    json.key(u"version").number(Version);
    json.key(u"mode").number(static_cast<qint32>(dm.Update().CurrentMode));
    json.key(u"entryCount").number(dm.Update().EntryCount);
    json.key(u"synchro").boolean(dm.Update().SynchFlag);
    json.key(u"page").beginObject();
    json.key(u"first").number(dm.Page().PageFirst);
    json.key(u"last").number(dm.Page().PageLast);
    json.key(u"lastRound").number(dm.Page().LastRound);
    json.endObject();
    json.key(u"language").beginObject();
    json.key(u"number").number(dm.languages().activeLanguage());
    json.key(u"direction").string(dm.readingOrder() == Qt::RightToLeft ? u"rtl" : u"ltr");
    json.endObject();
    json.key(u"colours").beginObject();
    json.key(u"back").string(cssColour(dm.Settings().ColourBack));
    json.key(u"text").string(cssColour(dm.Settings().ColourText));
    json.key(u"penalty").string(cssColour(dm.Settings().ColourPenalty));
    json.endObject();
    json.key(u"record").boolean(store.hasScoreB());
    json.key(u"scoreB");
    writeScoreB(json, store, false);
    json.key(u"scoreBText");
    writeScoreB(json, store, true);
    json.key(u"dive").beginObject();
    json.key(u"window").string(diveKind(state.diveKind()));
    json.key(u"pairLabel").string(state.pairLabel());
    json.key(u"banner").beginObject();
    json.key(u"text").string(state.bannerText());
    json.key(u"shown").boolean(state.bannerShown());
    json.endObject();
    json.key(u"boardUnitShown").boolean(state.boardUnitShown());
    json.endObject();
    json.key(u"lists").beginObject();
    json.key(u"start");
    list(json, state.startList(), {u"StartOrder"_s, u"Name"_s, u"TCode"_s}, text(u"start"_s, u"lblStartList"_s), eventTitle);
    json.key(u"rank");
    list(json, state.rankList(), {u"Place"_s, u"Score"_s, u"Name"_s, u"TCode"_s}, text(u"rank"_s, u"lblRankList"_s),
         eventTitle);
    json.key(u"judges");
    list(json, state.judgePanel(), {u"TCode"_s, u"Name"_s}, text(u"judges"_s, u"lblJudgePanel"_s), eventTitle);
    json.key(u"leaders");
    list(json, state.leaders(), {u"Place"_s, u"Score"_s, u"Name"_s, u"TCode"_s}, text(u"rank"_s, u"lblRankList"_s),
         eventTitle);
    json.endObject();
    json.key(u"history");
    if (state.historyJson().isEmpty())
        json.null();
    else
        json.written(state.historyJson());
    json.key(u"texts");
    texts(json, state);
    json.key(u"feed");
    feed(json, dm.feed(), dm.relay());
    json.key(u"onAir").written(dm.onAir().toJson());
    json.endObject();
    return json.take();
}

} // namespace StateDocument
