// The scoring-host simulator, driven as tests drive it: a separate process
// talked to over loopback sockets and its stdin/stdout lines.
#include "archive/ArchiveCommitter.h"
#include "archive/ArchiveReader.h"
#include "core/DataFolder.h"
#include "core/DiveDM.h"
#include "core/ScoreTables.h"

#include "support/TestSeams.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <QtEndian>

#include <functional>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

// The simulator gets this as --name and puts it in its announcements. probeIsAnswered spells the
// expected answer out as TARNWELL|TESTHOST|^, so a change here has to be made there too.
const QString HostName = u"TESTHOST"_s;
// The one request line these tests expect the simulator to serve. otherRequestGetsNoReply changes
// only the file name and expects a close without a single byte.
const QByteArray Request = "XFER|Update.txt\r\n";
// These positions are zero-based and index the list that itemsOf returns. The well-formedness test
// pairs item 4 + i with ScoreTables::ScoreB[i], so item 30 stands for ScoreB[26].
constexpr int ModeItem = 30;
constexpr int SynchItem = 46;
constexpr int PenaltyItem = 50;
constexpr int DoNotRankItem = 71;
constexpr int NoOfDiversItem = 63;
// A record without entries has exactly this many items. Each entry adds EntryItems more, so two
// entries make 73 + 2 * 6 = 85 items.
constexpr int FirstEntryItem = 73;
constexpr int EntryItems = 6;
constexpr qint32 SixteenMiB = 16 * 1024 * 1024;

QString samplePath()
{
    return QStringLiteral(QUORVANE_SOURCE_DIR "/tools/hostsim/sample-competition.txt");
}

// Returns the sample's records in file order, without blank lines and # comments. A file that
// can't be opened gives an empty list, which the callers have to notice. Only the line feed is cut
// off, so a carriage return would stay on the record and fail the end-marker check.
QStringList sampleLines()
{
    QFile file(samplePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList records;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString &line : lines) {
        if (!line.isEmpty() && !line.startsWith(u'#'))
            records.append(line);
    }
    return records;
}

// Cuts at the first end marker, so a trailing CR LF or anything else behind it is ignored:
// "A|1|^\r\n" gives the two items A and 1. Text without the marker gives an empty list, not a
// partial record, so callers either check the size or read with value().
QStringList itemsOf(const QString &record)
{
    const qsizetype end = record.indexOf(u"|^"_s);
    return end < 0 ? QStringList() : record.left(end).split(u'|');
}

// An empty item, a decimal such as "7.5" and a number too large for an int all count as not whole;
// a negative number passes.
bool isWholeNumber(const QString &item)
{
    bool ok = false;
    item.toInt(&ok);
    return ok;
}

// The socket tests may only run where nothing can leave the machine.
bool onlyLoopback()
{
    // An interface that is down can't carry traffic, so it doesn't count against the machine. A
    // single interface that is up and isn't loopback is enough to make the socket tests skip.
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    return std::all_of(interfaces.begin(), interfaces.end(), [](const QNetworkInterface &i) {
        return i.flags().testFlag(QNetworkInterface::IsLoopBack) || !i.flags().testFlag(QNetworkInterface::IsUp);
    });
}

// This has to be a macro because QSKIP returns from the function it is expanded in; inside a
// helper function it would leave only the helper and the test would run on. The do/while makes it
// a single statement that takes its own semicolon.
#define REQUIRE_PRIVATE_NETWORK()                                                                                 \
    do {                                                                                                          \
        if (!onlyLoopback())                                                                                      \
            QSKIP("needs a private network namespace with only loopback (unshare -n)");                           \
    } while (false)

// Binding to port 0 lets the system choose an unused port. The socket closes when the function
// returns, which frees the number for the process that is to bind it next.
quint16 freeUdpPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

// Works like freeUdpPort, but with a listening TCP socket. Until the simulator listens on the
// returned port, a connection to it is refused.
quint16 freeTcpPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Writes the byte-order mark and then every UTF-16 code unit as two bytes. The euro sign, U+20AC,
// becomes 20 AC when bigEndian is set and AC 20 when it isn't. A character outside the basic plane
// is two code units in a QString and so comes out as four bytes.
QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : text) {
        const char high = static_cast<char>(c.unicode() >> 8);
        const char low = static_cast<char>(c.unicode() & 0xFF);
        bytes.append(bigEndian ? high : low);
        bytes.append(bigEndian ? low : high);
    }
    return bytes;
}

// The simulator process and the lines it prints.
class SimProcess
{
public:
    // A failed QVERIFY returns from the test at once, so the clean-up has to happen here;
    // otherwise a simulator that is still running would outlive its test and keep its ports.
    ~SimProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Succeeds only after a line starting with "ready" has come, so a test doesn't race the
    // simulator's start-up. Standard output stays readable for waitForLine, while standard error
    // goes straight to the test's own error output.
    bool start(const QStringList &arguments)
    {
        process.setProgram(QStringLiteral(QUORVANE_BIN_DIR "/hostsim"));
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        return process.waitForStarted(5000) && !waitForLine(u"ready"_s).isNull();
    }

    // QProcess buffers the bytes until one of its wait functions or an event loop runs. Waiting
    // for the line that answers the command therefore both sends it and confirms that it has been
    // carried out; a test that fetches without such a wait may still see the old state.
    void command(const QString &line) { process.write((line + u'\n').toUtf8()); }

    // The next line starting with prefix, skipping others; a null string when
    // none came in time or the process ended first.
    QString waitForLine(const QString &prefix, int timeoutMs = 5000)
    {
        // One clock covers the whole call, so a stream of lines that don't match can't extend the
        // wait beyond timeoutMs.
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // Lines that were collected earlier are looked at before the time is checked. Every
            // line passed over here is used up: a later call starts behind it, so tests have to
            // wait for lines in the order in which they are printed.
            while (m_next < m_lines.size()) {
                const QString line = m_lines.at(m_next++);
                if (line.startsWith(prefix))
                    return line;
            }
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0)
                return {};
            // A false result means either that time ran out or that the process ended. If it
            // ended, its last output may still be unread, so that is collected first, and the call
            // gives up only when no unexamined line is left; otherwise the loop goes round once
            // more to search them.
            if (!process.waitForReadyRead(static_cast<int>(left)) && process.state() == QProcess::NotRunning) {
                collect();
                if (m_next == m_lines.size())
                    return {};
            }
            collect();
        }
    }

    // Returns the lines from the very start, including those waitForLine has passed, and doesn't
    // move its position. It doesn't wait, so a test has to make sure by other means that the
    // output it looks for has arrived.
    QStringList linesSoFar()
    {
        collect();
        return m_lines;
    }

    // Public because tests also close its input, send it signals and read its exit code.
    QProcess process;

private:
    void collect()
    {
        m_partial += process.readAllStandardOutput();
        qsizetype end;
        // Output arrives in arbitrary pieces, so "ok by" and "pass 1\n" may come separately. Only
        // complete lines are taken out and decoded, which also keeps a UTF-8 character that was
        // split between two reads intact. The rest waits in m_partial for the next call.
        while ((end = m_partial.indexOf('\n')) >= 0) {
            m_lines.append(QString::fromUtf8(m_partial.left(end)));
            m_partial.remove(0, end + 1);
        }
    }

    QStringList m_lines;
    // Index of the first line waitForLine hasn't examined yet; equal to m_lines.size() when it has
    // seen them all.
    qsizetype m_next = 0;
    QByteArray m_partial;
};

// How a transfer's line ends: refused, closed by the host, or still open
// after a short wait.
enum class LineEnd { Refused, Unanswered, Closed, Open };

// What one transfer brought back. bytes holds the raw reply: a four-byte big-endian length
// followed by the content. error is filled in only when the connection failed, so it means
// something only while connected is false.
struct Reply
{
    bool connected = false;
    QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
    QByteArray bytes;
    bool closedByHost = false;

    // Gives 0 both for a length of zero and for a reply too short to hold one, so a check that
    // must tell the two apart has to look at bytes itself. The length is signed: FF FF FF FF reads
    // as -1.
    qint32 announcedLength() const { return bytes.size() < 4 ? 0 : qFromBigEndian<qint32>(bytes.constData()); }
    QByteArray afterLength() const { return bytes.mid(4); }
};

// One transfer as a client makes it; waits at most waitMs for the host to
// close the line.
Reply fetch(quint16 port, int waitMs = 5000, const QByteArray &request = Request, int connectMs = 5000)
{
    Reply reply;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // The error tells a refused connection from one that was never answered. The faults refuse and
    // drop-connect differ in exactly this.
    if (!socket.waitForConnected(connectMs)) {
        reply.error = socket.error();
        return reply;
    }
    reply.connected = true;
    socket.write(request);
    socket.waitForBytesWritten(1000);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < waitMs && socket.state() == QAbstractSocket::ConnectedState) {
        // The clock may pass waitMs between the loop's test and this line, and a wait of -1 would
        // mean no time limit at all. The lower bound of 1 ms rules that out.
        socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, waitMs - clock.elapsed())));
        reply.bytes += socket.readAll();
    }
    // Picks up bytes that were buffered but not yet read when the loop ended. Whether the host
    // closed is then judged by the socket's state, since this side hasn't disconnected by itself.
    reply.bytes += socket.readAll();
    reply.closedByHost = socket.state() != QAbstractSocket::ConnectedState;
    return reply;
}

// A simulator on private test ports, with a socket where its datagrams arrive.
struct HostFixture
{
    // Members are destroyed in reverse order, so the simulator, declared last, is killed while the
    // inbox still exists. The inbox isn't bound before start() is called, which lets a test bind
    // it later or to a port of its own.
    QUdpSocket inbox;
    quint16 probePort = freeUdpPort();
    quint16 xferPort = freeTcpPort();
    SimProcess sim;

    // The inbox has to be bound first because the system chooses its port and the simulator needs
    // that number on its command line. --stdin is always passed here, so a test that must run
    // without it starts sim directly.
    bool start(const QStringList &extra)
    {
        if (!inbox.bind(QHostAddress::LocalHost, 0))
            return false;
        QStringList arguments{u"--name"_s,        HostName,
                              u"--target"_s,      u"127.0.0.1"_s,
                              u"--notify-port"_s, QString::number(inbox.localPort()),
                              u"--probe-port"_s,  QString::number(probePort),
                              u"--xfer-port"_s,   QString::number(xferPort),
                              u"--stdin"_s};
        return sim.start(arguments + extra);
    }

    QByteArray nextDatagram(int timeoutMs = 5000)
    {
        // A datagram that has already arrived is taken without waiting, because waitForReadyRead
        // waits for something new. An empty result means that nothing came in time, and one test
        // relies on that to show silence.
        if (!inbox.hasPendingDatagrams() && !inbox.waitForReadyRead(timeoutMs))
            return {};
        return inbox.receiveDatagram().data();
    }

    void probe(const QByteArray &payload)
    {
        // This socket only sends. The simulator's answer goes to the notify port, where inbox
        // receives it, so the prober can be dropped right away.
        QUdpSocket prober;
        prober.writeDatagram(payload, QHostAddress::LocalHost, probePort);
    }
};

// The accented letters, the fraction and the euro sign make the encodings differ: they take
// several bytes in UTF-8 but one each in code page 1252. With only five items this record suits
// tests of the transport, not those that look at its fields.
QString shortRecord()
{
    return u"HOSTSIM|1|1|10:00:00|Zoë Sølvberg ½ €|^"_s;
}

// Picks a full-length record for the fault tests. value() returns a null string for a record that
// is too short, so the search never indexes past the end; if nothing matches, the result is a null
// string.
QString firstDiveRecord()
{
    const QStringList records = sampleLines();
    for (const QString &record : records) {
        if (itemsOf(record).value(ModeItem) == u"1"_s)
            return record;
    }
    return {};
}

// A replay file of three short records.
QString writeThreeRecords(const QTemporaryDir &dir)
{
    QFile file(dir.filePath(u"replay.txt"_s));
    // qFatal is used because QVERIFY returns without a value and so can't be used in a function
    // that returns a string.
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the replay file");
    // The QFile is destroyed on return, which writes everything out before the simulator opens the
    // file. The caller has to keep dir alive, since the directory is removed together with it.
    file.write("A|1|1|t|first|^\nA|1|2|t|second|^\nA|1|3|t|third|^\n");
    return file.fileName();
}
} // namespace

using RecordCheck = std::function<bool(const QStringList &items)>;
using ReplyCheck = std::function<bool(const Reply &reply, const QByteArray &content)>;
// Lets these function types travel in QTest columns, so that a data row can bring its own check
// along.
Q_DECLARE_METATYPE(RecordCheck)
Q_DECLARE_METATYPE(ReplyCheck)

class tst_HostSim : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order of their declaration. A slot whose name ends in _data
    // fills a table, and the slot of the same name without the suffix then runs once for each row.
    void probeIsAnswered_data();
    void probeIsAnswered();
    void notificationCarriesTheFields_data();
    void notificationCarriesTheFields();
    void sequenceChangesWithEachRecordOnly();
    void transferReturnsTheRecord_data();
    void transferReturnsTheRecord();
    void otherRequestGetsNoReply();
    void faultModes_data();
    void faultModes();
    void refusalCanBeLifted();
    void badRecordBreaksTheImport_data();
    void badRecordBreaksTheImport();
    void replayFollowsTheCommands_data();
    void replayFollowsTheCommands();
    void intervalPlaysOnceThenQuits();
    void firstRecordWaitsForAClient_data();
    void firstRecordWaitsForAClient();
    void shutsDownCleanly_data();
    void shutsDownCleanly();

    // The sample tests from here on read files or run the generator and open no sockets, so they
    // don't ask for a private network.
    void sampleRecordIsWellFormed_data();
    void sampleRecordIsWellFormed();
    void sampleCoversTheDisplays_data();
    void sampleCoversTheDisplays();
    void sampleFileIsWhatTheGeneratorWrites();

    void archiveOptionsAreChecked_data();
    void archiveOptionsAreChecked();
    void archiveReplayReproducesTheImports();
};

void tst_HostSim::probeIsAnswered_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("answered");
    // The word has to match in full and in case; only a line end behind it is tolerated.
    QTest::newRow("bare HELLO") << QByteArray("HELLO") << true;
    QTest::newRow("HELLO with a line end") << QByteArray("HELLO\r\n") << true;
    QTest::newRow("lower case") << QByteArray("hello") << false;
    QTest::newRow("another word") << QByteArray("HELO") << false;
    QTest::newRow("an announcement") << QByteArray("TARNWELL|OTHER|^") << false;
}

void tst_HostSim::probeIsAnswered()
{
    REQUIRE_PRIVATE_NETWORK();
    QFETCH(QByteArray, payload);
    QFETCH(bool, answered);
    HostFixture host;
    QVERIFY(host.start({u"--record"_s, shortRecord()}));

    host.probe(payload);
    host.probe("HELLO"); // a marker: every answer before it belongs to payload
    // The marker is answered in any case, so a payload that gets an answer makes two and one that
    // is ignored leaves one.
    const int expected = answered ? 2 : 1;
    for (int i = 0; i < expected; ++i) {
        QCOMPARE(host.sim.waitForLine(u"probe"_s), u"probe"_s);
        QCOMPARE(host.nextDatagram(), QByteArray("TARNWELL|TESTHOST|^"));
    }
    // The inbox delivers in order of arrival. An answer too many would therefore be next in line
    // and be read in place of the UPDATE. The "notified" line also makes sure that all earlier
    // "probe" lines have been collected before they are counted below.
    host.sim.command(u"notify"_s);
    QVERIFY(!host.sim.waitForLine(u"notified"_s).isNull());
    QVERIFY2(host.nextDatagram().startsWith("UPDATE|"), "an announcement came that was not asked for");
    QCOMPARE(host.sim.linesSoFar().count(u"probe"_s), expected);
}

void tst_HostSim::notificationCarriesTheFields_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("bypass");
    QTest::addColumn<QString>("address");
    QTest::newRow("defaults") << QStringList() << QStringList() << u"1"_s << u"127.0.0.1"_s;
    // The option and the field run in opposite directions: the field is 1 by default and --bypass
    // turns it to 0. The stdin command, by contrast, gives the field's value as it is sent.
    QTest::newRow("--bypass") << QStringList{u"--bypass"_s} << QStringList() << u"0"_s << u"127.0.0.1"_s;
    QTest::newRow("bypass 0 on stdin") << QStringList() << QStringList{u"bypass 0"_s} << u"0"_s << u"127.0.0.1"_s;
    QTest::newRow("bypass 1 on stdin after --bypass")
        << QStringList{u"--bypass"_s} << QStringList{u"bypass 1"_s} << u"1"_s << u"127.0.0.1"_s;
    QTest::newRow("bound address") << QStringList{u"--bind"_s, u"127.0.0.2"_s} << QStringList() << u"1"_s
                                   << u"127.0.0.2"_s;
    // The name is expected in the notification just as it was given, not resolved to a number.
    QTest::newRow("host name") << QStringList{u"--address"_s, u"localhost"_s} << QStringList() << u"1"_s
                               << u"localhost"_s;
}

void tst_HostSim::notificationCarriesTheFields()
{
    REQUIRE_PRIVATE_NETWORK();
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, commands);
    QFETCH(QString, bypass);
    QFETCH(QString, address);
    HostFixture host;
    QVERIFY(host.start(arguments + QStringList{u"--record"_s, shortRecord()}));
    for (const QString &command : commands) {
        host.sim.command(command);
        // Each command is confirmed before the next step, so the notification asked for below
        // already reflects it.
        QCOMPARE(host.sim.waitForLine(u"ok "_s), u"ok "_s + command);
    }
    host.sim.command(u"notify"_s);
    const QString notified = host.sim.waitForLine(u"notified "_s);
    QVERIFY(!notified.isNull());

    const QString datagram = QString::fromUtf8(host.nextDatagram());
    QVERIFY2(datagram.endsWith(u"|^"_s), qPrintable(datagram));
    // Without cutting off the two characters of the end marker, the split would give a sixth field
    // holding "^". The five that remain are the word UPDATE, the sequence number, the host name,
    // the bypass field and the address.
    const QStringList fields = datagram.chopped(2).split(u'|');
    QCOMPARE(fields.size(), 5);
    QCOMPARE(fields[0], u"UPDATE"_s);
    // Nine is the length of "notified " with its space, so "notified 7" leaves "7": the number
    // printed has to be the number sent.
    QCOMPARE(fields[1], notified.mid(9));
    QVERIFY(isWholeNumber(fields[1]));
    QCOMPARE(fields[2], HostName);
    QCOMPARE(fields[3], bypass);
    QCOMPARE(fields[4], address);
}

void tst_HostSim::sequenceChangesWithEachRecordOnly()
{
    REQUIRE_PRIVATE_NETWORK();
    HostFixture host;
    QVERIFY(host.start({u"--record"_s, shortRecord()}));
    // Takes exactly one datagram for each command, so every number belongs to the command that
    // caused it. It works for "record" as well because that command also announces the new record.
    const auto sequenceAfter = [&host](const QString &command) {
        host.sim.command(command);
        host.sim.waitForLine(u"notified "_s);
        return QString::fromUtf8(host.nextDatagram()).split(u'|').value(1);
    };
    const QString first = sequenceAfter(u"notify"_s);
    QCOMPARE(sequenceAfter(u"notify"_s), first);
    const QString second = sequenceAfter(u"record HOSTSIM|1|2|10:00:01|other|^"_s);
    QVERIFY(second != first);
    QCOMPARE(sequenceAfter(u"notify"_s), second);
    // The new record has replaced the one from the command line, and it is served in the default
    // encoding with a line end added.
    QCOMPARE(fetch(host.xferPort).afterLength(), QByteArray("\xEF\xBB\xBFHOSTSIM|1|2|10:00:01|other|^\r\n"));
}

void tst_HostSim::transferReturnsTheRecord_data()
{
    const QString text = shortRecord() + u"\r\n"_s;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("default: UTF-8 with byte-order mark") << QStringList() << ("\xEF\xBB\xBF" + text.toUtf8());
    QTest::newRow("utf8bom") << QStringList{u"--encoding"_s, u"utf8bom"_s} << ("\xEF\xBB\xBF" + text.toUtf8());
    QTest::newRow("utf8") << QStringList{u"--encoding"_s, u"utf8"_s} << text.toUtf8();
    QTest::newRow("utf16le") << QStringList{u"--encoding"_s, u"utf16le"_s} << utf16(text, false);
    QTest::newRow("utf16be") << QStringList{u"--encoding"_s, u"utf16be"_s} << utf16(text, true);
    // The bytes are written out because the euro sign is 0x80 in this code page and has no place
    // in Latin-1. A hex escape takes in every hex digit that follows it, so a letter from a to f
    // directly behind one would become part of it.
    QTest::newRow("cp1252") << QStringList{u"--encoding"_s, u"cp1252"_s}
                            << QByteArray("HOSTSIM|1|1|10:00:00|Zo\xEB S\xF8lvberg \xBD \x80|^\r\n");
}

void tst_HostSim::transferReturnsTheRecord()
{
    REQUIRE_PRIVATE_NETWORK();
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, content);
    HostFixture host;
    QVERIFY(host.start(arguments + QStringList{u"--record"_s, shortRecord()}));

    const Reply reply = fetch(host.xferPort);
    QVERIFY(reply.connected);
    QVERIFY(reply.closedByHost);
    // The length counts encoded bytes, including the mark but not the length itself. The short
    // record with its line end has 41 characters: 41 bytes in cp1252, 46 in UTF-8, 49 with the
    // mark, and 84 in UTF-16 with its mark.
    QCOMPARE(reply.announcedLength(), content.size());
    QCOMPARE(reply.afterLength(), content);
    QCOMPARE(host.sim.waitForLine(u"served"_s), u"served %1"_s.arg(content.size()));
}

void tst_HostSim::otherRequestGetsNoReply()
{
    REQUIRE_PRIVATE_NETWORK();
    HostFixture host;
    QVERIFY(host.start({u"--record"_s, shortRecord()}));
    const Reply reply = fetch(host.xferPort, 5000, "XFER|Other.txt\r\n");
    QVERIFY(reply.connected);
    QVERIFY(reply.closedByHost);
    QCOMPARE(reply.bytes, QByteArray());
    // The logged request has lost its line end.
    QCOMPARE(host.sim.waitForLine(u"bad-request"_s), u"bad-request XFER|Other.txt"_s);
    // and the next, proper request is served as ever
    QVERIFY(fetch(host.xferPort).afterLength().endsWith(shortRecord().toUtf8() + "\r\n"));
}

// Each row names a fault, whether it is set on the command line or by a command while running, how
// the line should end, and a check that compares the raw reply with the content that would
// normally be served.
void tst_HostSim::faultModes_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("onCommandLine");
    QTest::addColumn<LineEnd>("line");
    QTest::addColumn<ReplyCheck>("check");

    using Check = ReplyCheck;
    constexpr LineEnd Refused = LineEnd::Refused;
    constexpr LineEnd Closed = LineEnd::Closed;
    constexpr LineEnd Open = LineEnd::Open;
    // For the refused and unanswered rows this only fills the column: faultModes returns for them
    // before it calls the check.
    const Check nothing = [](const Reply &r, const QByteArray &) { return r.bytes.isEmpty(); };
    QTest::newRow("refuse") << u"refuse"_s << false << Refused << nothing;
    QTest::newRow("refuse from the start") << u"refuse"_s << true << Refused << nothing;
    QTest::newRow("none") << u"none"_s << false << Closed << Check([](const Reply &r, const QByteArray &c) {
        return r.announcedLength() == c.size() && r.afterLength() == c;
    });
    // Compares the raw bytes because announcedLength() would also be 0 if no length had come at
    // all.
    QTest::newRow("zero-length") << u"zero-length"_s << false << Closed
                                 << Check([](const Reply &r, const QByteArray &) { return r.bytes == QByteArray(4, '\0'); });
    QTest::newRow("negative-length") << u"negative-length"_s << false << Closed
                                     << Check([](const Reply &r, const QByteArray &c) {
                                            return r.announcedLength() == -1 && r.afterLength() == c;
                                        });
    QTest::newRow("negative-length from the start") << u"negative-length"_s << true << Closed
                                                    << Check([](const Reply &r, const QByteArray &c) {
                                                           return r.announcedLength() == -1 && r.afterLength() == c;
                                                       });
    // The length is right but more follows it, so a client that simply reads until the close would
    // take in too much.
    QTest::newRow("extra-bytes") << u"extra-bytes"_s << false << Closed
                                 << Check([](const Reply &r, const QByteArray &c) {
                                        return r.announcedLength() == c.size() && r.afterLength().size() > c.size()
                                               && r.afterLength().startsWith(c);
                                    });
    // The length promises the whole content, and what arrives is a real beginning of it: at least
    // one byte, but fewer than all.
    QTest::newRow("close-mid-content") << u"close-mid-content"_s << false << Closed
                                       << Check([](const Reply &r, const QByteArray &c) {
                                              return r.announcedLength() == c.size() && !r.afterLength().isEmpty()
                                                     && r.afterLength().size() < c.size() && c.startsWith(r.afterLength());
                                          });
    // Without a number the fault stops after two of the four length bytes. With the 0 of the next
    // row it stops before the first.
    QTest::newRow("close-before-length") << u"close-before-length"_s << false << Closed
                                         << Check([](const Reply &r, const QByteArray &) { return r.bytes.size() == 2; });
    QTest::newRow("close-before-length 0") << u"close-before-length 0"_s << false << Closed << nothing;
    // The content is sent in full, yet the length promises more than 16 MiB, so the line stays
    // open as though the rest were still to come. Here fetch ends by its own time limit.
    QTest::newRow("huge-length") << u"huge-length"_s << false << Open
                                 << Check([](const Reply &r, const QByteArray &c) {
                                        return r.announcedLength() > SixteenMiB && r.afterLength() == c;
                                    });
    QTest::newRow("silent") << u"silent"_s << false << Open << nothing;
    QTest::newRow("drop-connect") << u"drop-connect"_s << false << LineEnd::Unanswered << nothing;
    QTest::newRow("drop-connect from the start") << u"drop-connect"_s << true << LineEnd::Unanswered << nothing;
    QTest::newRow("drip 2") << u"drip 2"_s << false << Closed << Check([](const Reply &r, const QByteArray &c) {
        return r.announcedLength() == c.size() && r.afterLength() == c;
    });
    QTest::newRow("delay 400") << u"delay 400"_s << false << Closed << Check([](const Reply &r, const QByteArray &c) {
        return r.announcedLength() == c.size() && r.afterLength() == c;
    });
    // On the command line the fault and its number are joined by a colon; on stdin a space
    // separates them.
    QTest::newRow("delay:400 from the start") << u"delay:400"_s << true << Closed
                                              << Check([](const Reply &r, const QByteArray &c) {
                                                     return r.announcedLength() == c.size() && r.afterLength() == c;
                                                 });
}

void tst_HostSim::faultModes()
{
    REQUIRE_PRIVATE_NETWORK();
    QFETCH(QString, fault);
    QFETCH(bool, onCommandLine);
    QFETCH(LineEnd, line);
    QFETCH(ReplyCheck, check);

    const QString record = firstDiveRecord();
    // No encoding is set, so the content carries the UTF-8 mark and the line end that the
    // simulator adds.
    const QByteArray content = "\xEF\xBB\xBF" + (record + u"\r\n"_s).toUtf8();
    HostFixture host;
    QStringList arguments{u"--record"_s, record};
    if (onCommandLine)
        arguments << u"--fault"_s << fault;
    QVERIFY(host.start(arguments));
    if (!onCommandLine) {
        host.sim.command(u"fault "_s + fault);
        // Only the fault's first word is compared: for "drip 2", section() yields "drip", and
        // whatever the simulator prints after it is left open. If no line comes, the string is
        // null and the check fails.
        QVERIFY(host.sim.waitForLine(u"ok fault "_s).startsWith(u"ok fault "_s + fault.section(u' ', 0, 0)));
    }

    QElapsedTimer clock;
    clock.start();
    // The open rows would always use up the full wait, so they get 500 ms. The others may take 5 s
    // but return as soon as the host closes. An unanswered connection is given up after 1 s.
    const Reply reply = fetch(host.xferPort, line == LineEnd::Open ? 500 : 5000, Request,
                              line == LineEnd::Unanswered ? 1000 : 5000);
    if (line == LineEnd::Unanswered) {
        QVERIFY(!reply.connected);
        QCOMPARE(reply.error, QAbstractSocket::SocketTimeoutError);
        // Any other mode lifts it.
        host.sim.command(u"fault none"_s);
        QCOMPARE(host.sim.waitForLine(u"ok fault"_s), u"ok fault none"_s);
        QVERIFY(fetch(host.xferPort).afterLength() == content);
        return;
    }
    if (line == LineEnd::Refused) {
        QVERIFY(!reply.connected);
        QCOMPARE(reply.error, QAbstractSocket::ConnectionRefusedError);
        return;
    }
    QVERIFY(reply.connected);
    QCOMPARE(reply.closedByHost, line == LineEnd::Closed);
    // On failure the first 80 bytes are shown in hex, which makes the length prefix readable.
    QVERIFY2(check(reply, content), reply.bytes.left(80).toHex(' ').constData());
    // The clock was started before connecting, so the time measured covers the connection as well
    // as the delay.
    if (fault.startsWith(u"delay"_s))
        QVERIFY2(clock.elapsed() >= 400, "the reply came before the delay was over");
    // This holds for every row that ends in a close, even those where the reply was cut short.
    if (line == LineEnd::Closed)
        QVERIFY(!host.sim.waitForLine(u"served "_s).isNull());
}

void tst_HostSim::refusalCanBeLifted()
{
    REQUIRE_PRIVATE_NETWORK();
    HostFixture host;
    QVERIFY(host.start({u"--record"_s, shortRecord(), u"--fault"_s, u"refuse"_s}));
    QCOMPARE(fetch(host.xferPort).error, QAbstractSocket::ConnectionRefusedError);
    host.sim.command(u"fault none"_s);
    QCOMPARE(host.sim.waitForLine(u"ok fault"_s), u"ok fault none"_s);
    QVERIFY(fetch(host.xferPort).afterLength().endsWith(shortRecord().toUtf8() + "\r\n"));
    // The refusal has to work both ways on a running simulator: lifted above, and put back here
    // after a transfer has succeeded.
    host.sim.command(u"fault refuse"_s);
    QCOMPARE(host.sim.waitForLine(u"ok fault"_s), u"ok fault refuse"_s);
    QCOMPARE(fetch(host.xferPort).error, QAbstractSocket::ConnectionRefusedError);
}

void tst_HostSim::badRecordBreaksTheImport_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<RecordCheck>("broken");
    // The first entry's place must no longer be a number while the do-not-rank item is still F.
    // The empty kind has to behave just like "place".
    QTest::newRow("default is place") << QString() << RecordCheck([](const QStringList &items) {
        return items.size() > FirstEntryItem && !isWholeNumber(items[FirstEntryItem]) && items[DoNotRankItem] == u"F"_s;
    });
    QTest::newRow("place") << u"place"_s << RecordCheck([](const QStringList &items) {
        return items.size() > FirstEntryItem && !isWholeNumber(items[FirstEntryItem]) && items[DoNotRankItem] == u"F"_s;
    });
    // value() gives a null string when the item is missing, so a record too short to have a mode
    // also counts as broken here.
    QTest::newRow("mode") << u"mode"_s
                          << RecordCheck([](const QStringList &items) { return !isWholeNumber(items.value(ModeItem)); });
    // The size is checked first, so this row asks for a synch item that is present but empty.
    QTest::newRow("synch") << u"synch"_s << RecordCheck([](const QStringList &items) {
        return items.size() > SynchItem && items[SynchItem].isEmpty();
    });
    QTest::newRow("short") << u"short"_s
                           << RecordCheck([](const QStringList &items) { return items.size() < FirstEntryItem; });
}

void tst_HostSim::badRecordBreaksTheImport()
{
    REQUIRE_PRIVATE_NETWORK();
    QFETCH(QString, kind);
    QFETCH(RecordCheck, broken);
    const QString record = firstDiveRecord();
    // The check must reject the intact record, or its success further down would prove nothing
    // about the fault.
    QVERIFY(!broken(itemsOf(record)));
    HostFixture host;
    QVERIFY(host.start({u"--record"_s, record, u"--encoding"_s, u"utf8"_s}));
    // With an empty kind the command would end in a space; trimmed() leaves a plain "fault
    // bad-record".
    host.sim.command((u"fault bad-record "_s + kind).trimmed());
    QVERIFY(!host.sim.waitForLine(u"ok fault bad-record"_s).isNull());

    const Reply reply = fetch(host.xferPort);
    // Only the record is damaged: the length still matches and the end marker is still in place,
    // so the reply itself is sound as a transfer.
    QCOMPARE(reply.announcedLength(), reply.afterLength().size());
    const QString served = QString::fromUtf8(reply.afterLength());
    QVERIFY2(served.endsWith(u"|^\r\n"_s), qPrintable(served.right(20)));
    QVERIFY2(broken(itemsOf(served)), qPrintable(served.left(200)));
}

void tst_HostSim::replayFollowsTheCommands_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<int>("servedRecord"); // 1-based

    // Without commands there is no line to look for, so lastLine stays empty and the test goes
    // straight to the transfer.
    QTest::newRow("starts at the first") << QStringList() << QStringList() << QString() << 1;
    QTest::newRow("next") << QStringList() << QStringList{u"next"_s} << u"notified"_s << 2;
    QTest::newRow("goto") << QStringList() << QStringList{u"goto 3"_s} << u"notified"_s << 3;
    QTest::newRow("goto back") << QStringList() << QStringList{u"goto 3"_s, u"goto 1"_s} << u"notified"_s << 1;
    // There are three records, so 4 is out of range. The command must fail and leave the position
    // at the first.
    QTest::newRow("goto beyond the end") << QStringList() << QStringList{u"goto 4"_s} << u"error"_s << 1;
    QTest::newRow("next at the end stays")
        << QStringList() << QStringList{u"goto 3"_s, u"next"_s} << u"end"_s << 3;
    QTest::newRow("next at the end wraps with --loop")
        << QStringList{u"--loop"_s} << QStringList{u"goto 3"_s, u"next"_s} << u"notified"_s << 1;
    QTest::newRow("unknown command changes nothing")
        << QStringList() << QStringList{u"next"_s, u"jump"_s} << u"error"_s << 2;
}

void tst_HostSim::replayFollowsTheCommands()
{
    REQUIRE_PRIVATE_NETWORK();
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, commands);
    QFETCH(QString, lastLine);
    QFETCH(int, servedRecord);

    const QStringList records{u"R|1|1|t|first|^"_s, u"R|1|2|t|second|^"_s, u"R|1|3|t|third|^"_s};
    QTemporaryDir dir;
    QFile file(dir.filePath(u"replay.txt"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Comments, a blank line and both kinds of line end are mixed in on purpose. The six lines
    // hold three records, so if any other line were counted, "goto 3" would serve the wrong one.
    // Each record must still come back with a single CR LF.
    file.write((u"# a comment line\n"_s + records[0] + u"\r\n\n# another\n"_s + records[1] + u'\n' + records[2] + u'\n')
                   .toUtf8());
    file.close();

    HostFixture host;
    QVERIFY(host.start(arguments + QStringList{u"--replay"_s, file.fileName(), u"--encoding"_s, u"utf8"_s}));
    for (const QString &command : commands)
        host.sim.command(command);
    if (!lastLine.isEmpty()) {
        host.sim.command(u"bypass 1"_s); // a marker: its line comes after those of the commands
        QVERIFY(!host.sim.waitForLine(u"ok bypass"_s).isNull());
        const QStringList all = host.sim.linesSoFar();
        // At least three lines are needed: the "ready" line, one from a command, and the marker's.
        QVERIFY2(all.size() >= 3, qPrintable(all.join(u" / "_s)));
        // the line the last command printed is the one before the marker's
        QVERIFY2(all.at(all.size() - 2).startsWith(lastLine), qPrintable(all.join(u" / "_s)));
    }
    const Reply reply = fetch(host.xferPort);
    QCOMPARE(QString::fromUtf8(reply.afterLength()), records[servedRecord - 1] + u"\r\n"_s);
}

void tst_HostSim::intervalPlaysOnceThenQuits()
{
    REQUIRE_PRIVATE_NETWORK();
    QTemporaryDir dir;
    const QString replay = writeThreeRecords(dir);

    HostFixture host;
    // without --stdin: nothing on stdin must end it early
    host.inbox.bind(QHostAddress::LocalHost, 0);
    // Starts the process directly because HostFixture::start would add --stdin. The fixture is
    // used here only for its ports and its inbox.
    QVERIFY(host.sim.start({u"--name"_s, HostName, u"--target"_s, u"127.0.0.1"_s, u"--notify-port"_s, QString::number(host.inbox.localPort()),
                            u"--probe-port"_s, QString::number(host.probePort), u"--xfer-port"_s,
                            QString::number(host.xferPort), u"--replay"_s, replay, u"--interval"_s,
                            u"100"_s, u"--once"_s}));
    QStringList sequences;
    for (int i = 0; i < 3; ++i) {
        const QStringList fields = QString::fromUtf8(host.nextDatagram()).split(u'|');
        QCOMPARE(fields.value(0), u"UPDATE"_s);
        // Each of the three announcements has to bring a number not seen before, since each stands
        // for a new record.
        QVERIFY2(!sequences.contains(fields.value(1)), "a new record came with an old sequence number");
        sequences.append(fields.value(1));
    }
    QVERIFY(host.sim.process.waitForFinished(5000));
    QCOMPARE(host.sim.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.sim.process.exitCode(), 0);
    // With --once the replay finishes by stopping, without the "end" line that "next" prints on
    // the last record.
    QCOMPARE(host.sim.linesSoFar().count(u"end"_s), 0);
    QCOMPARE(host.sim.linesSoFar().last(), u"stopped"_s);
    // Waits twice the 100 ms interval, long enough for another announcement to show up if one were
    // sent.
    QCOMPARE(host.nextDatagram(200), QByteArray()); // no fourth notification
}

void tst_HostSim::firstRecordWaitsForAClient_data()
{
    QTest::addColumn<bool>("hold");
    QTest::newRow("--hold-first: the first record waits") << true;
    QTest::newRow("without: the replay runs on alone") << false;
}

void tst_HostSim::firstRecordWaitsForAClient()
{
    REQUIRE_PRIVATE_NETWORK();
    QFETCH(bool, hold);
    QTemporaryDir dir;
    const QString replay = writeThreeRecords(dir);

    // Announced while nothing listens yet, as when the simulator and the
    // program are started together.
    HostFixture host;
    // Only the number is reserved here. The inbox is bound to it later, so the first announcements
    // find nobody listening.
    const quint16 notifyPort = freeUdpPort();
    QStringList arguments{u"--name"_s, HostName, u"--target"_s, u"127.0.0.1"_s, u"--notify-port"_s,
                          QString::number(notifyPort), u"--probe-port"_s, QString::number(host.probePort),
                          u"--xfer-port"_s, QString::number(host.xferPort), u"--replay"_s, replay,
                          u"--interval"_s, u"100"_s, u"--loop"_s};
    if (hold)
        arguments << u"--hold-first"_s;
    QVERIFY(host.sim.start(arguments));
    // Four announcements are one more than there are records. Without --hold-first the loop has by
    // then passed the first record; with it, all four were about that record.
    for (int i = 0; i < 4; ++i)
        QVERIFY(!host.sim.waitForLine(u"notified "_s).isNull());

    QVERIFY(host.inbox.bind(QHostAddress::LocalHost, notifyPort));
    const QString sequence = QString::fromUtf8(host.nextDatagram()).split(u'|').value(1);
    const QString fetched = QString::fromUtf8(fetch(host.xferPort).afterLength());
    if (!hold) {
        QVERIFY2(sequence != u"1"_s, qPrintable(sequence));
        return;
    }
    QCOMPARE(sequence, u"1"_s);
    QCOMPARE(fetched, u"A|1|1|t|first|^\r\n"_s);
    // Once fetched, the replay goes on with the second record, not the
    // first again and again.
    QString next = sequence;
    // Announcements of the first record may still be waiting in the inbox from before the fetch,
    // so up to five are read until the number changes.
    for (int i = 0; i < 5 && next == sequence; ++i)
        next = QString::fromUtf8(host.nextDatagram()).split(u'|').value(1);
    QCOMPARE(next, u"2"_s);
    QCOMPARE(QString::fromUtf8(fetch(host.xferPort).afterLength()), u"A|1|2|t|second|^\r\n"_s);
}

void tst_HostSim::shutsDownCleanly_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("quit on stdin") << 0;
    QTest::newRow("end of stdin") << 1;
    QTest::newRow("SIGTERM") << 2;
#ifdef Q_OS_UNIX
    // This row exists only where the switch below has its matching case, because the signal is
    // sent with the Unix kill().
    QTest::newRow("SIGINT") << 3;
#endif
}

void tst_HostSim::shutsDownCleanly()
{
    REQUIRE_PRIVATE_NETWORK();
    QFETCH(int, how);
    HostFixture host;
    QVERIFY(host.start({u"--record"_s, shortRecord()}));
    switch (how) {
    case 0: host.sim.command(u"quit"_s); break;
    // Closing the write channel is what the simulator sees as the end of its input.
    case 1: host.sim.process.closeWriteChannel(); break;
    case 2: host.sim.process.terminate(); break;
#ifdef Q_OS_UNIX
    case 3: ::kill(static_cast<pid_t>(host.sim.process.processId()), SIGINT); break;
#endif
    }
    QVERIFY(host.sim.process.waitForFinished(5000));
    // A process that a signal kills outright is reported as crashed. A normal exit with code 0
    // therefore shows that the signal was handled and led to an orderly stop.
    QCOMPARE(host.sim.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.sim.process.exitCode(), 0);
    QCOMPARE(host.sim.linesSoFar().last(), u"stopped"_s);
}

void tst_HostSim::sampleRecordIsWellFormed_data()
{
    QTest::addColumn<QString>("record");
    const QStringList records = sampleLines();
    // Fails here if the sample can't be read, so that a missing file isn't mistaken for a test
    // with no rows.
    QVERIFY2(!records.isEmpty(), qPrintable(samplePath()));
    // Rows are numbered by record, not by line of the file: comments and blank lines have already
    // been dropped. The cast is needed because %d expects an int.
    for (qsizetype i = 0; i < records.size(); ++i)
        QTest::addRow("record %d", int(i + 1)) << records[i];
}

void tst_HostSim::sampleRecordIsWellFormed()
{
    QFETCH(QString, record);
    QVERIFY2(record.endsWith(u"|^"_s), "a record line ends with the end marker");
    // The first end marker has to be the one at the very end, so none may occur inside a field.
    // itemsOf would otherwise cut the record short there.
    QCOMPARE(record.indexOf(u"|^"_s), record.size() - 2);
    const QStringList items = itemsOf(record);
    QVERIFY2(items.size() >= FirstEntryItem, qPrintable(QString::number(items.size())));
    // What follows the fixed part has to be whole entries: 85 items are two entries, while 80
    // would leave one cut off.
    QCOMPARE((items.size() - FirstEntryItem) % EntryItems, 0);

    bool modeOk = false;
    const int mode = items[ModeItem].toInt(&modeOk);
    QVERIFY2(modeOk, qPrintable(items[ModeItem]));
    QVERIFY2(mode == 1 || mode == 2 || mode == 6 || mode == 7, qPrintable(items[ModeItem]));
    // An empty item reads as 0 and so falls within the range.
    const int penalty = items[PenaltyItem].toInt();
    QVERIFY2(penalty >= 0 && penalty <= 4, qPrintable(items[PenaltyItem]));

    // The first four items come before the table's columns, hence the offset of 4. The order of
    // ScoreB has to match the order of the record. Integers may be empty, but a boolean has to be
    // T or F.
    for (int i = 0; i < ScoreTables::ScoreBColumnCount; ++i) {
        const ColumnDef &column = ScoreTables::ScoreB[i];
        const QString &item = items[4 + i];
        const QString where = u"%1 = '%2'"_s.arg(column.name, item);
        switch (column.kind) {
        case ColumnKind::Text:
            QVERIFY2(item.size() <= column.size, qPrintable(where));
            break;
        case ColumnKind::Integer:
            QVERIFY2(item.isEmpty() || isWholeNumber(item), qPrintable(where));
            break;
        case ColumnKind::Boolean:
            QVERIFY2(item == u"T"_s || item == u"F"_s, qPrintable(where));
            break;
        }
    }

    // The limits come from the program's own table definitions, so the check follows when a
    // column's size is changed there.
    const int scoreSize = ScoreTables::column(TempResultField::Score).size;
    const int nameSize = ScoreTables::column(TempResultField::Name).size;
    const int codeSize = ScoreTables::column(TempResultField::TCode).size;
    // An entry is laid out as place, score, a number, name, another number and code. The place may
    // be empty; both other numbers and the name may not.
    for (qsizetype at = FirstEntryItem; at < items.size(); at += EntryItems) {
        const QString where = u"entry at item %1: %2"_s.arg(at).arg(items.mid(at, EntryItems).join(u'|'));
        QVERIFY2(items[at].isEmpty() || isWholeNumber(items[at]), qPrintable(where));
        QVERIFY2(items[at + 1].size() <= scoreSize, qPrintable(where));
        QVERIFY2(isWholeNumber(items[at + 2]), qPrintable(where));
        QVERIFY2(!items[at + 3].isEmpty() && items[at + 3].size() <= nameSize, qPrintable(where));
        QVERIFY2(isWholeNumber(items[at + 4]), qPrintable(where));
        QVERIFY2(items[at + 5].size() <= codeSize, qPrintable(where));
    }
}

void tst_HostSim::sampleCoversTheDisplays_data()
{
    // Relies on the enumerators having the same order as the columns in the record, with the four
    // leading items in front.
    const auto column = [](ScoreBField field) { return 4 + static_cast<int>(field); };
    const auto is = [column](ScoreBField field, const QString &value) {
        // Everything is captured by value, here and in the rows below, because the checks are
        // stored in the table and run after this function has returned. References to its locals
        // would dangle by then.
        return [=](const QStringList &items) { return items.value(column(field)) == value; };
    };
    // For an empty list this is negative, so the comparisons with a minimum simply fail.
    const auto entries = [](const QStringList &items) { return (items.size() - FirstEntryItem) / EntryItems; };
    const auto lastRound = [](const QStringList &items) {
        // The round is the third of an entry's six items, which is the fourth from the end for the
        // last entry: with 85 items that entry starts at 79 and its round is item 81.
        return items.size() > FirstEntryItem ? items.at(items.size() - 4) : QString();
    };
    const auto dive = is(ScoreBField::SBMode, u"1"_s);
    const auto synchro = is(ScoreBField::Synch, u"T"_s);

    QTest::addColumn<RecordCheck>("check");
    QTest::newRow("individual dive") << RecordCheck([=](const QStringList &i) { return dive(i) && !synchro(i); });
    QTest::newRow("synchro dive naming both divers") << RecordCheck([=](const QStringList &i) {
        return dive(i) && synchro(i) && !i[column(ScoreBField::SurnameA)].isEmpty()
               && !i[column(ScoreBField::SurnameB)].isEmpty();
    });
    QTest::newRow("individual event of 20 or more divers") << RecordCheck([=](const QStringList &i) {
        return dive(i) && !synchro(i) && i[NoOfDiversItem].toInt() >= 20 && entries(i) >= 20;
    });
    QTest::newRow("synchro event of 8 or more pairs") << RecordCheck([=](const QStringList &i) {
        return dive(i) && synchro(i) && i[NoOfDiversItem].toInt() >= 8 && entries(i) >= 8;
    });
    for (int p = 1; p <= 4; ++p)
        QTest::addRow("penalty %d", p) << RecordCheck(is(ScoreBField::Penalty, QString::number(p)));
    QTest::newRow("start list") << RecordCheck(is(ScoreBField::SBMode, u"6"_s));
    QTest::newRow("judge panel of codes and names") << RecordCheck([=](const QStringList &i) {
        // The number of entries is tested before the first entry's name and code are read, so
        // those two indexes are within the list.
        return i[ModeItem] == u"7"_s && entries(i) >= 5 && !i[FirstEntryItem + 3].isEmpty()
               && !i[FirstEntryItem + 5].isEmpty();
    });
    QTest::newRow("rank list of more than one page") << RecordCheck([=](const QStringList &i) {
        return i[ModeItem] == u"2"_s && entries(i) > 16;
    });
    QTest::newRow("final results (round 103)") << RecordCheck([=](const QStringList &i) {
        return i[ModeItem] == u"2"_s && lastRound(i) == u"103"_s && entries(i) > 16;
    });
    QTest::newRow("not ranked") << RecordCheck(is(ScoreBField::DoNotRank, u"T"_s));
    // Reads the item by index without looking at the size, so every sample record has to be of
    // full length, which sampleRecordIsWellFormed checks.
    QTest::newRow("place with a P") << RecordCheck([=](const QStringList &i) {
        return i[column(ScoreBField::Place)].startsWith(u'P');
    });
    // One such entry anywhere in the record is enough.
    QTest::newRow("entry without place or score") << RecordCheck([=](const QStringList &i) {
        for (qsizetype at = FirstEntryItem; at < i.size(); at += EntryItems) {
            if (i[at].isEmpty() && i[at + 1].isEmpty())
                return true;
        }
        return false;
    });
    QTest::newRow("diver text with a ' --' suffix") << RecordCheck([=](const QStringList &i) {
        return i[column(ScoreBField::DiverA)].contains(u" --"_s);
    });
    QTest::newRow("award with a half point")
        << RecordCheck([=](const QStringList &i) { return i[column(ScoreBField::J1)].endsWith(u".5"_s); });
}

void tst_HostSim::sampleCoversTheDisplays()
{
    QFETCH(RecordCheck, check);
    const QStringList records = sampleLines();
    // Each row needs only one matching record, and one record may serve several rows. An empty
    // sample satisfies none, so an unreadable file fails every row.
    QVERIFY(std::any_of(records.begin(), records.end(), [&](const QString &r) { return check(itemsOf(r)); }));
}

void tst_HostSim::sampleFileIsWhatTheGeneratorWrites()
{
    QTemporaryDir dir;
    const QString written = dir.filePath(u"sample.txt"_s);
    QProcess generator;
    generator.start(QStringLiteral(QUORVANE_BIN_DIR "/hostsim"), {u"--write-sample"_s, written});
    QVERIFY(generator.waitForFinished(10000));
    QCOMPARE(generator.exitCode(), 0);
    QFile fresh(written);
    QFile committed(samplePath());
    QVERIFY(fresh.open(QIODevice::ReadOnly));
    QVERIFY(committed.open(QIODevice::ReadOnly));
    // The comparison is byte for byte, comments and line ends included, so the sample can't be
    // edited by hand: a change belongs in the generator, followed by a new --write-sample.
    QVERIFY2(fresh.readAll() == committed.readAll(),
             "the committed sample differs from `hostsim --write-sample`: regenerate it");
}

void tst_HostSim::archiveOptionsAreChecked_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // This test doesn't create the file. The expected messages are about the options alone.
    const QString day = u"2027-01-02.sqlite"_s;
    QTest::newRow("two sources") << QStringList{u"--archive"_s, day, u"--record"_s, u"x"_s} << u"give one of"_s;
    QTest::newRow("a range without an archive") << QStringList{u"--record"_s, u"x"_s, u"--from"_s, u"10:00"_s}
                                                << u"--from goes with --archive"_s;
    QTest::newRow("no time of day") << QStringList{u"--archive"_s, day, u"--to"_s, u"25:00"_s} << u"--to wants"_s;
    QTest::newRow("to before from") << QStringList{u"--archive"_s, day, u"--from"_s, u"14:00"_s, u"--to"_s, u"13:00"_s}
                                    << u"--to must come after --from"_s;
    QTest::newRow("speed zero") << QStringList{u"--archive"_s, day, u"--speed"_s, u"0"_s} << u"--speed wants"_s;
    QTest::newRow("an interval of its own") << QStringList{u"--archive"_s, day, u"--interval"_s, u"100"_s}
                                            << u"--interval does not go with it"_s;
}

void tst_HostSim::archiveOptionsAreChecked()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcess process;
    process.start(QStringLiteral(QUORVANE_BIN_DIR "/hostsim"), arguments);
    QVERIFY(process.waitForFinished(10000));
    // Each row must end by itself with code 2. Only a part of the message is compared, so the
    // wording around it may change.
    QCOMPARE(process.exitCode(), 2);
    const QString said = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(said.contains(message), qPrintable(said));
}

void tst_HostSim::archiveReplayReproducesTheImports()
{
    REQUIRE_PRIVATE_NETWORK();
    // A day of the archive: sample records as different hosts' files were,
    // one outside the range at each end.
    const QStringList sample = sampleLines();
    QVERIFY(sample.size() >= 5);
    const QDateTime start(QDate(2027, 1, 2), QTime(14, 0));
    const qint64 t0 = start.toMSecsSinceEpoch();
    // The range asked for below is 14:00 to 14:05. The second time lies exactly on its start and
    // must be replayed; the last lies exactly on its end and must not be. That leaves five of the
    // seven.
    const QList<qint64> at{t0 - 30000, t0, t0 + 600, t0 + 1000, t0 + 2000, t0 + 2500, t0 + 5 * 60000};
    // The archive keeps the raw bytes of each file, so the encodings are mixed on purpose and one
    // file has a line too many. The replay has to hand over all of them unchanged, without
    // re-encoding or trimming.
    QList<QByteArray> files{
        "\xEF\xBB\xBF" + sample[0].toUtf8() + "\r\n",
        "\xEF\xBB\xBF" + sample[1].toUtf8() + "\r\n",
        sample[2].toLatin1() + "\r\n", // no mark: the host's ANSI code page
        utf16(sample[3] + u"\r\n"_s, false),
        "\xEF\xBB\xBF" + sample[4].toUtf8() + "\r\nand a second line that is no record\r\n",
        sample[1].toUtf8() + "\r\n",
        sample[0].toUtf8() + "\r\n",
    };
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(u"source"_s);
    {
        // The inner scope destroys the committer before the simulator opens the database it has
        // written.
        ArchiveCommitter committer(source, {}, {});
        committer.begin(start.date());
        QList<ArchiveReader::Record> records;
        // The hosts alternate between POOL0 and POOL1. The imports must nevertheless all carry the
        // simulator's own name, as checked at the end.
        for (qsizetype i = 0; i < files.size(); ++i)
            records.append({at[i], u"POOL%1"_s.arg(i % 2), 1, u"Event"_s, 1, files[i]});
        committer.commit(records);
        QCOMPARE(committer.retained(), 0);
    }

    // A receiving Quorvane that archives what it imports.
    const quint16 notifyPort = freeUdpPort();
    const quint16 xferPort = freeTcpPort();
    TestSeams::QuietDialogs dialogs;
    TDM::Seams seams = TestSeams::forFolder(dir.filePath(u"receiver"_s), dialogs);
    // The receiver uses the same two ports as the simulator, and it is started first so that the
    // first announcement isn't lost.
    seams.listenPort = notifyPort;
    seams.transferPort = xferPort;
    auto receiver = std::make_unique<TDM>(std::move(seams));
    QVERIFY(receiver->startedUp());

    SimProcess sim;
    QVERIFY(sim.start({u"--name"_s, HostName, u"--target"_s, u"127.0.0.1"_s, u"--notify-port"_s,
                       QString::number(notifyPort), u"--probe-port"_s, QString::number(freeUdpPort()),
                       u"--xfer-port"_s, QString::number(xferPort), u"--archive"_s,
                       source + u"/2027-01-02.sqlite"_s, u"--from"_s, u"14:00"_s, u"--to"_s, u"14:05"_s,
                       u"--speed"_s, u"2"_s, u"--once"_s}));
    // The receiver lives in this process and needs the event loop for its transfers. QTRY keeps
    // that loop running, whereas waitForFinished would block it.
    QTRY_VERIFY_WITH_TIMEOUT(sim.process.state() == QProcess::NotRunning, 15000);
    QCOMPARE(sim.process.exitCode(), 0);
    // The simulator may be gone while the last import is still being worked on.
    QTRY_VERIFY(!receiver->TransferBusy());
    // The folder has to be asked for while the receiver exists. The archive is read only after the
    // receiver has been destroyed.
    const QString archive = receiver->ArchiveDir();
    receiver.reset();

    const QStringList days = ArchiveReader::days(archive);
    QCOMPARE(days.size(), 1);
    const QList<ArchiveReader::Record> imported = ArchiveReader(archive).records(days.first());
    QCOMPARE(imported.size(), 5);
    for (qsizetype i = 0; i < imported.size(); ++i) {
        // The offset of one skips the first file, which lies before the range.
        QCOMPARE(imported[i].bytes, files[i + 1]);
        QCOMPARE(imported[i].host, HostName);
        if (i == 0)
            continue;
        // At double speed the gaps of 600, 400, 1000 and 500 ms shrink to 300, 200, 500 and 250
        // ms. Each may be off by a tenth, so by 30, 20, 50 and 25 ms. The first import has no
        // predecessor and is skipped.
        const double expected = double(at[i + 1] - at[i]) / 2;
        const double gap = double(imported[i].receivedMs - imported[i - 1].receivedMs);
        QVERIFY2(std::abs(gap - expected) <= 0.1 * expected,
                 qPrintable(u"gap %1 ms where %2 ms were due"_s.arg(gap).arg(expected)));
    }
}

// Runs with a core application, which gives the sockets and the receiver an event loop without
// needing a display.
QTEST_GUILESS_MAIN(tst_HostSim)
#include "tst_hostsim.moc"
