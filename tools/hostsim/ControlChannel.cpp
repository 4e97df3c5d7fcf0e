#include "ControlChannel.h"

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <cerrno>
#include <unistd.h>
#else
#include <QMetaObject>

#include <cstdio>
#include <thread>
#endif

ControlChannel::ControlChannel(QObject *parent) : QObject(parent) {}

#ifdef Q_OS_UNIX

void ControlChannel::start()
{
    m_notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ControlChannel::readInput);
}

void ControlChannel::readInput()
{
    char buffer[4096];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (got <= 0) {
        m_notifier->setEnabled(false);
        take(QByteArray("\n")); // a last line without its line end still counts
        emit inputEnded();
        return;
    }
    take(QByteArray(buffer, static_cast<qsizetype>(got)));
}

#else

// Console handles cannot be watched by the event loop here, so a thread
// reads them and hands each chunk over; it is left to end with the process.
void ControlChannel::start()
{
    std::thread([this] {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, stdin)) {
            const QByteArray chunk(buffer);
            QMetaObject::invokeMethod(this, [this, chunk] { take(chunk); }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(this, [this] { readInput(); }, Qt::QueuedConnection);
    }).detach();
}

void ControlChannel::readInput()
{
    take(QByteArray("\n"));
    emit inputEnded();
}

#endif

void ControlChannel::take(const QByteArray &bytes)
{
    m_pending += bytes;
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            emit lineReceived(QString::fromUtf8(line));
    }
}
