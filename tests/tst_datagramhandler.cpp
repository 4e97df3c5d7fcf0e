#include "core/AppError.h"
#include "core/LogFile.h"
#include "core/SortedTextList.h"
#include "link/DatagramHandler.h"
#include "link/UpdateQueue.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
const QLocale English(QLocale::English, QLocale::UnitedStates);

const QHostAddress HostA(u"10.0.0.5"_s);

// The handler's surroundings as the data module holds them.
struct Receiver
{
    bool transferBusy = false;
    QStringList fetched;
    UpdateQueue queue{English, [this] { return transferBusy; }, [this](const QString &text) { fetched.append(text); }};
    DatagramHandler handler{English, [this](const QString &text, const QString &sender) { queue.add(text, sender); }};

    void handle(QByteArrayView datagram, const QHostAddress &from = HostA) { handler.handle(datagram, from); }
};
} // namespace

class tst_DatagramHandler : public QObject
{
    Q_OBJECT
private slots:
    void sortsDatagrams_data();
    void sortsDatagrams();
    void hostFilterAppliesFromTheNextDatagram();
    void queuedUnderTheSendersAddress_data();
    void queuedUnderTheSendersAddress();
    void floodCountsByAddressNotByWhatItWrites();
    void errorWhileHandlingIsDropped();
    void discoveredHostsBounded_data();
    void discoveredHostsBounded();
    void debugLogSaysWhyADatagramWentNowhere_data();
    void debugLogSaysWhyADatagramWentNowhere();
};

void tst_DatagramHandler::sortsDatagrams_data()
{
    QTest::addColumn<QString>("hostFilter");
    QTest::addColumn<QList<QByteArray>>("datagrams");
    QTest::addColumn<QStringList>("pending");
    QTest::addColumn<QStringList>("hosts");

    const QByteArray fromA = "UPDATE|17|Pool-A|1|10.0.0.5|^";
    const QString queuedA = u"UPDATE|17|Pool-A|1|10.0.0.5"_s;
    QTest::newRow("empty filter accepts every host") << QString() << QList{fromA} << QStringList{queuedA}
                                                     << QStringList();
    QTest::newRow("filter accepts its host") << u"Pool-A"_s << QList{fromA} << QStringList{queuedA}
                                             << QStringList();
    QTest::newRow("filter refuses another host")
        << u"Pool-B"_s << QList{fromA} << QStringList() << QStringList();
    QTest::newRow("filter compares letter case")
        << u"pool-a"_s << QList{fromA} << QStringList() << QStringList();
    QTest::newRow("bypass 0 passes any filter")
        << u"Pool-B"_s << QList{"UPDATE|17|Pool-A|0|10.0.0.5|^"_ba} << QStringList{u"UPDATE|17|Pool-A|0|10.0.0.5"_s}
        << QStringList();
    QTest::newRow("bypass with a space is no bypass")
        << u"Pool-B"_s << QList{"UPDATE|17|Pool-A| 0|10.0.0.5|^"_ba} << QStringList() << QStringList();
    QTest::newRow("bypass 00 is no bypass")
        << u"Pool-B"_s << QList{"UPDATE|17|Pool-A|00|10.0.0.5|^"_ba} << QStringList() << QStringList();
    QTest::newRow("empty bypass is no bypass")
        << u"Pool-B"_s << QList{"UPDATE|17|Pool-A||10.0.0.5|^"_ba} << QStringList() << QStringList();
    QTest::newRow("queued text has neither marker nor trailing controls")
        << QString() << QList{"UPDATE|17|Pool-A|1|10.0.0.5|^\r\n\0"_ba} << QStringList{queuedA} << QStringList();
    QTest::newRow("fields after the address stay in the queued text")
        << QString() << QList{"UPDATE|17|Pool-A|1|10.0.0.5|x||^"_ba}
        << QStringList{u"UPDATE|17|Pool-A|1|10.0.0.5|x|"_s} << QStringList();
    QTest::newRow("four fields are too few") << QString() << QList{"UPDATE|17|Pool-A|1|^"_ba} << QStringList()
                                             << QStringList();
    QTest::newRow("four fields are too few even with bypass")
        << u"Pool-B"_s << QList{"UPDATE|17|Pool-A|0|^"_ba} << QStringList() << QStringList();
    QTest::newRow("empty address is dropped") << QString() << QList{"UPDATE|17|Pool-A|1||^"_ba} << QStringList()
                                              << QStringList();
    QTest::newRow("bare UPDATE is dropped") << QString() << QList{"UPDATE|^"_ba} << QStringList() << QStringList();
    QTest::newRow("the same notification thrice is queued once")
        << QString() << QList{fromA, fromA + "\r\n", fromA} << QStringList{queuedA} << QStringList();
    QTest::newRow("notifications differing in case are queued once, as the first came")
        << QString() << QList{"UPDATE|abc|Pool-A|1|10.0.0.5|^"_ba, "UPDATE|ABC|Pool-A|1|10.0.0.5|^"_ba}
        << QStringList{u"UPDATE|abc|Pool-A|1|10.0.0.5"_s} << QStringList();
    QTest::newRow("queued in the order of their texts")
        << QString()
        << QList{"UPDATE|2|Pool-B|1|10.0.0.6|^"_ba, "UPDATE|2|pool-a|1|10.0.0.5|^"_ba,
                 "UPDATE|1|Pool-C|1|10.0.0.7|^"_ba}
        << QStringList{u"UPDATE|1|Pool-C|1|10.0.0.7"_s, u"UPDATE|2|pool-a|1|10.0.0.5"_s,
                       u"UPDATE|2|Pool-B|1|10.0.0.6"_s}
        << QStringList();
    QTest::newRow("announcement collected") << QString() << QList{"TARNWELL|Pool-A|^\r\n"_ba} << QStringList()
                                            << QStringList{u"Pool-A"_s};
    QTest::newRow("announcement ignores the filter")
        << u"Pool-A"_s << QList{"TARNWELL|Pool-B|x|^"_ba} << QStringList() << QStringList{u"Pool-B"_s};
    QTest::newRow("announcements differing in case collected once, as the first came")
        << QString() << QList{"TARNWELL|Pool-A|^"_ba, "TARNWELL|POOL-A|^"_ba, "TARNWELL|pool-a|^"_ba}
        << QStringList() << QStringList{u"Pool-A"_s};
    QTest::newRow("announcements sorted") << QString() << QList{"TARNWELL|b|^"_ba, "TARNWELL|A|^"_ba}
                                          << QStringList() << QStringList{u"A"_s, u"b"_s};
    QTest::newRow("announcement without a name is dropped") << QString() << QList{"TARNWELL|^"_ba}
                                                            << QStringList() << QStringList();
    QTest::newRow("announcement with an empty name is dropped") << QString() << QList{"TARNWELL||x|^"_ba}
                                                                << QStringList() << QStringList();
    const QString longest(DatagramHandler::MaxHostNameLength, u'n');
    QTest::newRow("a name of the longest length collected")
        << QString() << QList{u"TARNWELL|%1|^"_s.arg(longest).toUtf8()} << QStringList() << QStringList{longest};
    QTest::newRow("a longer name dropped, not cut")
        << QString() << QList{u"TARNWELL|%1x|^"_s.arg(longest).toUtf8()} << QStringList() << QStringList();
    QTest::newRow("bare HELLO is ignored") << QString() << QList{"HELLO"_ba} << QStringList() << QStringList();
    QTest::newRow("HELLO with a marker is ignored") << QString() << QList{"HELLO|^"_ba} << QStringList()
                                                    << QStringList();
    QTest::newRow("notification without the marker is ignored")
        << QString() << QList{"UPDATE|17|Pool-A|1|10.0.0.5|"_ba} << QStringList() << QStringList();
    QByteArray oversize = "UPDATE|17|Pool-A|1|10.0.0.5|";
    oversize += QByteArray(8193 - oversize.size() - 2, 'x') + "|^";
    QTest::newRow("oversize datagram is dropped") << QString() << QList{oversize} << QStringList() << QStringList();
}

void tst_DatagramHandler::sortsDatagrams()
{
    QFETCH(QString, hostFilter);
    QFETCH(QList<QByteArray>, datagrams);
    QFETCH(QStringList, pending);
    QFETCH(QStringList, hosts);
    Receiver receiver;
    receiver.handler.setHostFilter(hostFilter);
    for (const QByteArray &datagram : datagrams)
        receiver.handle(datagram);
    QCOMPARE(receiver.queue.PendingUpdates().entries(), pending);
    QCOMPARE(receiver.handler.DiscoveredHosts().entries(), hosts);
    QCOMPARE(receiver.queue.timer().isActive(), !pending.isEmpty());
}

void tst_DatagramHandler::hostFilterAppliesFromTheNextDatagram()
{
    Receiver receiver;
    receiver.handle("UPDATE|1|Pool-A|1|10.0.0.5|^");
    receiver.handler.setHostFilter(u"Pool-B"_s);
    receiver.handle("UPDATE|2|Pool-A|1|10.0.0.5|^");
    receiver.handle("UPDATE|3|Pool-B|1|10.0.0.6|^");
    QCOMPARE(receiver.queue.PendingUpdates().entries(),
             (QStringList{u"UPDATE|1|Pool-A|1|10.0.0.5"_s, u"UPDATE|3|Pool-B|1|10.0.0.6"_s}));
}

void tst_DatagramHandler::queuedUnderTheSendersAddress_data()
{
    QTest::addColumn<QHostAddress>("from");
    QTest::addColumn<QString>("sender");
    QTest::newRow("IPv4") << QHostAddress(u"192.168.1.20"_s) << u"192.168.1.20"_s;
    QTest::newRow("IPv4 seen by an IPv6 socket") << QHostAddress(u"::ffff:192.168.1.20"_s) << u"192.168.1.20"_s;
    QTest::newRow("IPv6") << QHostAddress(u"fd00::20"_s) << u"fd00::20"_s;
}

void tst_DatagramHandler::queuedUnderTheSendersAddress()
{
    QFETCH(QHostAddress, from);
    QFETCH(QString, sender);
    Receiver receiver;
    // It names another host and another address; neither is its sender.
    receiver.handle("UPDATE|1|Pool-B|1|10.0.0.6|^", from);
    QCOMPARE(receiver.queue.senderOf(u"UPDATE|1|Pool-B|1|10.0.0.6"_s), sender);
}

void tst_DatagramHandler::floodCountsByAddressNotByWhatItWrites()
{
    Receiver receiver;
    // A broken host that writes a new host name and address into every one.
    for (int i = 0; i < 1000; ++i)
        receiver.handle(u"UPDATE|%1|Pool-%1|1|10.1.%2.%3|^"_s.arg(i).arg(i / 250).arg(i % 250).toUtf8());
    receiver.handle("UPDATE|9|Pool-Z|1|10.0.0.9|^", QHostAddress(u"10.0.0.9"_s));
    QCOMPARE(receiver.queue.PendingUpdates().count(), UpdateQueue::MaxPending);
    QCOMPARE(receiver.queue.flooding(), QSet<QString>{HostA.toString()});
    receiver.queue.tick();
    QCOMPARE(receiver.fetched, QStringList{u"UPDATE|9|Pool-Z|1|10.0.0.9"_s});
}

void tst_DatagramHandler::discoveredHostsBounded_data()
{
    QTest::addColumn<int>("floodSenders");
    QTest::addColumn<int>("namesEach");
    QTest::newRow("one sender") << 1 << 2000;
    QTest::newRow("as many senders as the list holds names") << int(DatagramHandler::MaxDiscoveredHosts) << 10;
    QTest::newRow("more senders than that") << 1000 << 3;
}

// The list stays bounded, and a host answering with its name gets in and
// stays in while the flood goes on, however many addresses it comes from.
void tst_DatagramHandler::discoveredHostsBounded()
{
    QFETCH(int, floodSenders);
    QFETCH(int, namesEach);
    Receiver receiver;
    const auto flood = [&](int round) {
        for (int name = 0; name < namesEach; ++name)
            for (int sender = 0; sender < floodSenders; ++sender)
                receiver.handle(u"TARNWELL|%1-%2-%3|^"_s.arg(round).arg(sender).arg(name).toUtf8(),
                                QHostAddress(QHostAddress(u"10.9.0.0"_s).toIPv4Address() + quint32(sender)));
    };
    flood(0);
    QCOMPARE(receiver.handler.DiscoveredHosts().count(), DatagramHandler::MaxDiscoveredHosts);
    receiver.handle("TARNWELL|Pool-A|^");
    receiver.handle("TARNWELL|Pool-B|^", QHostAddress(u"10.0.0.6"_s));
    flood(1);
    const SortedTextList &hosts = receiver.handler.DiscoveredHosts();
    QCOMPARE(hosts.count(), DatagramHandler::MaxDiscoveredHosts);
    QVERIFY(hosts.contains(u"Pool-A"_s));
    QVERIFY(hosts.contains(u"Pool-B"_s));
    receiver.handler.clearDiscoveredHosts();
    QVERIFY(hosts.isEmpty());
    receiver.handle("TARNWELL|Pool-A|^");
    QCOMPARE(hosts.entries(), QStringList{u"Pool-A"_s});
}

void tst_DatagramHandler::errorWhileHandlingIsDropped()
{
    QStringList queued;
    DatagramHandler handler(English, [&queued](const QString &text, const QString &) {
        queued.append(text);
        if (queued.size() == 1)
            throw AppError(u"timer failed"_s);
    });
    handler.handle("UPDATE|1|Pool-A|1|10.0.0.5|^", HostA);
    handler.handle("UPDATE|2|Pool-A|1|10.0.0.5|^", HostA);
    QCOMPARE(queued, (QStringList{u"UPDATE|1|Pool-A|1|10.0.0.5"_s, u"UPDATE|2|Pool-A|1|10.0.0.5"_s}));
}


void tst_DatagramHandler::debugLogSaysWhyADatagramWentNowhere_data()
{
    QTest::addColumn<QString>("hostFilter");
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("line");

    QTest::newRow("filtered") << u"Pool-B"_s << QByteArray("UPDATE|17|Pool-A|1|10.0.0.5|^")
                              << u"filtered out: host \"Pool-A\" is not the followed host \"Pool-B\""_s;
    QTest::newRow("no end marker") << QString() << QByteArray("UPDATE|17|Pool-A|1|10.0.0.5|")
                                   << u"from 10.0.0.5 : no end marker"_s;
    QTest::newRow("incomplete") << QString() << QByteArray("UPDATE|17|Pool-A|^")
                                << u"incomplete notification from 10.0.0.5"_s;
    QTest::newRow("accepted") << QString() << QByteArray("UPDATE|17|Pool-A|1|10.0.0.5|^")
                              << u"from 10.0.0.5 accepted: UPDATE|17|Pool-A|1|10.0.0.5"_s;
}

void tst_DatagramHandler::debugLogSaysWhyADatagramWentNowhere()
{
    QFETCH(QString, hostFilter);
    QFETCH(QByteArray, datagram);
    QFETCH(QString, line);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"quorvane.log"_s);
    {
        LogFile log(path);
        LogFile::setDebugEnabled(true);
        Receiver receiver;
        receiver.handler.setHostFilter(hostFilter);
        receiver.handle(datagram);
        LogFile::setDebugEnabled(false);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains(line), qPrintable(text));
    QVERIFY(text.contains(u"debug quorvane.link"_s));
}

QTEST_GUILESS_MAIN(tst_DatagramHandler)
#include "tst_datagramhandler.moc"
