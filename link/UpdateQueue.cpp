#include "link/UpdateQueue.h"

#include "core/SortedTextList.h"

UpdateQueue::UpdateQueue(SortedTextList &pendingUpdates, const bool &transferBusy, Fetch fetch)
    : m_pendingUpdates(pendingUpdates), m_transferBusy(transferBusy), m_fetch(std::move(fetch))
{
    m_timer.setInterval(IntervalMs);
    // A coarse timer may fire up to 5 % late, which would show on air as delay.
    m_timer.setTimerType(Qt::PreciseTimer);
}

void UpdateQueue::switchTimerOn()
{
    if (!m_timer.isActive())
        m_timer.start();
}

void UpdateQueue::tick()
{
    if (m_transferBusy)
        return;
    if (m_pendingUpdates.isEmpty()) {
        m_timer.stop();
        return;
    }
    m_fetch(m_pendingUpdates.takeFirst());
}
