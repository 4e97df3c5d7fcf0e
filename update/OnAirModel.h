#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// What each broadcast graphic puts on air, and who decides it: the data
// (auto), the operator (taken, cleared) or nobody (held). The one owner of
// what is on air: the console, the control API, the template calls and the
// pages only call these operations or follow changed(). A run starts with
// every graphic in auto, which is the pages' behaviour before any control.
class OnAirModel : public QObject
{
    Q_OBJECT
public:
    enum class Graphic { Dive, Rank, Start, Judges, Leaderboard, History };
    static constexpr int GraphicCount = 6;
    static constexpr std::array<Graphic, GraphicCount> Graphics{Graphic::Dive,   Graphic::Rank,        Graphic::Start,
                                                                Graphic::Judges, Graphic::Leaderboard, Graphic::History};
    enum class Mode { Auto, Taken, Cleared, Held };
    enum class Action { Take, Clear, Auto, Hold, Next, First };
    static constexpr std::array<Action, 6> Actions{Action::Take, Action::Clear, Action::Auto,
                                                   Action::Hold, Action::Next, Action::First};
    // Rows on one page of a list graphic.
    static constexpr qint32 PageRows = 16;

    // The newest content of one graphic's kind, as the pages draw it.
    struct Content
    {
        // One compact JSON value (written by JsonWriter, so inert anywhere);
        // empty while no record of its kind has come.
        QByteArray json;
        // Whether the data alone would put it on air now (auto's rule).
        bool live = false;
        // Lists: how many rows `json` holds, and what starts a new list
        // (round and event): a new key sends the page back to the first.
        qint32 rows = 0;
        QString listKey;
    };

    // What one graphic shows: the mode, the tally and, held, what it froze.
    struct Shown
    {
        Mode mode = Mode::Auto;
        bool onAir = false;
        // First row of the page, 1-based; 1 for graphics without pages.
        qint32 pageFirst = 1;
        const Content *content = nullptr;
    };

    explicit OnAirModel(QObject *parent = nullptr);

    // The names the pages, the API and the feeds use: dive, rank, start,
    // judges, leaderboard, history; take, clear, auto, hold, next, first.
    static QString nameOf(Graphic graphic);
    static QString nameOf(Mode mode);
    static QString nameOf(Action action);
    static std::optional<Graphic> graphicNamed(QStringView name);
    static std::optional<Action> actionNamed(QStringView name);
    // The lists page; the dive card, the leaderboard and the history do not.
    static bool pages(Graphic graphic);
    // Whether `action` means anything for `graphic` (next and first only for lists).
    static bool applies(Graphic graphic, Action action);

    Shown shown(Graphic graphic) const;
    Mode mode(Graphic graphic) const { return slot(graphic).mode; }
    bool onAir(Graphic graphic) const { return shown(graphic).onAir; }

    // The display step's newest content of `graphic`'s kind, or only a new
    // `live` for content unchanged. A held graphic keeps what it froze.
    void offer(Graphic graphic, Content content);
    void setLive(Graphic graphic, bool live);

    // An operator's action; false, changing nothing, when it does not apply.
    // `source` is logged with it (the console, an address).
    bool apply(Graphic graphic, Action action, const QString &source);
    void clearAll(const QString &source);

    // {"graphics":{"dive":{"mode":..,"onAir":..,"page":{..},"content":..},..},"pageRows":16}
    QByteArray toJson() const;

signals:
    // Once per operation or offer that changed what `graphic` shows or its tally.
    void changed(OnAirModel::Graphic graphic);

private:
    struct Slot
    {
        Graphic graphic = Graphic::Dive;
        Mode mode = Mode::Auto;
        Content newest;
        // While held: what it showed and whether it was on air at the hold.
        Content frozen;
        bool frozenOnAir = false;
        qint32 pageFirst = 1;
        // The list the page belongs to.
        QString pageKey;
    };

    Slot &slot(Graphic graphic) { return m_slots[static_cast<int>(graphic)]; }
    const Slot &slot(Graphic graphic) const { return m_slots[static_cast<int>(graphic)]; }
    void setMode(Graphic graphic, Mode mode);
    static void keepPage(Slot &slot, const Content &shows);

    std::array<Slot, GraphicCount> m_slots;
};
