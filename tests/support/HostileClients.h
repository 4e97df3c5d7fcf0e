#pragma once

// Clients of the overlay pages that mean harm, each on a thread of its own
// with bare sockets of the system's, so that the server's event loop runs
// on while they work: heads that never end, a cap kept full of them; pings
// never read; a template's file swapped for a FIFO or a link. For tests and
// benchmarks, loopback only.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace HostileClients {

// A connection to 127.0.0.1:`port`: made, or on its way when not blocking.
inline int connectTo(quint16 port, bool blocking = false)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    return fd;
}

// On its own thread, `count` connections to the server, each with a head
// begun and never ended; each one the server closes is opened again at once,
// until the object goes.
class HalfHeads
{
public:
    HalfHeads(quint16 port, int count) : m_port(port)
    {
        m_thread = std::thread([this, count] { run(count); });
    }
    ~HalfHeads()
    {
        m_stop = true;
        m_thread.join();
    }
    HalfHeads(const HalfHeads &) = delete;
    HalfHeads &operator=(const HalfHeads &) = delete;
    long reopened() const { return m_reopened; }

private:
    int open() const { return connectTo(m_port); }
    void run(int count)
    {
        const QByteArray head = "GET /dive HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port) + "\r\nX-Slow: ";
        std::vector<pollfd> fds;
        std::vector<bool> begun;
        for (int i = 0; i < count; ++i) {
            fds.push_back({open(), POLLOUT, 0});
            begun.push_back(false);
        }
        // Bounded whatever happens to the test.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!m_stop && std::chrono::steady_clock::now() < end) {
            if (::poll(fds.data(), nfds_t(fds.size()), 5) <= 0)
                continue;
            for (size_t i = 0; i < fds.size(); ++i) {
                pollfd &p = fds[i];
                if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                    ::close(p.fd);
                    p = {open(), POLLOUT, 0};
                    begun[i] = false;
                    ++m_reopened;
                } else if ((p.revents & POLLOUT) && !begun[i]) {
                    (void)::send(p.fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
                    begun[i] = true;
                    p.events = POLLIN;
                }
            }
        }
        for (const pollfd &p : fds)
            ::close(p.fd);
    }

    quint16 m_port;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_reopened{0};
};

// On its own thread for `seconds`, the file race.txt of a template swapped,
// by a rename each time, for a plain file that says "inside" and in turn a
// FIFO or a link to a file outside the template (given: `outside`), or
// both. A request stuck on a FIFO is let go at the next round (a writer
// opens it and writes "FIFO"), so that a server that waits on one shows it
// in what it sends rather than by hanging.
class TemplateSwapper
{
public:
    TemplateSwapper(const QString &folder, const QString &stage, bool fifos, const QString &outside, int seconds)
        : m_fifos(fifos), m_links(!outside.isEmpty())
    {
        m_thread = std::thread([=, this] { run(QFile::encodeName(folder), QFile::encodeName(stage),
                                                 QFile::encodeName(outside), seconds); });
    }
    ~TemplateSwapper() { m_thread.join(); }
    TemplateSwapper(const TemplateSwapper &) = delete;
    TemplateSwapper &operator=(const TemplateSwapper &) = delete;
    bool running() const { return !m_done; }
    long swaps() const { return m_swaps; }

private:
    static void releaseFifos(std::vector<QByteArray> &fifos)
    {
        for (const QByteArray &fifo : fifos) {
            const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                (void)::write(fd, "FIFO", 4);
                ::close(fd);
            }
            ::unlink(fifo.constData());
        }
        fifos.clear();
    }
    void run(const QByteArray &folder, const QByteArray &stage, const QByteArray &outside, int seconds)
    {
        const QByteArray target = folder + "/race.txt";
        std::vector<QByteArray> fifos; // a second name for each FIFO, to let it go by
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        auto release = std::chrono::steady_clock::now();
        for (long n = 0; std::chrono::steady_clock::now() < end; ++n) {
            const QByteArray staged = stage + "/next" + QByteArray::number(n);
            const int shape = n % 2 == 0 ? 2 : !m_fifos ? 1 : !m_links ? 0 : int(n / 2 % 2);
            switch (shape) {
            case 0: {
                const QByteArray kept = stage + "/fifo" + QByteArray::number(n);
                if (::mkfifo(staged.constData(), 0600) == 0 && ::link(staged.constData(), kept.constData()) == 0)
                    fifos.push_back(kept);
                break;
            }
            case 1:
                (void)::symlink(outside.constData(), staged.constData());
                break;
            default: {
                const int fd = ::open(staged.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                (void)::write(fd, "inside", 6);
                ::close(fd);
            }
            }
            (void)::rename(staged.constData(), target.constData());
            ++m_swaps;
            if (std::chrono::steady_clock::now() >= release) {
                releaseFifos(fifos);
                release = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            }
        }
        m_done = true;
        // Until nothing waits on one any more.
        for (int i = 0; i < 50; ++i) {
            std::vector<QByteArray> again = fifos;
            releaseFifos(again);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        releaseFifos(fifos);
    }

    bool m_fifos;
    bool m_links;
    std::thread m_thread;
    std::atomic<bool> m_done{false};
    std::atomic<long> m_swaps{0};
};

// On its own thread, a WebSocket that sends 125-byte pings as fast as the
// kernel takes them and never reads a pong; opened again each time the
// server closes it.
class PingFlood
{
public:
    explicit PingFlood(quint16 port) : m_port(port)
    {
        m_thread = std::thread([this] { run(); });
    }
    ~PingFlood()
    {
        m_stop = true;
        m_thread.join();
    }
    PingFlood(const PingFlood &) = delete;
    PingFlood &operator=(const PingFlood &) = delete;
    long closed() const { return m_closed; }
    qint64 sent() const { return m_sent; }

private:
    int open() const
    {
        const int fd = connectTo(m_port, true);
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        timeval patience{0, 100'000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        const QByteArray handshake = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port)
                                     + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                       "Sec-WebSocket-Version: 13\r\nOrigin: null\r\n\r\n";
        (void)::send(fd, handshake.constData(), size_t(handshake.size()), MSG_NOSIGNAL);
        // The answer to the handshake, and then nothing more is read.
        QByteArray answer;
        char chunk[512];
        for (int i = 0; i < 50 && !m_stop && !answer.contains("\r\n\r\n"); ++i) {
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got == 0)
                break;
            if (got > 0)
                answer.append(chunk, got);
        }
        return fd;
    }
    void run()
    {
        QByteArray ping("\x89\xFD\x11\x22\x33\x44", 6); // masked, 125 bytes
        ping += QByteArray(125, 'p');
        const QByteArray burst = ping.repeated(512);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int fd = open();
        while (!m_stop && std::chrono::steady_clock::now() < end) {
            const ssize_t n = ::send(fd, burst.constData(), size_t(burst.size()), MSG_NOSIGNAL);
            if (n > 0) {
                m_sent += n;
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                ::close(fd);
                ++m_closed;
                fd = open();
            }
        }
        ::close(fd);
    }

    quint16 m_port;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_closed{0};
    std::atomic<qint64> m_sent{0};
};

} // namespace HostileClients
