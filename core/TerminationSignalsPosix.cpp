/*
 * Carries SIGTERM and SIGINT from the handler to the event loop over a socket pair: the handler
 * writes a byte at one end, and a notifier at the other reads it and calls back. The pair must
 * exist before watching starts, otherwise no notifier is made.
 */
#include "core/TerminationSignalsPlatform.h"

#include "core/LogCategories.h"

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};

void onSignal(int)
{
    // The interrupted code may be about to read errno, which write() can change.
    const int saved = errno;
    const char byte = 1;
    // Only async-signal-safe work here: the event loop does the rest.
    [[maybe_unused]] const auto written = ::write(g_pipe[0], &byte, 1);
    errno = saved;
}
} // namespace

void TerminationSignalsPlatform::install()
{
    // Still -1 after a failed attempt, so a later call tries again.
    if (g_pipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) {
        qCWarning(lcUi) << "SIGTERM and SIGINT end the program at once:" << std::strerror(errno);
        return;
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void TerminationSignalsPlatform::watch(QObject *owner, std::function<void()> caught)
{
    if (g_pipe[1] < 0)
        return;
    auto *notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [caught = std::move(caught)] {
        char byte;
        // Takes one byte per activation; bytes left over activate the notifier again.
        [[maybe_unused]] const auto got = ::read(g_pipe[1], &byte, 1);
        caught();
    });
}
