#pragma once

#include "support/TestNetwork.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

// A virtual X display inside a named network namespace (its socket is then
// reachable from that namespace alone), and what xdotool can tell and do there.
//
// Its number is unique on the machine, not only in the namespace: a server
// left to choose with -displayfd alone takes no lock file and only sees the
// sockets of its own namespace, so every one in a fresh namespace took :0,
// and servers of tests running at once shared what an X server keeps per
// display number outside the namespace: the keymap it compiles at start
// (/var/lib/xkb/server-0.xkm, which one server deleted under the other, or
// overwrote while the other read it) and the socket path /tmp/.X11-unix/X0.
class XvfbDisplay
{
public:
    explicit XvfbDisplay(const QString &ns) : m_ns(ns)
    {
        const int reserved = reserveNumber();
        if (reserved < 0)
            return;
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.setStandardErrorFile(QProcess::nullDevice());
        // The server writes the number to its stdout once it takes clients.
        TestNetwork::prepare(m_server, ns, QStringLiteral("Xvfb"),
                             {QStringLiteral(":%1").arg(reserved), QStringLiteral("-displayfd"), QStringLiteral("1"),
                              QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1024x768x24")});
        m_server.start();
        QDeadlineTimer deadline(10000);
        while (!m_server.canReadLine() && !deadline.hasExpired() && m_server.state() != QProcess::NotRunning)
            m_server.waitForReadyRead(100);
        const QByteArray number = m_server.readLine().trimmed();
        if (!number.isEmpty())
            m_display = QStringLiteral(":") + QString::fromLatin1(number);
    }

    ~XvfbDisplay()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000)) {
                m_server.kill();
                m_server.waitForFinished(5000);
            }
        }
        if (!m_lock.isEmpty())
            QFile::remove(m_lock);
    }

    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    static bool available()
    {
        for (const char *program : {"Xvfb", "xdotool", "xwininfo"}) {
            if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
                return false;
        }
        return true;
    }

    // ":N", or empty when the server did not come up.
    const QString &display() const { return m_display; }

    // The environment a program needs to show its windows here.
    void addTo(QProcessEnvironment &env) const
    {
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }

    // The windows whose title matches the regular expression, in the order
    // xdotool lists them.
    QStringList windowsNamed(const QString &pattern) const
    {
        return xdotool({QStringLiteral("search"), QStringLiteral("--name"), pattern})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The window that has the keyboard, as xdotool names it.
    QString focusedWindow() const { return xdotool({QStringLiteral("getwindowfocus")}).trimmed(); }

    // Gives a window the keyboard.
    bool focus(const QString &window) const
    {
        QProcess run;
        prepare(run, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        run.start();
        return run.waitForFinished(10000) && run.exitCode() == 0;
    }

    // The top-level windows, in the decimal ids xdotool uses, topmost first.
    QStringList stackingOrder() const
    {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        run.setProcessEnvironment(env);
        TestNetwork::prepare(run, m_ns, QStringLiteral("xwininfo"),
                             {QStringLiteral("-root"), QStringLiteral("-children")});
        run.start();
        run.waitForFinished(10000);
        QStringList ids;
        const QStringList lines = QString::fromUtf8(run.readAllStandardOutput()).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            const QString word = line.trimmed().section(QLatin1Char(' '), 0, 0);
            bool ok = false;
            const qulonglong id = word.startsWith(QLatin1String("0x")) ? word.mid(2).toULongLong(&ok, 16) : 0;
            if (ok && !line.contains(QLatin1String("root window")))
                ids << QString::number(id);
        }
        return ids;
    }

    // Puts a window on top of the others.
    bool raise(const QString &window) const
    {
        QProcess run;
        prepare(run, {QStringLiteral("windowraise"), window});
        run.start();
        return run.waitForFinished(10000) && run.exitCode() == 0;
    }

    // Gives a window the keyboard and presses one key in it.
    bool pressKey(const QString &window, const QString &key) const
    {
        QProcess run;
        prepare(run, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("key"),
                      QStringLiteral("--clearmodifiers"), key});
        run.start();
        return run.waitForFinished(10000) && run.exitCode() == 0;
    }

    // Position and size of a window as xdotool reports them.
    QRect windowGeometry(const QString &window) const
    {
        const QStringList lines =
            xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}).split(QLatin1Char('\n'));
        QRect rect;
        for (const QString &line : lines) {
            const QString key = line.section(QLatin1Char('='), 0, 0);
            const int value = line.section(QLatin1Char('='), 1).toInt();
            if (key == QLatin1String("X"))
                rect.moveLeft(value);
            else if (key == QLatin1String("Y"))
                rect.moveTop(value);
            else if (key == QLatin1String("WIDTH"))
                rect.setWidth(value);
            else if (key == QLatin1String("HEIGHT"))
                rect.setHeight(value);
        }
        return rect;
    }

    // Runs `program` on this display, inside the namespace; its stdout, or
    // an empty text when it failed.
    QString run(const QString &program, const QStringList &arguments) const
    {
        QProcess process;
        prepare(process, program, arguments);
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start();
        if (!process.waitForFinished(10000) || process.exitCode() != 0)
            return {};
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Runs `program` on this display, inside the namespace; whether it ended well.
    bool succeeds(const QString &program, const QStringList &arguments) const
    {
        QProcess process;
        prepare(process, program, arguments);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start();
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }

    // The lock file that holds the number, while the display lives.
    const QString &lockFile() const { return m_lock; }

private:
    // Takes the first number from 64 on that no X server on this machine
    // holds, with the lock file X servers themselves use (and honour), so
    // that displays made at the same time, in any namespace, never share one.
    // Numbers whose socket path exists are passed over too: a server started
    // with -displayfd alone holds no lock.
    int reserveNumber()
    {
        for (int number = 64; number < 64 + 1000; ++number) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
                continue;
            const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(number);
            const int fd = ::open(QFile::encodeName(lock).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
            if (fd < 0)
                continue; // held, or left by a process that died: not ours to take
            // The owner's pid as X servers write it, so they see the number as taken.
            const QByteArray pid = QByteArray::number(::getpid()).rightJustified(10, ' ') + '\n';
            const bool written = ::write(fd, pid.constData(), size_t(pid.size())) == pid.size();
            ::close(fd);
            m_lock = lock;
            if (!written) {
                qWarning("cannot write %s", qPrintable(lock));
                return -1;
            }
            return number;
        }
        qWarning("no free X display number from 64 on");
        return -1;
    }

    void prepare(QProcess &process, const QString &program, const QStringList &arguments) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        addTo(env);
        process.setProcessEnvironment(env);
        TestNetwork::prepare(process, m_ns, program, arguments);
    }

    void prepare(QProcess &process, const QStringList &arguments) const
    {
        prepare(process, QStringLiteral("xdotool"), arguments);
    }

    QString xdotool(const QStringList &arguments) const
    {
        QProcess run;
        prepare(run, arguments);
        run.setStandardErrorFile(QProcess::nullDevice());
        run.start();
        run.waitForFinished(10000);
        return QString::fromUtf8(run.readAllStandardOutput());
    }

    QString m_ns;
    QProcess m_server;
    QString m_display;
    QString m_lock;
};
