#pragma once

#include "core/SortedTextList.h"
#include "link/HostStanding.h"
#include "link/TransferOutcome.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

// The update queue: PendingUpdates drained one entry per tick of the 70 ms
// update timer while no transfer runs. The timer's owner connects its timeout
// to a guarded handler that calls tick(), so an error of the fetch reaches
// the crash reporter, and tells transferEnded() how each transfer ended.
//
// A fetch always takes the host's current file, so the queue holds at most
// one entry per host address (field 4): a notification for an address
// already queued adds nothing. Each tick fetches, of the entries whose host
// is not backed off (HostStanding), the first in text order whose host is
// in good standing; failing that, the first of a sender that did not
// overfill the queue; failing that, entry 0 of the rest. While a transfer
// for a host not in good standing runs and one in good standing waits, the
// running one gives way and its entry goes back in the queue.
//
// The queue holds at most MaxPending entries. When it is full, a
// notification from a sender that holds fewer entries than the fullest
// sender, or one for a host in good standing, takes the place of that
// sender's last entry for a host not in good standing; one from a fullest
// sender is dropped. A sender that overfilled the queue is fetched only when
// no one else waits, until it holds nothing.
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
    // Stops the running transfer at once, its transferEnded() included.
    using GiveWay = std::function<void()>;

    // `collation` orders the entries; `clock` is the hosts' standing's.
    UpdateQueue(const QLocale &collation, Busy transferBusy, Fetch fetch, GiveWay giveWay = {},
                HostStanding::Clock clock = {});
    UpdateQueue(const UpdateQueue &) = delete;
    UpdateQueue &operator=(const UpdateQueue &) = delete;

    // The update timer: 70 ms, disabled at start.
    QTimer &timer() { return m_timer; }
    const QTimer &timer() const { return m_timer; }

    // Enables the timer unless it already runs; a running timer keeps its
    // phase, so a stream of notifications cannot put the next tick off.
    void switchTimerOn();

    // Queues an accepted notification from `sender`, the address the datagram
    // came from (not a text the sender wrote), and switches the timer on. One
    // for a host address already queued changes nothing.
    void add(const QString &messageText, const QString &sender);

    // Empties the queue and forgets every sender; the hosts' standing stays.
    void clear();

    // The queued notifications, in the order they are fetched when no sender floods.
    const SortedTextList &PendingUpdates() const { return m_pendingUpdates; }

    // Held, ticks fetch nothing, as while a transfer runs: lets a test look
    // at what was accepted before it is fetched.
    void setHeld(bool held) { m_held = held; }

    // One tick: while a transfer runs, nothing but asking it to give way (see
    // above); the timer switched off when the queue is empty; otherwise one
    // entry taken off the queue and its fetch started, if any host queued is
    // not backed off. The entry is not put back when the fetch raises: its
    // host counts as failed and the error propagates.
    void tick();

    // The end of the transfer the last tick started.
    void transferEnded(TransferOutcome outcome);

    const HostStanding &standing() const { return m_standing; }
    // The host address key of a notification's field 4.
    static QString hostOf(const QString &messageText);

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
    struct Running
    {
        QString entry;
        QString sender;
        QString host;
    };

    void addFull(const QString &messageText, const QString &sender, const QString &host);
    void insert(const QString &messageText, const QString &sender, const QString &host);
    qsizetype victimOf(qsizetype most, bool anySender) const;
    qsizetype nextIndex() const;
    bool goodHostWaits() const;
    QString take(qsizetype index);
    void noteDrop(const QString &sender);

    SortedTextList m_pendingUpdates;
    Busy m_transferBusy;
    Fetch m_fetch;
    GiveWay m_giveWay;
    HostStanding m_standing;
    std::optional<Running> m_running;
    bool m_held = false;
    QTimer m_timer;

    QHash<QString, QString> m_senderOf;       // entry -> sender
    QHash<QString, QString> m_hostOf;         // entry -> host address key
    QSet<QString> m_hostsQueued;
    QHash<QString, qsizetype> m_entriesOf;    // sender -> entries queued
    QSet<QString> m_flooding;

    QTimer m_dropWarning;
    qint64 m_dropsUnreported = 0;
    QString m_lastDropSender;
};
