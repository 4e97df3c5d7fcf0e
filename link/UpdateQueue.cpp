#include "link/UpdateQueue.h"

#include "core/LogCategories.h"
#include "link/MessageText.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

UpdateQueue::UpdateQueue(const QLocale &collation, Busy transferBusy, Fetch fetch, GiveWay giveWay,
                         HostStanding::Clock clock)
    : m_pendingUpdates(collation),
      m_transferBusy(std::move(transferBusy)),
      m_fetch(std::move(fetch)),
      m_giveWay(std::move(giveWay)),
      m_standing(std::move(clock))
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

QString UpdateQueue::hostOf(const QString &messageText)
{
    return HostStanding::keyOf(MessageText::splitFields(messageText).value(4));
}

void UpdateQueue::add(const QString &messageText, const QString &sender)
{
    const QString host = hostOf(messageText);
    if (m_hostsQueued.contains(host))
        qCDebug(lcLink).noquote() << "host" << host << "already queued:" << messageText << "adds nothing";
    else if (m_pendingUpdates.count() < MaxPending)
        insert(messageText, sender, host);
    else
        addFull(messageText, sender, host);
    switchTimerOn();
}

void UpdateQueue::insert(const QString &messageText, const QString &sender, const QString &host)
{
    m_pendingUpdates.add(messageText);
    m_senderOf.insert(messageText, sender);
    m_hostOf.insert(messageText, host);
    m_hostsQueued.insert(host);
    ++m_entriesOf[sender];
}

// Whoever holds the most entries pays for a full queue, so a host that sends
// a few at a time always gets in, and memory stays bounded whatever a
// flooding sender does. A host in good standing keeps its entry, whoever
// sent it, and gets in whoever sends for it.
void UpdateQueue::addFull(const QString &messageText, const QString &sender, const QString &host)
{
    qsizetype most = 0;
    for (const qsizetype entries : std::as_const(m_entriesOf))
        most = std::max(most, entries);
    const bool good = m_standing.isGood(host);
    qsizetype victim = -1;
    if (good || m_entriesOf.value(sender) < most)
        victim = victimOf(most, false);
    if (victim < 0 && good)
        victim = victimOf(most, true);
    if (victim < 0) {
        m_flooding.insert(sender);
        qCDebug(lcLink).noquote() << u"Update queue full: dropped \"%1\" from %2, which holds the most entries"_s
                                         .arg(messageText, sender);
        noteDrop(sender);
        return;
    }
    const QString fullest = senderOf(m_pendingUpdates.at(victim));
    m_flooding.insert(fullest);
    const QString dropped = take(victim);
    qCDebug(lcLink).noquote() << u"Update queue full: dropped \"%1\" from %2 to make room for one from %3"_s
                                     .arg(dropped, fullest, sender);
    noteDrop(fullest);
    insert(messageText, sender, host);
}

// The last entry, for a host not in good standing, of a sender holding
// `most` entries (or of any sender); -1 when there is none.
qsizetype UpdateQueue::victimOf(qsizetype most, bool anySender) const
{
    for (qsizetype i = m_pendingUpdates.count() - 1; i >= 0; --i) {
        const QString &entry = m_pendingUpdates.at(i);
        if ((anySender || m_entriesOf.value(senderOf(entry)) == most) && !m_standing.isGood(m_hostOf.value(entry)))
            return i;
    }
    return -1;
}

void UpdateQueue::clear()
{
    m_pendingUpdates.clear();
    m_senderOf.clear();
    m_hostOf.clear();
    m_hostsQueued.clear();
    m_entriesOf.clear();
    m_flooding.clear();
}

void UpdateQueue::tick()
{
    if (m_held)
        return;
    if (m_transferBusy()) {
        if (m_running && !m_standing.isGood(m_running->host) && goodHostWaits() && m_giveWay) {
            qCDebug(lcLink).noquote() << "the transfer from" << m_running->host
                                      << "gives way to a host in good standing";
            m_giveWay();
        }
        return;
    }
    m_running.reset(); // a fetch that never told its end
    if (m_pendingUpdates.isEmpty()) {
        m_timer.stop();
        return;
    }
    const qsizetype index = nextIndex();
    if (index < 0)
        return; // every host queued is backed off; the timer runs on
    const QString sender = senderOf(m_pendingUpdates.at(index));
    const QString host = m_hostOf.value(m_pendingUpdates.at(index));
    const QString entry = take(index);
    qCDebug(lcLink).noquote() << "fetching" << entry << "," << m_pendingUpdates.count() << "still queued";
    m_running = Running{entry, sender, host};
    try {
        m_fetch(entry);
    } catch (...) {
        transferEnded(TransferOutcome::HostFailed);
        throw;
    }
}

void UpdateQueue::transferEnded(TransferOutcome outcome)
{
    if (!m_running)
        return;
    const Running ended = *std::exchange(m_running, std::nullopt);
    m_standing.note(ended.host, outcome);
    // Still news: back in the queue, unless the host is queued again meanwhile.
    if (outcome == TransferOutcome::GaveWay)
        add(ended.entry, ended.sender);
}

qsizetype UpdateQueue::nextIndex() const
{
    enum Rank { Good, Fair, Flooding, None };
    Rank best = None;
    qsizetype found = -1;
    for (qsizetype i = 0; i < m_pendingUpdates.count() && best != Good; ++i) {
        const QString &entry = m_pendingUpdates.at(i);
        const HostStanding::Standing standing = m_standing.standing(m_hostOf.value(entry));
        if (standing == HostStanding::Standing::BackedOff)
            continue;
        const Rank rank = standing == HostStanding::Standing::Good ? Good
                          : m_flooding.contains(senderOf(entry))   ? Flooding
                                                                   : Fair;
        if (rank < best) {
            best = rank;
            found = i;
        }
    }
    return found;
}

bool UpdateQueue::goodHostWaits() const
{
    for (const QString &host : m_hostsQueued)
        if (m_standing.isGood(host))
            return true;
    return false;
}

QString UpdateQueue::take(qsizetype index)
{
    const QString entry = m_pendingUpdates.takeAt(index);
    m_hostsQueued.remove(m_hostOf.take(entry));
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
