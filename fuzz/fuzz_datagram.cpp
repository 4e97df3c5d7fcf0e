// Arbitrary bytes as a received datagram: the grammar and the handling that
// sorts it into the update queue or the host list, under a host filter, from
// one of a few senders so that the queue also fills up.

#include "core/SortedTextList.h"
#include "link/DatagramHandler.h"
#include "link/MessageText.h"
#include "link/UpdateQueue.h"

#include <QCoreApplication>

#include <QLocale>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

const QLocale English(QLocale::English, QLocale::UnitedStates);

// Built again entry by entry, the list comes out the same: it is in order and
// holds no two entries the list itself takes for equal.
bool sortedWithoutDuplicates(const SortedTextList &list)
{
    static SortedTextList again(English);
    again.clear();
    for (const QString &entry : list.entries())
        check(again.add(entry));
    return again.entries() == list.entries();
}

void checkGrammar(QByteArrayView datagram)
{
    const std::optional<MessageText> message = MessageText::fromDatagram(datagram);
    if (!message)
        return;
    check(datagram.size() <= MessageText::MaxDatagramSize);
    // The message text is the head of the decoded text, before the marker.
    const QString decoded = QString::fromUtf8(datagram);
    check(decoded.contains(message->text() + "|^"_L1) || decoded.contains(message->text() + u'^'));
    check(message->fields().join(u'|') == message->text());
    check(message->fields().isEmpty() == message->text().isEmpty());
    if (message->kind() == MessageText::Kind::UpdateNotification)
        check(message->field(0) == "UPDATE"_L1);
    if (message->kind() == MessageText::Kind::HostAnnouncement)
        check(message->field(0) == "TARNWELL"_L1);
}

// Lives across inputs, so the lists see many entries; emptied now and then.
struct Receiver
{
    const QString hostFilter = u"Pool-A"_s;
    UpdateQueue queue{English, [] { return false; }, [](const QString &) {}};
    DatagramHandler handler{English, [this](const QString &text, const QString &sender) { queue.add(text, sender); }};
    Receiver() { handler.setHostFilter(hostFilter); }
    int inputs = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The queue's timers need a thread with an event dispatcher.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Receiver receiver;
    const QByteArrayView datagram(reinterpret_cast<const char *>(data), qsizetype(size));
    checkGrammar(datagram);

    const QHostAddress sender(0x0a000000u + (size > 0 ? data[0] % 3u : 0u));
    const qsizetype queuedBefore = receiver.queue.PendingUpdates().count();
    receiver.queue.timer().stop();
    receiver.handler.handle(datagram, sender);
    // One datagram queues one notification at most, and asks for the timer;
    // a full queue stays full.
    const qsizetype queued = receiver.queue.PendingUpdates().count() - queuedBefore;
    check(queued == 0 || queued == 1);
    check(receiver.queue.PendingUpdates().count() <= UpdateQueue::MaxPending);
    if (queued == 1)
        check(receiver.queue.timer().isActive());
    for (const QString &entry : receiver.queue.PendingUpdates().entries())
        check(!receiver.queue.senderOf(entry).isEmpty());
    // A sender is held back only while it holds something.
    for (const QString &flooder : receiver.queue.flooding())
        check(std::any_of(receiver.queue.PendingUpdates().entries().cbegin(), receiver.queue.PendingUpdates().entries().cend(),
                          [&](const QString &entry) { return receiver.queue.senderOf(entry) == flooder; }));

    // Whatever was queued is a whole notification the transfer can use.
    for (const QString &entry : receiver.queue.PendingUpdates().entries()) {
        const QStringList fields = MessageText::splitFields(entry);
        check(fields.size() >= 5 && fields.at(0) == "UPDATE"_L1 && !fields.at(4).isEmpty());
        check(fields.at(2) == receiver.hostFilter || fields.at(3) == "0"_L1);
    }
    for (const QString &host : receiver.handler.DiscoveredHosts().entries())
        check(!host.isEmpty());
    check(sortedWithoutDuplicates(receiver.queue.PendingUpdates()));
    check(sortedWithoutDuplicates(receiver.handler.DiscoveredHosts()));

    if (receiver.handler.DiscoveredHosts().count() > 64)
        receiver.handler.clearDiscoveredHosts();
    if (++receiver.inputs % 1024 == 0)
        receiver.queue.clear();
    else if (receiver.inputs % 3 == 0 && !receiver.queue.PendingUpdates().isEmpty())
        receiver.queue.tick();
    return 0;
}
