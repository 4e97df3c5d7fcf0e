#include "web/ScoreDisplayFanOut.h"

ScoreDisplayFanOut::ScoreDisplayFanOut(QList<ScoreDisplay *> displays)
{
    for (ScoreDisplay *display : displays) {
        if (display)
            m_displays.append(display);
    }
}

template <typename Call>
void ScoreDisplayFanOut::each(Call &&call)
{
    // An error in one display ends the step as it would without the others.
    for (ScoreDisplay *display : std::as_const(m_displays))
        call(*display);
}

void ScoreDisplayFanOut::showDiveWindow(bool synchro)
{
    each([synchro](ScoreDisplay &display) { display.showDiveWindow(synchro); });
}

void ScoreDisplayFanOut::updateSynchroPair()
{
    each([](ScoreDisplay &display) { display.updateSynchroPair(); });
}

void ScoreDisplayFanOut::refreshDiveVisibility(bool synchro)
{
    each([synchro](ScoreDisplay &display) { display.refreshDiveVisibility(synchro); });
}

void ScoreDisplayFanOut::refreshRankList()
{
    each([](ScoreDisplay &display) { display.refreshRankList(); });
}

void ScoreDisplayFanOut::refreshStartList()
{
    each([](ScoreDisplay &display) { display.refreshStartList(); });
}

void ScoreDisplayFanOut::refreshJudgePanel()
{
    each([](ScoreDisplay &display) { display.refreshJudgePanel(); });
}

void ScoreDisplayFanOut::closeListQueries()
{
    each([](ScoreDisplay &display) { display.closeListQueries(); });
}

void ScoreDisplayFanOut::setNextPageEnabled(bool enabled)
{
    each([enabled](ScoreDisplay &display) { display.setNextPageEnabled(enabled); });
}
