#pragma once

#include "archive/DiveHistory.h"
#include "update/OnAirModel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class OverlayState;
class PageContext;

// What each broadcast graphic would put on air, built after a display step
// from the parts it refreshed and offered to the on-air model: new content
// only when a record of its kind brought some (or the captions changed with
// the language), whether the data alone would show it after every step.
class GraphicContent
{
public:
    // The parts of the overlay state that changed since the last update.
    struct Fresh
    {
        bool dive = false;
        bool rank = false;
        bool start = false;
        bool judges = false;
        // The captions and titles: every graphic's content is written again.
        bool texts = false;
        // A record went in (else the lists were refreshed by paging).
        bool record = false;
    };

    // A list graphic carries at most this many rows (63 pages of 16): every
    // page is sent the whole content at every change, and no event comes
    // near it.
    static constexpr qsizetype MostRows = 1000;

    explicit GraphicContent(PageContext &dm);

    void update(const OverlayState &state, const Fresh &fresh);
    // Every record the store saved, before any display step: several may
    // go in between two, and each dive counts.
    void recordSaved();

    // The event's dives so far for the state document: the diver on air and
    // the standing after each round; empty before the first dive record.
    const QByteArray &historyJson() const { return m_historyJson; }

private:
    // The last dive record as it went in, its captions left to the language.
    struct DiveShot
    {
        bool present = false;
        bool synchro = false;
        QByteArray values;
        QByteArray valueTexts;
        QString pairLabel;
        int bannerIndex = 0;
        bool boardUnitShown = false;
    };
    // The last list of one kind: every row, in the window's order.
    struct ListShot
    {
        bool present = false;
        QString eventTitle;
        // The round of the record's last entry.
        qint32 round = 0;
        qint32 entryCount = 0;
        // The event's number of rounds as the record gives it, 0 when it gives none.
        qint32 rounds = 0;
        QList<QStringList> rows;
        // The title it was last offered with.
        QString title;
    };

    // Whether the list is another than the shot held; it then takes its place.
    bool refresh(ListShot &shot, const QList<QStringList> &rows, bool record) const;
    void offerDive(const OverlayState &state, bool live);
    void offerList(const OverlayState &state, OnAirModel::Graphic graphic, ListShot &shot, const QStringList &columns,
                   const QString &title, bool live);

    // Each dive record goes into the event's history; a new event is first
    // read from today's archive, which may lack the last second's records.
    void followHistory(const ScoreBValues &values);
    void writeHistory();
    void offerHistory(const OverlayState &state, bool live);

    PageContext &m_dm;
    DiveShot m_dive;
    ListShot m_rank;
    ListShot m_start;
    ListShot m_judges;
    ListShot m_leaders;
    std::optional<DiveHistory> m_history;
    DiveHistory::Who m_historyWho;
    QByteArray m_historyJson;
    // A dive went into the history since the last update.
    bool m_historyChanged = false;
};
