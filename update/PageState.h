#pragma once

#include <QString>
#include <QtGlobal>

// The page of rows the start and rank lists show, and what resets it.
struct PageState
{
    static constexpr qint32 PageSize = 16;
    static constexpr qint32 LastPageRound = 103;

    qint32 PageFirst = 1; // 1-based, inclusive
    qint32 PageLast = PageSize;
    qint32 LastRound = 0;
    QString LastEventTitle;

    void reset()
    {
        PageFirst = 1;
        PageLast = PageSize;
    }
};
