#pragma once

#include "core/SortedTextList.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>

// The update queue: PendingUpdates drained one entry per tick of the 70 ms
// update timer while no transfer runs. The timer's owner connects its timeout
// to a guarded handler that calls tick(), so an error of the fetch reaches
// the crash reporter.
//
// The queue holds at most MaxPending entries. Below that it is a plain sorted
// list: entry 0 is fetched first. When it is full, a notification from a
// sender that holds fewer entries than the fullest sender takes the place of
// that sender's last entry; one from a fullest sender is dropped. A sender
// that overfilled the queue is fetched only when no one else waits, until it
// holds nothing: however its texts sort and however fast it sends, another
// host's notification goes ahead of all of them, fetched at the next tick
// unless others of its kind sort before it.
class UpdateQueue
{
public:
    static constexpr int IntervalMs = 70;
    // A venue sends a few notifications a second and the ticks fetch 14, so a
    // real queue holds one or two. Full, it holds at most 64 datagrams of
    // 8192 bytes: 1 MiB of text.
    static constexpr qsizetype MaxPending = 64;
    // Drops are logged one by one at debug level, and as one warning at once
    // and then at most one per interval for all dropped meanwhile.
    static constexpr int DropWarningIntervalMs = 10000;

    // Starts one transfer, which keeps TransferBusy true until it and its
    // import have ended; may raise.
    using Fetch = std::function<void(const QString &messageText)>;
    // Whether a transfer runs now; asked at every tick.
    using Busy = std::function<bool()>;

    // `collation` orders the entries.
    UpdateQueue(const QLocale &collation, Busy transferBusy, Fetch fetch);
    UpdateQueue(const UpdateQueue &) = delete;
    UpdateQueue &operator=(const UpdateQueue &) = delete;

    // The update timer: 70 ms, disabled at start.
    QTimer &timer() { return m_timer; }
    const QTimer &timer() const { return m_timer; }

    // Enables the timer unless it already runs; a running timer keeps its
    // phase, so a stream of notifications cannot put the next tick off.
    void switchTimerOn();

    // Queues an accepted notification from `sender`, the address the datagram
    // came from (not a text the sender wrote), and switches the timer on. A
    // duplicate of a queued entry changes nothing.
    void add(const QString &messageText, const QString &sender);

    // Empties the queue and forgets every sender.
    void clear();

    // The queued notifications, in the order they are fetched when no sender floods.
    const SortedTextList &PendingUpdates() const { return m_pendingUpdates; }

    // Held, ticks fetch nothing, as while a transfer runs: lets a test look
    // at what was accepted before it is fetched.
    void setHeld(bool held) { m_held = held; }

    // One tick: nothing while a transfer runs; the timer switched off when the
    // queue is empty; otherwise one entry taken off the queue and its fetch
    // started: entry 0, or the first of a sender that did not overfill the
    // queue. The entry is not put back when the fetch raises; the error
    // propagates.
    void tick();

    // Senders that overfilled the queue and still hold entries.
    const QSet<QString> &flooding() const { return m_flooding; }
    // The sender an entry was queued for; empty for one queued past add().
    QString senderOf(const QString &entry) const { return m_senderOf.value(entry); }

    // Warns of the notifications dropped since the last warning, if any, and
    // then holds further warnings back for an interval. Called by the drop
    // warning timer; public for tests.
    void reportDrops();
    const QTimer &dropWarningTimer() const { return m_dropWarning; }

private:
    void addFull(const QString &messageText, const QString &sender);
    qsizetype nextIndex() const;
    QString take(qsizetype index);
    void remember(const QString &entry, const QString &sender);
    void noteDrop(const QString &sender);

    SortedTextList m_pendingUpdates;
    Busy m_transferBusy;
    Fetch m_fetch;
    bool m_held = false;
    QTimer m_timer;

    QHash<QString, QString> m_senderOf;       // entry -> sender
    QHash<QString, qsizetype> m_entriesOf;    // sender -> entries queued
    QSet<QString> m_flooding;

    QTimer m_dropWarning;
    qint64 m_dropsUnreported = 0;
    QString m_lastDropSender;
};
