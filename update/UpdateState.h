#pragma once

#include <QtGlobal>

// What the last import left for the display step and the paging.
struct UpdateState
{
    // Mode of the last record whose mode item was a number: 1 dive, 2 rank
    // list, 6 start list, 7 judge panel.
    qint32 CurrentMode = 0;
    // TempResult rows after the last import that reached its entries.
    qint32 EntryCount = 0;
    // The last record's Synch column: a synchronised-pair event.
    bool SynchFlag = false;
};
