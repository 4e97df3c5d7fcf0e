// Arbitrary bytes as a received datagram: the grammar and the handling that
// sorts it into the update queue or the host list, under a host filter.

#include "core/SortedTextList.h"
#include "link/DatagramHandler.h"
#include "link/MessageText.h"

#include <QLocale>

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
    QString hostFilter = u"Pool-A"_s;
    SortedTextList pendingUpdates{English};
    SortedTextList discoveredHosts{English};
    bool timerOn = false;
    DatagramHandler handler{hostFilter, pendingUpdates, discoveredHosts, [this] { timerOn = true; }};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Receiver receiver;
    const QByteArrayView datagram(reinterpret_cast<const char *>(data), qsizetype(size));
    checkGrammar(datagram);

    const qsizetype queuedBefore = receiver.pendingUpdates.count();
    receiver.timerOn = false;
    receiver.handler.handle(datagram);
    // One datagram queues one notification at most, and asks for the timer.
    const qsizetype queued = receiver.pendingUpdates.count() - queuedBefore;
    check(queued == 0 || queued == 1);
    if (queued == 1)
        check(receiver.timerOn);

    // Whatever was queued is a whole notification the transfer can use.
    for (const QString &entry : receiver.pendingUpdates.entries()) {
        const QStringList fields = MessageText::splitFields(entry);
        check(fields.size() >= 5 && fields.at(0) == "UPDATE"_L1 && !fields.at(4).isEmpty());
        check(fields.at(2) == receiver.hostFilter || fields.at(3) == "0"_L1);
    }
    for (const QString &host : receiver.discoveredHosts.entries())
        check(!host.isEmpty());
    check(sortedWithoutDuplicates(receiver.pendingUpdates));
    check(sortedWithoutDuplicates(receiver.discoveredHosts));

    if (receiver.pendingUpdates.count() + receiver.discoveredHosts.count() > 64) {
        receiver.pendingUpdates.clear();
        receiver.discoveredHosts.clear();
    }
    return 0;
}
