#include "web/StateDocument.h"

#include "console/LanguageDispatcher.h"
#include "core/OperatorSettings.h"
#include "core/OverlayTexts.h"
#include "core/ScoreStore.h"
#include "core/ScoreTables.h"
#include "link/FeedStatus.h"
#include "web/OverlayState.h"
#include "web/PageContext.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace StateDocument {

namespace {

QJsonValue columnValue(ColumnKind kind, const QVariant &value)
{
    if (value.isNull())
        return QJsonValue::Null;
    switch (kind) {
    case ColumnKind::Integer: {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        return ok ? QJsonValue(number) : QJsonValue(value.toString());
    }
    case ColumnKind::Boolean:
        return value.toBool();
    case ColumnKind::Text:
        break;
    }
    return value.toString();
}

QJsonObject scoreB(const ScoreStore &store, bool texts)
{
    QJsonObject columns;
    for (int index = 0; index < ScoreTables::ScoreBColumnCount; ++index) {
        const auto field = static_cast<ScoreBField>(index);
        const ColumnDef &column = ScoreTables::column(field);
        const QString name = QString(column.name);
        if (texts)
            columns.insert(name, OverlayTexts::scoreBText(store, field));
        else
            columns.insert(name, store.hasScoreB() ? columnValue(column.kind, store.scoreBValue(field)) : QJsonValue());
    }
    return columns;
}

QJsonObject list(const OverlayState::ListRows &rows, const QStringList &columns, const QString &title,
                 const QString &eventTitle)
{
    QJsonArray cells;
    for (const QStringList &row : rows.rows)
        cells.append(QJsonArray::fromStringList(row));
    QJsonObject object{{u"title"_s, title},        {u"eventTitle"_s, eventTitle},
                       {u"open"_s, rows.open},     {u"columns"_s, QJsonArray::fromStringList(columns)},
                       {u"rows"_s, cells}};
    if (rows.ranged) {
        object.insert(u"first"_s, rows.first);
        object.insert(u"last"_s, rows.last);
    }
    return object;
}

QJsonObject texts(const OverlayState &state)
{
    QJsonObject windows;
    for (auto window = state.texts().cbegin(); window != state.texts().cend(); ++window) {
        QJsonObject items;
        for (auto item = window.value().cbegin(); item != window.value().cend(); ++item)
            items.insert(item.key(), item.value());
        windows.insert(window.key(), items);
    }
    return windows;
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

// The feed from the hosts as the main window's strip shows it. "How long
// ago" is left to the reader: it ticks, the document does not.
QJsonObject feed(const FeedStatus &status)
{
    QJsonValue update = QJsonValue::Null;
    if (const auto &last = status.lastUpdate())
        update = QJsonObject{{u"host"_s, last->host}, {u"at"_s, isoTime(last->at)},
                             {u"kind"_s, FeedStatus::kindName(last->kind)}, {u"mode"_s, last->mode}};
    QJsonValue failure = QJsonValue::Null;
    if (const auto &last = status.lastFailure())
        failure = QJsonObject{{u"host"_s, last->host}, {u"at"_s, isoTime(last->at)}, {u"reason"_s, last->reason}};
    return QJsonObject{{u"hostFilter"_s, status.hostFilter()},
                       {u"lastUpdate"_s, update},
                       {u"lastFailure"_s, failure},
                       {u"silent"_s, status.isSilent()},
                       {u"silenceThresholdSeconds"_s, FeedStatus::SilenceThresholdSeconds}};
}

} // namespace

QString cssColour(qint32 windowsColour)
{
    const auto byte = [windowsColour](int shift) {
        return QString::number((windowsColour >> shift) & 0xFF, 16).rightJustified(2, u'0');
    };
    return u'#' + byte(0) + byte(8) + byte(16);
}

QJsonObject build(PageContext &dm, const OverlayState &state)
{
    const ScoreStore &store = dm.store();
    const QString eventTitle = OverlayTexts::scoreBText(store, ScoreBField::EventTitle);
    const auto text = [&state](const QString &window, const QString &item) {
        return state.texts().value(window).value(item);
    };

    return QJsonObject{
        {u"version"_s, Version},
        {u"mode"_s, static_cast<qint32>(dm.Update().CurrentMode)},
        {u"entryCount"_s, dm.Update().EntryCount},
        {u"synchro"_s, dm.Update().SynchFlag},
        {u"page"_s, QJsonObject{{u"first"_s, dm.Page().PageFirst}, {u"last"_s, dm.Page().PageLast},
                                {u"lastRound"_s, dm.Page().LastRound}}},
        {u"language"_s, QJsonObject{{u"number"_s, dm.languages().activeLanguage()},
                                    {u"direction"_s, dm.readingOrder() == Qt::RightToLeft ? u"rtl"_s : u"ltr"_s}}},
        {u"colours"_s, QJsonObject{{u"back"_s, cssColour(dm.Settings().ColourBack)},
                                   {u"text"_s, cssColour(dm.Settings().ColourText)},
                                   {u"penalty"_s, cssColour(dm.Settings().ColourPenalty)}}},
        {u"record"_s, store.hasScoreB()},
        {u"scoreB"_s, scoreB(store, false)},
        {u"scoreBText"_s, scoreB(store, true)},
        {u"dive"_s, QJsonObject{{u"window"_s, diveKind(state.diveKind())},
                                {u"pairLabel"_s, state.pairLabel()},
                                {u"banner"_s, QJsonObject{{u"text"_s, state.bannerText()},
                                                          {u"shown"_s, state.bannerShown()}}},
                                {u"boardUnitShown"_s, state.boardUnitShown()}}},
        {u"lists"_s, QJsonObject{
             {u"start"_s, list(state.startList(), {u"StartOrder"_s, u"Name"_s, u"TCode"_s},
                               text(u"start"_s, u"lblStartList"_s), eventTitle)},
             {u"rank"_s, list(state.rankList(), {u"Place"_s, u"Score"_s, u"Name"_s, u"TCode"_s},
                              text(u"rank"_s, u"lblRankList"_s), eventTitle)},
             {u"judges"_s, list(state.judgePanel(), {u"TCode"_s, u"Name"_s},
                                text(u"judges"_s, u"lblJudgePanel"_s), eventTitle)},
             {u"leaders"_s, list(state.leaders(), {u"Place"_s, u"Score"_s, u"Name"_s, u"TCode"_s},
                                 text(u"rank"_s, u"lblRankList"_s), eventTitle)}}},
        {u"texts"_s, texts(state)},
        {u"feed"_s, feed(dm.feed())},
    };
}

QByteArray serialise(const QJsonObject &document)
{
    const QByteArray json = QJsonDocument(document).toJson(QJsonDocument::Compact);
    // Outside strings JSON has none of these characters, so each one found
    // is inside a string, where its escape means the same.
    QByteArray safe;
    safe.reserve(json.size() + json.size() / 8);
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '<')
            safe += "\\u003c";
        else if (c == '>')
            safe += "\\u003e";
        else if (c == '&')
            safe += "\\u0026";
        else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' && (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            safe += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            safe += c;
        }
    }
    return safe;
}

} // namespace StateDocument
