#pragma once

#include "update/OnAirModel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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
    };

    explicit GraphicContent(PageContext &dm);

    void update(const OverlayState &state, const Fresh &fresh);

private:
    // The last dive record as it went in, its captions left to the language.
    struct DiveShot
    {
        bool present = false;
        bool synchro = false;
        QByteArray values;
        QByteArray valueTexts;
        QString pairLabel;
        QString bannerText;
        bool bannerShown = false;
        bool boardUnitShown = false;
    };
    // The last list of one kind: every row, in the window's order.
    struct ListShot
    {
        bool present = false;
        QString eventTitle;
        qint64 round = 0;
        qint32 entryCount = 0;
        QList<QStringList> rows;
    };

    ListShot listShot(const QList<QStringList> &rows) const;
    void offerDive(const OverlayState &state, bool live);
    void offerList(OnAirModel::Graphic graphic, const ListShot &shot, const QStringList &columns, const QString &title, bool live);

    PageContext &m_dm;
    DiveShot m_dive;
    ListShot m_rank;
    ListShot m_start;
    ListShot m_judges;
    ListShot m_leaders;
};
