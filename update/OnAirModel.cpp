#include "update/OnAirModel.h"

#include "core/LogCategories.h"

#include <algorithm>

namespace {
constexpr std::array<const char16_t *, OnAirModel::GraphicCount> GraphicNames{u"dive",   u"rank",        u"start",
                                                                              u"judges", u"leaderboard", u"history"};
constexpr std::array<const char16_t *, 4> ModeNames{u"auto", u"taken", u"cleared", u"held"};
constexpr std::array<const char16_t *, 6> ActionNames{u"take", u"clear", u"auto", u"hold", u"next", u"first"};

template <typename Enum, std::size_t N>
std::optional<Enum> named(const std::array<const char16_t *, N> &names, QStringView name)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (name == QStringView(names[i]))
            return static_cast<Enum>(i);
    }
    return std::nullopt;
}
} // namespace

OnAirModel::OnAirModel(QObject *parent) : QObject(parent)
{
    for (Graphic graphic : Graphics)
        slot(graphic).graphic = graphic;
}

QString OnAirModel::nameOf(Graphic graphic)
{
    return QString::fromUtf16(GraphicNames[static_cast<int>(graphic)]);
}

QString OnAirModel::nameOf(Mode mode)
{
    return QString::fromUtf16(ModeNames[static_cast<int>(mode)]);
}

QString OnAirModel::nameOf(Action action)
{
    return QString::fromUtf16(ActionNames[static_cast<int>(action)]);
}

std::optional<OnAirModel::Graphic> OnAirModel::graphicNamed(QStringView name)
{
    return named<Graphic>(GraphicNames, name);
}

std::optional<OnAirModel::Action> OnAirModel::actionNamed(QStringView name)
{
    return named<Action>(ActionNames, name);
}

bool OnAirModel::pages(Graphic graphic)
{
    return graphic == Graphic::Rank || graphic == Graphic::Start || graphic == Graphic::Judges;
}

bool OnAirModel::applies(Graphic graphic, Action action)
{
    return pages(graphic) || (action != Action::Next && action != Action::First);
}

OnAirModel::Shown OnAirModel::shown(Graphic graphic) const
{
    const Slot &s = slot(graphic);
    Shown shown;
    shown.mode = s.mode;
    shown.pageFirst = s.pageFirst;
    switch (s.mode) {
    case Mode::Auto:
        shown.onAir = s.newest.live && !s.newest.json.isEmpty();
        shown.content = &s.newest;
        break;
    case Mode::Taken:
        shown.onAir = true;
        shown.content = &s.newest;
        break;
    case Mode::Cleared:
        shown.onAir = false;
        shown.content = &s.newest;
        break;
    case Mode::Held:
        shown.onAir = s.frozenOnAir;
        shown.content = &s.frozen;
        break;
    }
    return shown;
}

void OnAirModel::offer(Graphic graphic, Content content)
{
    Slot &s = slot(graphic);
    const bool sameContent = content.json == s.newest.json;
    if (sameContent && content.live == s.newest.live)
        return;
    const bool liveShows = s.mode == Mode::Auto && !content.json.isEmpty();
    const bool seen = !sameContent || (liveShows && content.live != s.newest.live);
    s.newest = std::move(content);
    if (s.mode == Mode::Held)
        return;
    keepPage(s, s.newest);
    if (seen)
        emit changed(graphic);
}

void OnAirModel::setLive(Graphic graphic, bool live)
{
    Slot &s = slot(graphic);
    if (s.newest.live == live)
        return;
    s.newest.live = live;
    if (s.mode == Mode::Auto && !s.newest.json.isEmpty())
        emit changed(graphic);
}

void OnAirModel::keepPage(Slot &s, const Content &shows)
{
    if (!pages(s.graphic))
        return;
    // A list of another round or event starts at its first page, and so
    // does one that has become too short for the page it was on.
    if (shows.listKey != s.pageKey || s.pageFirst > std::max(shows.rows, 1))
        s.pageFirst = 1;
    s.pageKey = shows.listKey;
}

void OnAirModel::setMode(Graphic graphic, Mode mode)
{
    Slot &s = slot(graphic);
    if (mode == Mode::Held && s.mode != Mode::Held) {
        const Shown now = shown(graphic);
        s.frozen = *now.content;
        s.frozenOnAir = now.onAir;
    }
    const bool released = s.mode == Mode::Held && mode != Mode::Held;
    s.mode = mode;
    if (mode != Mode::Held) {
        s.frozen = Content();
        s.frozenOnAir = false;
    }
    // What came while it was held may be another list.
    if (released)
        keepPage(s, s.newest);
}

bool OnAirModel::apply(Graphic graphic, Action action, const QString &source)
{
    if (!applies(graphic, action)) {
        qCInfo(lcOnAir).noquote() << source << "asked" << nameOf(action) << "of" << nameOf(graphic)
                                  << ": that graphic has no pages";
        return false;
    }
    Slot &s = slot(graphic);
    const Shown before = shown(graphic);
    switch (action) {
    case Action::Take: setMode(graphic, Mode::Taken); break;
    case Action::Clear: setMode(graphic, Mode::Cleared); break;
    case Action::Auto: setMode(graphic, Mode::Auto); break;
    case Action::Hold: setMode(graphic, Mode::Held); break;
    case Action::Next: {
        const qint32 rows = before.content->rows;
        s.pageFirst = s.pageFirst + PageRows > rows ? 1 : s.pageFirst + PageRows;
        break;
    }
    case Action::First: s.pageFirst = 1; break;
    }
    const Shown after = shown(graphic);
    qCInfo(lcOnAir).noquote() << source << nameOf(action) << nameOf(graphic) << "->" << nameOf(after.mode)
                              << (after.onAir ? "on air" : "off air") << "page from" << after.pageFirst;
    emit changed(graphic);
    return true;
}

void OnAirModel::clearAll(const QString &source)
{
    qCInfo(lcOnAir).noquote() << source << "cleared every graphic";
    for (Graphic graphic : Graphics) {
        const bool wasCleared = mode(graphic) == Mode::Cleared;
        setMode(graphic, Mode::Cleared);
        if (!wasCleared)
            emit changed(graphic);
    }
}

QByteArray OnAirModel::toJson() const
{
    // Written by hand: the content is JSON already, and goes in as it is.
    QByteArray out = "{\"pageRows\":" + QByteArray::number(PageRows) + ",\"graphics\":{";
    bool first = true;
    for (Graphic graphic : Graphics) {
        const Shown s = shown(graphic);
        if (!first)
            out += ',';
        first = false;
        out += '"' + nameOf(graphic).toLatin1() + "\":{\"mode\":\"" + nameOf(s.mode).toLatin1() + "\",\"onAir\":"
               + (s.onAir ? "true" : "false");
        if (pages(graphic))
            out += ",\"page\":{\"first\":" + QByteArray::number(s.pageFirst) + ",\"rows\":"
                   + QByteArray::number(s.content->rows) + '}';
        out += ",\"content\":" + (s.content->json.isEmpty() ? QByteArray("null") : s.content->json) + '}';
    }
    out += "}}";
    return out;
}
