// The work per record, end to end, for one or more builds of the program side
// by side in one run: each given binary is started in turn (under Xvfb when
// it is installed, else offscreen) with a scoring host in this process.
//   bench_perrecord [--quick] [label=]path/to/quorvane ...
// For each binary:
//   accept->state   from this host accepting the program's fetch to the state
//                   message on a WebSocket page, 20 and 10,000 entries
//   notify->state   from the notification leaving to that message (the tick
//                   included)
//   cpu/record      the program's CPU time per record at 10 records a second,
//                   every window shown
//   idle cpu        the same over 5 s with nothing arriving
//   rss 4 pages     resident memory with four pages connected
//   clients         resident memory after 500 pages joined and left five times,
//                   against before
//   start-up        spawn to the pages answering, against a minimal Qt window
//                   (bench_minimal_window) started the same way
// --archive measures each build twice, with the archive on (as it starts by
// default) and off ([Archive] Days=0), side by side. --quick runs each part shorter; --profile only 20 records of 20 entries,
// for a profiler named in QUORVANE_BENCH_WRAP (QUORVANE_BENCH_LATER=1 keeps
// /proc/PID/smaps of the four pages and around the 500 pages in /tmp);
// --rate only 20 s at 10 records a second (for perf record -p); --memory
// only what the two memory figures need (the records before them, shorter,
// and no start-up); --startup only the start-up, 15 rounds in turned order,
// with the fastest round and the first HTTP answer besides.
// Enters a network namespace of its own first.
#include "BenchSupport.h"
#include "core/ScoreTables.h"
#include "support/OwnNetwork.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QWebSocket>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// All three ports are fixed, so two programs cannot be measured at the same time: one has to be
// stopped before the next is started. ListenPort takes the UDP notifications, TransferPort is this
// process's own TCP server, and PagesPort is where the program answers HTTP and WebSocket.
constexpr quint16 ListenPort = 58091;
constexpr quint16 TransferPort = 58291;
constexpr quint16 PagesPort = 58093;

// User and system time in ms.
double cpuMs(qint64 pid)
{
    // Returns -1 when the process is gone. The figure covers the threads of the process together,
    // and its resolution is one clock tick, which is 10 ms at 100 ticks a second.
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The program's name stands in parentheses and may itself hold spaces or brackets, so the
    // split starts after the last ')'. The first field left is then the state, number 3 in the
    // file, which puts user time (14) at index 11 and system time (15) at index 12.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = double(fields.value(11).toLongLong() + fields.value(12).toLongLong());
    return ticks * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

// Reads to the end instead of going by size, since files under /proc report a size of 0. An
// existing target is overwritten, so with several builds the copies of the last one remain. A file
// that cannot be opened is passed over silently.
void copyFile(const QString &from, const QString &to)
{
    QFile in(from);
    QFile out(to);
    if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
        out.write(in.readAll());
}

// A socket connected to the pages' port, or -1 with none made.
int connectedToPages()
{
    // The descriptor belongs to the caller, who has to close it. Over loopback a port nobody
    // listens on refuses at once, which is what makes quick polling possible.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(PagesPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return fd;
    ::close(fd);
    return -1;
}

// True as soon as the kernel completes the connection, which can be before the program has
// accepted it. It also cannot tell which program is listening.
bool pagesAnswer()
{
    const int fd = connectedToPages();
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// Spawn to a full HTTP answer from the pages' port, in ms: the event loop
// turning, not just the socket listening.
bool pagesReply()
{
    const int fd = connectedToPages();
    if (fd < 0)
        return false;
    // Without the limit, a program that listens but does not yet turn its event loop would block
    // the receive for good. After 2 s the caller may try again.
    const timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const char request[] = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // The array's size counts the closing zero byte, which is not part of the request.
    bool ok = ::send(fd, request, sizeof request - 1, 0) == ssize_t(sizeof request - 1);
    char reply[16];
    // The first bytes to arrive settle it; the status line is not looked at.
    ok = ok && ::recv(fd, reply, sizeof reply, 0) > 0;
    ::close(fd);
    return ok;
}

// One build's results. -1 stands for a figure that was not taken, as measure returns early when a
// start fails or a mode needs just a part.
struct Figures
{
    QString label;
    double accept20 = -1, accept20p90 = -1, notify20 = -1, accept10k = -1, notify10k = -1;
    double cpuPerRecord = -1, idleCpuPercent = -1;
    double rss4Pages = -1, clientsGrowthMB = -1;
    double startupMs = -1, minimalMs = -1;
    int records = 0;
};

// Takes a copy, so the caller's samples keep their order and can be used again for another
// percentile.
double median(std::vector<double> v)
{
    return BenchSupport::percentile(std::move(v), 0.5);
}

// Plays the scoring host and the pages at once. The notification goes out over m_udp, the program
// fetches m_served from m_host, and a watched page stamps the arrival of the state message. All of
// it runs on this thread's event loop, so nothing is served or stamped unless runUntil, runFor or
// processEvents is turning it.
class Bench
{
public:
    Bench(QString display, QString recordTemplate) : m_display(std::move(display)), m_template(std::move(recordTemplate))
    {
        QObject::connect(&m_host, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_host.nextPendingConnection()) {
                // Taken before the request is read, so the program's sending of it counts in
                // accept->state. The handler runs from the event loop, by which time the clock
                // started below is going.
                m_acceptNs = m_clock.nsecsElapsed();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    QByteArray reply(4, Qt::Uninitialized);
                    // The record goes out behind its length as four bytes, highest first: 300
                    // bytes of record are announced as 00 00 01 2C. m_served is read here, at the
                    // fetch, so it must be set before the notification leaves.
                    qToBigEndian(qint32(m_served.size()), reply.data());
                    socket->write(reply + m_served);
                    // Closes after the bytes still queued have been written, so a record of 10,000
                    // entries is not cut short.
                    socket->disconnectFromHost();
                });
                // The sockets are children of m_host and would otherwise pile up, one per fetch,
                // until the bench ends.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_host.listen(QHostAddress::LocalHost, TransferPort);
        m_clock.start();
    }

    QProcessEnvironment environment(const QString &home) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A home of its own keeps the user's settings and those of earlier runs out of the
        // measurement. start writes the settings file below the same data folder, so the two paths
        // have to change together.
        env.insert(u"HOME"_s, home);
        env.insert(u"XDG_DATA_HOME"_s, home + u"/data"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, home + u"/config"_s);
        if (m_display.isEmpty()) {
            env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        } else {
            env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
            env.insert(u"DISPLAY"_s, m_display);
        }
        return env;
    }

    // Spawn to the pages' port answering, in ms; the process left running.
    // `settings`: its settings file, when it is not to start from none.
    double start(QProcess &process, const QString &binary, const QString &home, const QByteArray &settings = {})
    {
        // Has to be written before the program is spawned. A failure is reported but does not stop
        // the start.
        if (!settings.isEmpty()) {
            const QString dataDir = home + u"/data/Orvik/TWUtils/"_s;
            QFile ini(dataDir + u"Quorvane.ini"_s);
            if (!QDir().mkpath(dataDir) || !ini.open(QIODevice::WriteOnly) || ini.write(settings) != settings.size())
                std::fprintf(stderr, "cannot write the settings in %s\n", qPrintable(dataDir));
        }
        process.setProcessEnvironment(environment(home));
        // For a profile: QUORVANE_BENCH_WRAP="valgrind --tool=callgrind ..."
        const QStringList wrap = qEnvironmentVariable("QUORVANE_BENCH_WRAP").split(u' ', Qt::SkipEmptyParts);
        if (wrap.isEmpty()) {
            process.setProgram(binary);
        } else {
            // The wrapper's first word becomes the program and the binary its last argument:
            // "valgrind --tool=callgrind" runs valgrind with --tool=callgrind and the binary.
            // processId() is then that of the wrapper.
            process.setProgram(wrap.first());
            process.setArguments(wrap.mid(1) << binary);
        }
        process.setProcessChannelMode(QProcess::SeparateChannels);
        // Neither stream goes through a pipe, so nothing has to be read here while the program
        // runs, and its error text can still be fetched from the file after a failed start.
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(home + u"/stderr.txt"_s);
        QElapsedTimer clock;
        clock.start();
        process.start();
        while (!pagesAnswer()) {
            // 20 s is the limit for a bare start; a profiler slows the program many times over,
            // hence 300 s under a wrapper. The port is tried about every half millisecond, which
            // bounds how finely a start is timed.
            if (clock.elapsed() > (wrap.isEmpty() ? 20000 : 300000) || process.state() == QProcess::NotRunning) {
                // What the program said, before its folder goes.
                QFile said(home + u"/stderr.txt"_s);
                const QByteArray text = said.open(QIODevice::ReadOnly) ? said.readAll().right(2000) : QByteArray();
                std::fprintf(stderr, "%s after %lld ms, %s, exit %d; it said:\n%s\n", qPrintable(binary),
                             qint64(clock.elapsed()), process.state() == QProcess::NotRunning ? "ended" : "running",
                             process.exitCode(), text.constData());
                return -1;
            }
            ::usleep(500);
        }
        return double(clock.nsecsElapsed()) / 1e6;
    }

    // Waits until the program has really ended, as the next start polls the same port and would
    // take an answer from the old program for its own. Up to 10 s are given to end by itself, then
    // it is killed.
    static void stop(QProcess &process)
    {
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QByteArray recordText(int n, int entries) const
    {
        // The template already ends in a separator, so the entries follow it directly, six fields
        // for each.
        QString text = m_template;
        text.replace(u"@N@"_s, QString::number(n));
        QStringList items;
        // As in a competition: the same divers every record, one of them
        // diving each time, so one score grows and the ranks shift.
        const int diving = n % entries;
        for (int i = 1; i <= entries; ++i) {
            // From one record to the next exactly one entry gains 40. With 20 entries, record 23
            // has diving = 3 and 23 / 20 = 1, so entry 1 gets 200 + 37 + 40 + 40 = 317 and entry 4
            // gets 200 + 148 + 40 = 388. At record 40 diving falls back to 0 while the common part
            // rises to 80, so just entry 20 grows, the others having had their 40 already.
            const int score = 200 + (i * 37) % 150 + (n / entries) * 40 + (i <= diving ? 40 : 0);
            // The decimals are padded to two digits: entry 1 has 5 of them and reads 317.05, not
            // 317.5.
            items << QString::number(i) << u"%1.%2"_s.arg(score).arg((i * 5) % 100, 2, 10, QChar(u'0')) << u"2"_s
                  << u"Diver Number %1"_s.arg(i) << QString::number(i) << u"CLB"_s;
        }
        return (text + items.join(u'|') + u"|^"_s).toLatin1();
    }

    // Sends record n and waits for its state message; accept->state and
    // notify->state in ms, or false.
    bool oneRecord(QWebSocket &page, int n, int entries, double &accept, double &notify)
    {
        // Record, stamps and wanted text are all set before the notification leaves, because the
        // fetch and the message may follow as soon as the event loop turns.
        m_served = recordText(n, entries);
        m_acceptNs = -1;
        m_messageNs = -1;
        // The quotation marks keep record 2 from matching "Diver 23", and the entries' own names,
        // "Diver Number 23", do not match either.
        m_want = u"\"Diver %1\""_s.arg(n);
        const qint64 sent = m_clock.nsecsElapsed();
        notifyRecord(n);
        if (!BenchSupport::runUntil([this] { return m_messageNs >= 0; }, 60000))
            return false;
        (void)page;
        accept = double(m_messageNs - m_acceptNs) / 1e6;
        notify = double(m_messageNs - sent) / 1e6;
        // A message that arrived without a fetch since the reset leaves m_acceptNs at -1, and
        // accept is then meaningless.
        return m_acceptNs >= 0;
    }

    void notifyRecord(int n)
    {
        // The base rises by 100000 with each build measured, so numbers do not repeat across
        // builds: record 23 goes out as 100023 for the first and 200023 for the second. A datagram
        // gives no sign of being lost; that shows only as a state message that never comes.
        m_udp.writeDatagram(u"UPDATE|%1|BENCHHOST|1|127.0.0.1|^"_s.arg(n + m_sequenceBase).toLatin1(), QHostAddress::LocalHost,
                            ListenPort);
    }

    std::unique_ptr<QWebSocket> openPage(bool watch)
    {
        auto page = std::make_unique<QWebSocket>();
        bool got = false;
        // The page counts as open once the program has sent it a first text message, not when the
        // connection stands. Only the first match is stamped, since m_messageNs is no longer
        // negative after it; later messages about the same record leave the time alone.
        QObject::connect(page.get(), &QWebSocket::textMessageReceived, page.get(), [this, watch, &got](const QString &message) {
            got = true;
            if (watch && !m_want.isEmpty() && m_messageNs < 0 && message.contains(m_want)) {
                m_messageNs = m_clock.nsecsElapsed();
                ++m_received;
            }
        });
        page->open(QUrl(u"ws://127.0.0.1:%1/ws"_s.arg(PagesPort)));
        if (!BenchSupport::runUntil([&got] { return got; }, 10000))
            return nullptr;
        // The flag above lives on this frame only.
        page->disconnect();
        // The same handler without the flag. The event loop does not turn between the disconnect
        // and this, so no message slips through unseen.
        if (watch) {
            QObject::connect(page.get(), &QWebSocket::textMessageReceived, page.get(), [this](const QString &message) {
                if (!m_want.isEmpty() && m_messageNs < 0 && message.contains(m_want)) {
                    m_messageNs = m_clock.nsecsElapsed();
                    ++m_received;
                }
            });
        }
        return page;
    }

    Figures measure(const QString &label, const QString &binary, const QByteArray &settings, bool quick, bool profile)
    {
        Figures f;
        f.label = label;
        m_sequenceBase += 100000;
        // Declared before the process so that it is destroyed after it: the folder outlives the
        // program on every way out.
        QTemporaryDir home;
        QProcess program;
        f.startupMs = start(program, binary, home.path(), settings);
        if (f.startupMs < 0) {
            std::fprintf(stderr, "%s: the pages did not answer\n", qPrintable(label));
            return f;
        }
        const qint64 pid = program.processId();
        auto page = openPage(true);
        if (!page) {
            std::fprintf(stderr, "%s: no state on the page\n", qPrintable(label));
            stop(program);
            return f;
        }
        // Lets work left over from the start finish before the first record is timed.
        BenchSupport::runFor(1500);

        // 20 entries, one at a time with the program idle in between.
        std::vector<double> accept, notify;
        int n = 0;
        // The loop drops the first three records as warm-up, so 80 leave 77 samples, 20 leave 17,
        // and the profile's 23 leave 20.
        const int latencyRecords = m_rateOnly ? 0 : profile ? 23 : (quick || m_memoryOnly) ? 20 : 80;
        for (int i = 0; i < latencyRecords; ++i) {
            double a = 0, s = 0;
            if (!oneRecord(*page, ++n, 20, a, s)) {
                std::fprintf(stderr, "%s: record %d never showed\n", qPrintable(label), n);
                break;
            }
            if (i >= 3) {
                accept.push_back(a);
                notify.push_back(s);
            }
            // The pause lets the program come to rest, so that one record's work does not run into
            // the next one's time.
            BenchSupport::runFor(120);
        }
        f.accept20 = median(accept);
        f.accept20p90 = BenchSupport::percentile(accept, 0.9);
        f.notify20 = median(notify);
        if (profile) {
            stop(program);
            return f;
        }

        // 10,000 entries.
        accept.clear();
        notify.clear();
        // The first record is not counted, as it carries the one-off cost of going from 20 entries
        // to 10,000. That leaves 11 samples, or 3 in a short run.
        for (int i = 0; i < (m_rateOnly ? 0 : (quick || m_memoryOnly) ? 4 : 12); ++i) {
            double a = 0, s = 0;
            if (!oneRecord(*page, ++n, 10000, a, s))
                break;
            if (i >= 1) {
                accept.push_back(a);
                notify.push_back(s);
            }
            BenchSupport::runFor(150);
        }
        f.accept10k = median(accept);
        f.notify10k = median(notify);

        // 10 records a second, 20 entries each.
        double ignoredAccept = 0, ignoredNotify = 0;
        // Brings the program back from 10,000 entries to 20 before the CPU time is read, so that
        // this change is not charged to the records that follow. Its times are thrown away.
        oneRecord(*page, ++n, 20, ignoredAccept, ignoredNotify);
        BenchSupport::runFor(500);
        const int seconds = m_rateOnly ? 20 : (quick || m_memoryOnly) ? 4 : 10;
        const double cpuBefore = cpuMs(pid);
        m_received = 0;
        QElapsedTimer run;
        run.start();
        int sentRecords = 0;
        while (run.elapsed() < seconds * 1000) {
            // Does not wait for the state message as oneRecord does: the rate is fixed, whether or
            // not the program keeps up.
            m_served = recordText(++n, 20);
            m_want = u"\"Diver %1\""_s.arg(n);
            m_messageNs = -1;
            notifyRecord(n);
            ++sentRecords;
            // Due times are counted from the start of the run, record 3 ending its slot at 300 ms,
            // so a late one does not push back those after it. The wait has to turn the event
            // loop, because the program fetches the record from m_host during it.
            const qint64 next = qint64(sentRecords) * 100;
            while (run.elapsed() < next)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        // Gives the last record time to be worked through before the CPU time is read.
        BenchSupport::runFor(300);
        const double cpu = cpuMs(pid) - cpuBefore;
        f.records = sentRecords;
        // Over 100 records, 250 ms of CPU time make 2.5 ms a record, and one tick of 10 ms shifts
        // the result by 0.1 ms.
        f.cpuPerRecord = cpu / double(sentRecords);
        if (m_rateOnly) {
            stop(program);
            return f;
        }

        // Idle.
        if (!m_memoryOnly) {
            BenchSupport::runFor(500);
            const double idleBefore = cpuMs(pid);
            BenchSupport::runFor(5000);
            // Percent of one core: 50 ms of CPU time within the 5000 ms are 1 %.
            f.idleCpuPercent = (cpuMs(pid) - idleBefore) / 5000.0 * 100.0;
        }

        // Four pages.
        std::vector<std::unique_ptr<QWebSocket>> four;
        // Three, because the watched page from the start is still connected and makes the fourth.
        for (int i = 0; i < 3; ++i)
            four.push_back(openPage(false));
        BenchSupport::runFor(500);
        f.rss4Pages = double(BenchSupport::residentKiB(pid)) / 1024.0;
        if (qEnvironmentVariableIsSet("QUORVANE_BENCH_LATER"))
            copyFile(u"/proc/%1/smaps"_s.arg(pid), u"/tmp/smaps-4pages.txt"_s);
        // All pages have to be gone, and the program given a second to notice, before the resident
        // memory is read as the base for the rounds below.
        four.clear();
        page.reset();
        BenchSupport::runFor(1000);

        // 500 pages joining and leaving, five times.
        const qint64 rssBefore = BenchSupport::residentKiB(pid);
        if (qEnvironmentVariableIsSet("QUORVANE_BENCH_LATER"))
            copyFile(u"/proc/%1/smaps"_s.arg(pid), u"/tmp/smaps-before.txt"_s);
        // Five rounds tell memory that is kept for reuse, which levels off, from memory lost with
        // every page, which grows round by round. The figure after each goes to stderr for that.
        for (int round = 0; round < 5; ++round) {
            std::vector<std::unique_ptr<QWebSocket>> pages;
            int connected = 0;
            for (int i = 0; i < 500; ++i) {
                auto p = std::make_unique<QWebSocket>();
                QObject::connect(p.get(), &QWebSocket::textMessageReceived, p.get(), [&connected] { ++connected; });
                p->open(QUrl(u"ws://127.0.0.1:%1/ws"_s.arg(PagesPort)));
                pages.push_back(std::move(p));
                // Lets the connections go out in batches of 50 instead of all 500 at once.
                if (i % 50 == 49)
                    BenchSupport::runFor(5);
            }
            BenchSupport::runUntil([&connected] { return connected >= 500; }, 20000);
            for (auto &p : pages)
                p->close();
            BenchSupport::runFor(300);
            // Done while the counter still exists, as the pages' handlers hold a reference to it.
            // The 300 ms before let the closing messages go out, and the 1500 ms after let the
            // program free its side.
            pages.clear();
            BenchSupport::runFor(1500);
            std::fprintf(stderr, "%s: after round %d of 500 pages: %+.2f MB\n", qPrintable(label), round + 1,
                         double(BenchSupport::residentKiB(pid) - rssBefore) / 1024.0);
        }
        BenchSupport::runFor(1000);
        f.clientsGrowthMB = double(BenchSupport::residentKiB(pid) - rssBefore) / 1024.0;
        if (qEnvironmentVariableIsSet("QUORVANE_BENCH_LATER")) {
            // A later look, for memory that is given back with delay. The figure for the table has
            // been taken already and does not change.
            BenchSupport::runFor(13000);
            copyFile(u"/proc/%1/smaps"_s.arg(pid), u"/tmp/smaps-after.txt"_s);
            std::fprintf(stderr, "%s: 13 s later: %+.2f MB\n", qPrintable(label), double(BenchSupport::residentKiB(pid) - rssBefore) / 1024.0);
        }
        stop(program);
        return f;
    }

    double startup(const QString &binary, double *replyMs = nullptr, const QByteArray &settings = {})
    {
        QTemporaryDir home;
        QProcess process;
        QElapsedTimer clock;
        clock.start();
        const double ms = start(process, binary, home.path(), settings);
        // Keeps asking until an answer comes, measured from before the spawn like the start
        // itself. It stays at -1 when the start failed or nothing answered within 20 s.
        if (replyMs) {
            *replyMs = -1;
            while (ms >= 0 && clock.elapsed() < 20000 && process.state() != QProcess::NotRunning) {
                if (pagesReply()) {
                    *replyMs = double(clock.nsecsElapsed()) / 1e6;
                    break;
                }
                ::usleep(500);
            }
        }
        stop(process);
        return ms;
    }

    // Both are set from outside before measure is called. With both set, the rate wins: the
    // latency parts are skipped and measure returns before any memory is read.
    bool m_rateOnly = false;
    bool m_memoryOnly = false;

private:
    QString m_display;
    QString m_template;
    QTcpServer m_host;
    QUdpSocket m_udp;
    // The one clock behind every stamp, so that accept, message and sending times can be
    // subtracted from each other.
    QElapsedTimer m_clock;
    QByteArray m_served;
    QString m_want;
    // -1 means not yet seen in the current record. Both stamps go back to it before a notification
    // is sent and timed.
    qint64 m_acceptNs = -1;
    qint64 m_messageNs = -1;
    int m_received = 0;
    int m_sequenceBase = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    // Comes before any socket is opened or program started: a socket stays in the namespace it was
    // made in, and child processes inherit the one in force. A text returned is an error and ends
    // the run.
    const QString network = OwnNetwork::enter();
    QCoreApplication app(argc, argv);
    if (!network.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(network));
        return 1;
    }
    bool quick = false;
    bool profile = false;
    bool rateOnly = false;
    bool startupOnly = false;
    bool memoryOnly = false;
    bool archiveBoth = false;
    QList<QPair<QString, QString>> builds;
    for (const QString &argument : app.arguments().mid(1)) {
        if (argument == u"--archive"_s) {
            archiveBoth = true;
            continue;
        }
        if (argument == u"--rate"_s) {
            rateOnly = true;
            continue;
        }
        if (argument == u"--startup"_s) {
            startupOnly = true;
            continue;
        }
        if (argument == u"--memory"_s) {
            memoryOnly = true;
            continue;
        }
        if (argument == u"--quick"_s || argument == u"--profile"_s) {
            (argument == u"--quick"_s ? quick : profile) = true;
            continue;
        }
        // Splits at the first '=', so a path containing one needs a label in front. Without a
        // label the binary's folder names the build. An option not recognised above ends up here
        // as a path.
        const qsizetype equals = argument.indexOf(u'=');
        builds.append(equals > 0 ? qMakePair(argument.left(equals), argument.mid(equals + 1))
                                 : qMakePair(QFileInfo(argument).absolutePath(), argument));
    }
    if (builds.isEmpty())
        builds.append({u"this build"_s, QCoreApplication::applicationDirPath() + u"/quorvane"_s});
    struct Run
    {
        QString label;
        QString binary;
        QByteArray settings;
    };
    QList<Run> runs;
    for (const auto &[label, binary] : std::as_const(builds)) {
        if (!archiveBoth) {
            runs.append({label, binary, {}});
            continue;
        }
        // With a single build its name would add nothing, so the columns are called just "archive
        // on" and "archive off".
        const QString prefix = builds.size() > 1 ? label + u", "_s : QString();
        runs.append({prefix + u"archive on"_s, binary, {}});
        runs.append({prefix + u"archive off"_s, binary, "[Archive]\r\nDays=0\r\n"});
    }

    QProcess xvfb;
    QString display;
    if (!QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty()) {
        xvfb.setProgram(u"Xvfb"_s);
        // The server picks a free display itself and writes its number to standard output once it
        // is ready, so a line reading 99 becomes display ":99". If none comes within 10 s, display
        // stays empty and the programs run offscreen.
        xvfb.setArguments({u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s, u"1024x768x24"_s});
        xvfb.setStandardErrorFile(QProcess::nullDevice());
        xvfb.start();
        if (xvfb.waitForReadyRead(10000))
            display = u":"_s + QString::fromLatin1(xvfb.readLine().trimmed());
    }
    std::printf("platform: %s\n", display.isEmpty() ? "offscreen" : qPrintable(u"xcb on Xvfb "_s + display));

    // ScoreB's items: every text "x", every number 1, every flag F; the
    // first diver names the record.
    QStringList items = {u"BENCH"_s, u"1"_s, u"1"_s, u"12:00"_s};
    for (const ColumnDef &column : ScoreTables::ScoreB) {
        switch (column.kind) {
        case ColumnKind::Boolean: items.append(u"F"_s); break;
        case ColumnKind::Integer: items.append(u"1"_s); break;
        // Up to three letters, fewer where the column is narrower: a size of 2 gives "xx".
        case ColumnKind::Text: items.append(QString(std::min(column.size, 3), u'x')); break;
        }
    }
    // The 4 skips the leading fields that stand before the columns. recordText puts the record's
    // number in place of @N@, and the resulting name is what the watched page looks for.
    items[4 + ScoreTables::scoreBIndex(u"DiverA"_s)] = u"Diver @N@"_s;
    const QString recordTemplate = items.join(u'|') + u'|';

    Bench bench(display, recordTemplate);
    bench.m_rateOnly = rateOnly;
    bench.m_memoryOnly = memoryOnly;
    const QString minimal = QCoreApplication::applicationDirPath() + u"/bench_minimal_window"_s;
    if (startupOnly) {
        // Alternating, so that the machine's load falls on every build alike,
        // and the order turned each round: a start right after the minimal
        // window's tends to be slower, whichever build it is.
        std::vector<std::vector<double>> starts(runs.size()), replies(runs.size());
        std::vector<double> minimalStarts;
        const size_t runners = size_t(runs.size()) + 1;
        for (int round = 0; round < 15; ++round) {
            for (size_t i = 0; i < runners; ++i) {
                // Runner 0 is the minimal window and runner r is runs[r - 1]. With two runs the
                // rounds go 0 1 2, then 1 2 0, then 2 0 1, so in 15 rounds each holds every place
                // five times.
                const size_t r = (i + size_t(round)) % runners;
                if (r == 0) {
                    // start waits for the pages' port here too, so the minimal window has to
                    // listen on it to be timed.
                    minimalStarts.push_back(bench.startup(minimal));
                    continue;
                }
                double reply = -1;
                const Run &run = runs[qsizetype(r - 1)];
                starts[r - 1].push_back(bench.startup(run.binary, &reply, run.settings));
                replies[r - 1].push_back(reply);
            }
        }
        const double minimalMedian = median(minimalStarts);
        const double minimalFastest = *std::min_element(minimalStarts.begin(), minimalStarts.end());
        std::printf("%-38s%10s%10s%10s%10s\n", "", "median", "fastest", "ratio", "http");
        std::printf("%-38s%10.1f%10.1f\n", "minimal Qt window", minimalMedian, minimalFastest);
        for (size_t b = 0; b < size_t(runs.size()); ++b) {
            // The ratio is taken between medians: 45 ms against 30 ms for the minimal window print
            // as 1.50.
            const double m = median(starts[b]);
            std::printf("%-38s%10.1f%10.1f%10.2f%10.1f\n", qPrintable(runs[qsizetype(b)].label.right(38)), m,
                        *std::min_element(starts[b].begin(), starts[b].end()), m / minimalMedian, median(replies[b]));
        }
        xvfb.terminate();
        xvfb.waitForFinished(5000);
        return 0;
    }
    std::vector<Figures> all;
    for (const Run &run : std::as_const(runs))
        all.push_back(bench.measure(run.label, run.binary, run.settings, quick, profile));
    if (rateOnly) {
        for (const Figures &f : all)
            std::printf("%s: cpu per record at 10/s: %.2f ms\n", qPrintable(f.label), f.cpuPerRecord);
        return 0;
    }
    if (memoryOnly) {
        std::printf("%-38s", "");
        // Keeps the end of a long label, where "archive on" and "archive off" differ, and fits the
        // 16 places of the figures below.
        for (const Figures &f : all)
            std::printf("%16s", qPrintable(f.label.right(16)));
        std::printf("  goal\n%-38s", "resident, 4 pages, MB");
        for (const Figures &f : all)
            std::printf("%16.1f", f.rss4Pages);
        std::printf("  < 50\n%-38s", "resident after 5 x 500 pages, +MB");
        for (const Figures &f : all)
            std::printf("%16.2f", f.clientsGrowthMB);
        std::printf("  <= 2\n");
        xvfb.terminate();
        xvfb.waitForFinished(5000);
        return 0;
    }
    if (profile) {
        std::printf("accept->state, 20 entries, median ms: %.2f\n", all.front().accept20);
        return 0;
    }
    // Start-up, alternating, against the minimal window.
    std::vector<std::vector<double>> starts(runs.size());
    std::vector<double> minimalStarts;
    // Taking the minimal window and every build in turn within a round spreads a passing load on
    // the machine over all of them.
    for (int round = 0; round < (quick ? 3 : 10); ++round) {
        minimalStarts.push_back(bench.startup(minimal));
        for (size_t b = 0; b < size_t(runs.size()); ++b)
            starts[b].push_back(bench.startup(runs[qsizetype(b)].binary, nullptr, runs[qsizetype(b)].settings));
    }
    for (size_t b = 0; b < all.size(); ++b) {
        // Replaces the single start timed by measure with the median of the rounds. The minimal
        // window's median is the same for every build.
        all[b].startupMs = median(starts[b]);
        all[b].minimalMs = median(minimalStarts);
    }

    // The format is handed to printf with one double for each build, so it must take exactly that
    // and be 16 wide to stay under the labels.
    const auto row = [&all](const char *name, auto value, const char *format, const char *goal) {
        std::printf("%-38s", name);
        for (const Figures &f : all)
            std::printf(format, value(f));
        std::printf("  %s\n", goal);
    };
    std::printf("%-38s", "");
    for (const Figures &f : all)
        std::printf("%16s", qPrintable(f.label.right(16)));
    std::printf("  goal\n");
    row("accept->state, 20 entries, median ms", [](const Figures &f) { return f.accept20; }, "%16.2f", "<= 2.5");
    row("accept->state, 20 entries, p90 ms", [](const Figures &f) { return f.accept20p90; }, "%16.2f", "");
    row("notify->state, 20 entries, median ms", [](const Figures &f) { return f.notify20; }, "%16.2f", "tick + <= 5");
    row("accept->state, 10,000 entries, ms", [](const Figures &f) { return f.accept10k; }, "%16.1f", "<= 50");
    row("notify->state, 10,000 entries, ms", [](const Figures &f) { return f.notify10k; }, "%16.1f", "");
    row("cpu per record at 10/s, ms", [](const Figures &f) { return f.cpuPerRecord; }, "%16.2f", "<= 2.5");
    row("idle cpu, %", [](const Figures &f) { return f.idleCpuPercent; }, "%16.2f", "0");
    row("resident, 4 pages, MB", [](const Figures &f) { return f.rss4Pages; }, "%16.1f", "< 50");
    row("resident after 5 x 500 pages, +MB", [](const Figures &f) { return f.clientsGrowthMB; }, "%16.2f", "<= 2");
    row("start-up to pages answering, ms", [](const Figures &f) { return f.startupMs; }, "%16.1f", "");
    row("minimal Qt window, same way, ms", [](const Figures &f) { return f.minimalMs; }, "%16.1f", "");
    // -1 when there is no time for the minimal window to divide by.
    row("start-up ratio", [](const Figures &f) { return f.minimalMs > 0 ? f.startupMs / f.minimalMs : -1; }, "%16.2f", "<= 1.5");
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return 0;
}
