#include "overlays/OverlayDisplay.h"

#include "core/WindowStacking.h"
#include "overlays/DiveFrame.h"
#include "overlays/Individual.h"
#include "overlays/Judges.h"
#include "overlays/Result.h"
#include "overlays/Start.h"
#include "overlays/Synchro.h"

namespace {
template <typename Variant>
void destroy(QPointer<Variant> &variant)
{
    if (!variant)
        return;
    Variant *doomed = variant;
    variant.clear();
    delete doomed; // writes its position; the frame stays on screen
}
} // namespace

OverlayDisplay::OverlayDisplay(OverlayContext &dm, QWidget *owner, TfrmResult &rankList, TfrmStart &startList,
                               TfrmJudges &judgePanel)
    : m_dm(dm), m_owner(owner), m_rankList(rankList), m_startList(startList), m_judgePanel(judgePanel)
{
    // A capture by caption or id finds it from the first second, in the
    // background colour, rather than the desktop.
    m_frame = new DiveFrame(m_dm, m_owner);
    m_frame->show();
}

OverlayDisplay::~OverlayDisplay()
{
    destroyDiveWindow();
}

void OverlayDisplay::destroyDiveWindow()
{
    destroy(m_individual);
    destroy(m_synchro);
    delete m_frame.data();
}

DiveFrame *OverlayDisplay::diveFrame() const
{
    return m_frame;
}

TfrmIndividual *OverlayDisplay::individual() const
{
    return m_individual;
}

TfrmSynchro *OverlayDisplay::synchro() const
{
    return m_synchro;
}

DiveWindow *OverlayDisplay::diveWindow() const
{
    if (m_individual)
        return m_individual;
    return m_synchro;
}

void OverlayDisplay::DoColours()
{
    if (m_frame)
        m_frame->DoColours();
    if (DiveWindow *dive = diveWindow())
        dive->DoColours();
    m_rankList.DoColours();
    m_startList.DoColours();
    m_judgePanel.DoColours();
}

void OverlayDisplay::showOverlays()
{
    m_rankList.showAgain();
    m_startList.showAgain();
    m_judgePanel.showAgain();
    if (m_frame)
        m_frame->showAgain();
}

void OverlayDisplay::showDiveWindow(bool synchro)
{
    if (!m_frame)
        m_frame = new DiveFrame(m_dm, m_owner);
    // The old variant goes first, so the new one opens where it was.
    if (synchro) {
        destroy(m_individual);
        if (!m_synchro) {
            m_synchro = new TfrmSynchro(m_dm, *m_frame);
            m_frame->hold(m_synchro);
        }
    } else {
        destroy(m_synchro);
        if (!m_individual) {
            m_individual = new TfrmIndividual(m_dm, *m_frame);
            m_frame->hold(m_individual);
        }
    }
    m_frame->show();
    WindowStacking::raiseBehindOperator(*m_frame);
}

void OverlayDisplay::updateSynchroPair()
{
    if (m_synchro)
        m_synchro->DoUpdate();
}

void OverlayDisplay::refreshDiveVisibility(bool synchro)
{
    if (synchro) {
        if (m_synchro)
            m_synchro->DoVisibility();
    } else if (m_individual) {
        m_individual->DoVisibility();
    }
}

void OverlayDisplay::refreshRankList()
{
    m_rankList.showAgain();
    m_rankList.DoUpdate();
}

void OverlayDisplay::refreshStartList()
{
    m_startList.showAgain();
    m_startList.DoUpdate();
}

void OverlayDisplay::refreshJudgePanel()
{
    m_judgePanel.showAgain();
    m_judgePanel.DoUpdate();
}

void OverlayDisplay::closeListQueries()
{
    m_rankList.closeQuery();
    m_startList.closeQuery();
    m_judgePanel.closeQuery();
}

void OverlayDisplay::setNextPageEnabled(bool enabled)
{
    if (m_nextPage)
        m_nextPage(enabled);
}
