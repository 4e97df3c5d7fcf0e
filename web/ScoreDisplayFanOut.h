#pragma once

#include "update/ScoreDisplay.h"

#include <QList>

// Hands every call of the display step to several displays, in the order given.
class ScoreDisplayFanOut : public ScoreDisplay
{
public:
    // Null entries are skipped.
    explicit ScoreDisplayFanOut(QList<ScoreDisplay *> displays);

    void showDiveWindow(bool synchro) override;
    void updateSynchroPair() override;
    void refreshDiveVisibility(bool synchro) override;
    void refreshRankList() override;
    void refreshStartList() override;
    void refreshJudgePanel() override;
    void closeListQueries() override;
    void setNextPageEnabled(bool enabled) override;

private:
    template <typename Call>
    void each(Call &&call);

    QList<ScoreDisplay *> m_displays;
};
