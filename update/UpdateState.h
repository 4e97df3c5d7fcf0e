#pragma once

#include <QtGlobal>

// The modes of a record the program acts on, as the host sends them. A
// record of any other mode is kept as the number it came with.
enum class RecordMode : qint32 {
    None = 0, // no record yet
    Dive = 1,
    RankList = 2,
    StartList = 6,
    JudgePanel = 7,
};

// What the last import left for the display step and the paging.
struct UpdateState
{
    // Mode of the last record that went in whole, or of a later one whose
    // mode the import does not act on. A record that fails leaves it.
    RecordMode CurrentMode = RecordMode::None;
    // TempResult rows after the last record that went in.
    qint32 EntryCount = 0;
    // The last record's Synch column: a synchronised-pair event.
    bool SynchFlag = false;
};
