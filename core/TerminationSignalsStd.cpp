#include "core/TerminationSignalsPlatform.h"

// For platforms without POSIX signals: the C library's handler sets a flag
// that a timer on the event loop looks at.
#include <QObject>
#include <QTimer>

#include <atomic>
#include <csignal>

namespace {
std::atomic<bool> g_caught{false};
bool g_installed = false;

void onSignal(int signal)
{
    g_caught = true;
    std::signal(signal, onSignal);
}
} // namespace

void TerminationSignalsPlatform::install()
{
    if (g_installed)
        return;
    g_installed = true;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
}

void TerminationSignalsPlatform::watch(QObject *owner, std::function<void()> caught)
{
    auto *poll = new QTimer(owner);
    QObject::connect(poll, &QTimer::timeout, owner, [caught = std::move(caught)] {
        if (g_caught.exchange(false))
            caught();
    });
    poll->start(100);
}
