#include "link/DiscoveryProbe.h"

#include "core/AppError.h"

#include <QNetworkProxy>
#include <QThread>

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
    if (!m_seams.pause)
        m_seams.pause = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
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
    for (int i = 0; i < ProbesPerScan; ++i) {
        send();
        m_seams.pause(PauseMs);
    }
}

bool DiscoveryProbe::broadcastPermitted() const
{
    return isOpen() && readBroadcast(m_socket.socketDescriptor());
}
