#pragma once

// What the display step asks of the overlay windows; the windows layer
// implements it, tests fake it.
class ScoreDisplay
{
public:
    virtual ~ScoreDisplay() = default;

    // Destroys the other dive window if it exists, creates this one if it
    // does not, and shows it in front.
    virtual void showDiveWindow(bool synchro) = 0;
    // The synchro window's pair label.
    virtual void updateSynchroPair() = 0;
    // The banner (and the "m") of the dive window for `synchro`; nothing when
    // that window does not exist.
    virtual void refreshDiveVisibility(bool synchro) = 0;

    virtual void refreshRankList() = 0;
    virtual void refreshStartList() = 0;
    virtual void refreshJudgePanel() = 0;
    // A closed list shows no rows until its next refresh.
    virtual void closeListQueries() = 0;

    virtual void setNextPageEnabled(bool enabled) = 0;
};
