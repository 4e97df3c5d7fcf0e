#include "link/DiscoveryProbe.h"

#include "core/AppError.h"
#include "core/CrashReporter.h"

#include <QNetworkProxy>
#include <QTimer>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace {

bool readBroadcast(qintptr descriptor)
{
    int value = 0;
#ifdef Q_OS_WIN
    int length = sizeof value;
    const SOCKET handle = static_cast<SOCKET>(descriptor);
#else
    socklen_t length = sizeof value;
    const int handle = static_cast<int>(descriptor);
#endif
    if (::getsockopt(handle, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char *>(&value), &length) != 0)
        return false;
    return value != 0;
}

void writeBroadcast(qintptr descriptor, bool permitted)
{
    const int value = permitted ? 1 : 0;
#ifdef Q_OS_WIN
    const SOCKET handle = static_cast<SOCKET>(descriptor);
#else
    const int handle = static_cast<int>(descriptor);
#endif
    ::setsockopt(handle, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char *>(&value), sizeof value);
}

// Broadcast permission for the lifetime of one write, then what was there before.
class BroadcastPermission
{
public:
    explicit BroadcastPermission(qintptr descriptor) : m_descriptor(descriptor), m_before(readBroadcast(descriptor))
    {
        writeBroadcast(m_descriptor, true);
    }
    ~BroadcastPermission() { writeBroadcast(m_descriptor, m_before); }
    BroadcastPermission(const BroadcastPermission &) = delete;
    BroadcastPermission &operator=(const BroadcastPermission &) = delete;

private:
    qintptr m_descriptor;
    bool m_before;
};

} // namespace

DiscoveryProbe::DiscoveryProbe() : DiscoveryProbe(Seams{})
{
}

DiscoveryProbe::DiscoveryProbe(Seams seams) : m_seams(std::move(seams))
{
    if (!m_seams.pause) {
        // The socket as context: no pause outlives the probe.
        m_seams.pause = [this](int ms, std::function<void()> resume) {
            QTimer::singleShot(ms, Qt::PreciseTimer, &m_socket, std::move(resume));
        };
    }
    m_socket.setProxy(QNetworkProxy::NoProxy);
}

void DiscoveryProbe::open()
{
    if (isOpen())
        return;
    if (!m_socket.bind(QHostAddress::AnyIPv4, 0))
        throw AppError(m_socket.errorString());
    // Qt grants every UDP socket broadcast permission; this one has it only
    // while a probe is written.
    writeBroadcast(m_socket.socketDescriptor(), false);
}

bool DiscoveryProbe::send()
{
    open();
    const QByteArray probe = payload();
    const BroadcastPermission permission(m_socket.socketDescriptor());
    return m_socket.writeDatagram(probe, m_seams.destination, m_seams.port) == probe.size();
}

void DiscoveryProbe::sendProbes()
{
    m_due += ProbesPerScan;
    if (!m_pausing)
        sendNext();
}

void DiscoveryProbe::sendNext()
{
    --m_due;
    m_pausing = true;
    // A socket that cannot be had ends this scan's probes; the next scan tries again.
    try {
        send();
    } catch (...) {
        m_due = 0;
        m_pausing = false;
        throw;
    }
    m_seams.pause(PauseMs, [this] {
        m_pausing = false;
        // The rest of the click that asked for them.
        if (m_due > 0)
            guarded("ScanItemClick", [this] { sendNext(); });
    });
}

bool DiscoveryProbe::broadcastPermitted() const
{
    return isOpen() && readBroadcast(m_socket.socketDescriptor());
}
