#include "link/UpdateQueue.h"

#include "core/LogCategories.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

UpdateQueue::UpdateQueue(const QLocale &collation, Busy transferBusy, Fetch fetch)
    : m_pendingUpdates(collation), m_transferBusy(std::move(transferBusy)), m_fetch(std::move(fetch))
{
    m_timer.setInterval(IntervalMs);
    // A coarse timer may fire up to 5 % late, which would show on air as delay.
    m_timer.setTimerType(Qt::PreciseTimer);

    m_dropWarning.setSingleShot(true);
    m_dropWarning.setInterval(DropWarningIntervalMs);
    QObject::connect(&m_dropWarning, &QTimer::timeout, &m_dropWarning, [this] { reportDrops(); });
}

void UpdateQueue::switchTimerOn()
{
    if (!m_timer.isActive())
        m_timer.start();
}

void UpdateQueue::add(const QString &messageText, const QString &sender)
{
    if (!m_pendingUpdates.contains(messageText)) {
        if (m_pendingUpdates.count() < MaxPending) {
            m_pendingUpdates.add(messageText);
            remember(messageText, sender);
        } else {
            addFull(messageText, sender);
        }
    }
    switchTimerOn();
}

// Whoever holds the most entries pays for a full queue, so a host that sends
// a few at a time always gets in, and memory stays bounded whatever a
// flooding sender does.
void UpdateQueue::addFull(const QString &messageText, const QString &sender)
{
    qsizetype most = 0;
    for (const qsizetype entries : std::as_const(m_entriesOf))
        most = std::max(most, entries);
    if (m_entriesOf.value(sender) >= most) {
        m_flooding.insert(sender);
        qCDebug(lcLink).noquote() << u"Update queue full: dropped \"%1\" from %2, which holds the most entries"_s
                                         .arg(messageText, sender);
        noteDrop(sender);
        return;
    }
    // The fullest sender's last entry, the one it would have waited longest for.
    qsizetype victim = m_pendingUpdates.count() - 1;
    while (m_entriesOf.value(senderOf(m_pendingUpdates.at(victim))) != most)
        --victim;
    const QString fullest = senderOf(m_pendingUpdates.at(victim));
    m_flooding.insert(fullest);
    const QString dropped = take(victim);
    qCDebug(lcLink).noquote() << u"Update queue full: dropped \"%1\" from %2 to make room for one from %3"_s
                                     .arg(dropped, fullest, sender);
    noteDrop(fullest);
    m_pendingUpdates.add(messageText);
    remember(messageText, sender);
}

void UpdateQueue::clear()
{
    m_pendingUpdates.clear();
    m_senderOf.clear();
    m_entriesOf.clear();
    m_flooding.clear();
}

void UpdateQueue::tick()
{
    if (m_held || m_transferBusy())
        return;
    if (m_pendingUpdates.isEmpty()) {
        m_timer.stop();
        return;
    }
    const QString entry = take(nextIndex());
    qCDebug(lcLink).noquote() << "fetching" << entry << "," << m_pendingUpdates.count() << "still queued";
    m_fetch(entry);
}

qsizetype UpdateQueue::nextIndex() const
{
    if (m_flooding.isEmpty())
        return 0;
    for (qsizetype i = 0; i < m_pendingUpdates.count(); ++i)
        if (!m_flooding.contains(senderOf(m_pendingUpdates.at(i))))
            return i;
    return 0;
}

QString UpdateQueue::take(qsizetype index)
{
    const QString entry = m_pendingUpdates.takeAt(index);
    const auto known = m_senderOf.constFind(entry);
    if (known != m_senderOf.cend()) {
        const QString sender = *known;
        m_senderOf.erase(known);
        if (--m_entriesOf[sender] == 0) {
            m_entriesOf.remove(sender);
            m_flooding.remove(sender);
        }
    }
    return entry;
}

void UpdateQueue::remember(const QString &entry, const QString &sender)
{
    m_senderOf.insert(entry, sender);
    ++m_entriesOf[sender];
}

void UpdateQueue::noteDrop(const QString &sender)
{
    ++m_dropsUnreported;
    m_lastDropSender = sender;
    if (!m_dropWarning.isActive())
        reportDrops();
}

void UpdateQueue::reportDrops()
{
    if (m_dropsUnreported == 0) {
        m_dropWarning.stop();
        return;
    }
    qCWarning(lcLink).noquote()
        << u"Update queue full (%1 entries): %2 notification(s) dropped, the last from %3; "
           "a sender that overfills the queue waits behind the other hosts"_s
               .arg(MaxPending)
               .arg(m_dropsUnreported)
               .arg(m_lastDropSender);
    m_dropsUnreported = 0;
    m_dropWarning.start();
}
