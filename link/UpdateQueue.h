#pragma once

#include <QString>
#include <QTimer>

#include <functional>

class SortedTextList;

// The update queue: PendingUpdates drained one entry per tick of the 70 ms
// update timer while no transfer runs. The timer's owner connects its timeout
// to a guarded handler that calls tick(), so an error of the fetch reaches
// the crash reporter.
class UpdateQueue
{
public:
    static constexpr int IntervalMs = 70;

    // Starts one transfer, which keeps TransferBusy true until it and its
    // import have ended; may raise.
    using Fetch = std::function<void(const QString &messageText)>;

    UpdateQueue(SortedTextList &pendingUpdates, const bool &transferBusy, Fetch fetch);
    UpdateQueue(const UpdateQueue &) = delete;
    UpdateQueue &operator=(const UpdateQueue &) = delete;

    // The update timer: 70 ms, disabled at start.
    QTimer &timer() { return m_timer; }
    const QTimer &timer() const { return m_timer; }

    // Enables the timer unless it already runs; a running timer keeps its
    // phase, so a stream of notifications cannot put the next tick off.
    void switchTimerOn();

    // One tick: nothing while a transfer runs; the timer switched off when the
    // queue is empty; otherwise entry 0 taken off the queue and its fetch
    // started. The entry is not put back when the fetch raises; the error
    // propagates.
    void tick();

private:
    SortedTextList &m_pendingUpdates;
    const bool &m_transferBusy;
    Fetch m_fetch;
    QTimer m_timer;
};
