#pragma once

#include "support/TestNetwork.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

// A virtual X display inside a named network namespace (its socket is then
// reachable from that namespace alone), and what xdotool can tell and do there.
class XvfbDisplay
{
public:
    explicit XvfbDisplay(const QString &ns) : m_ns(ns)
    {
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.setStandardErrorFile(QProcess::nullDevice());
        // The server picks a free display number and writes it to its stdout.
        TestNetwork::prepare(m_server, ns, QStringLiteral("Xvfb"),
                             {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("1024x768x24")});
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

private:
    void prepare(QProcess &process, const QStringList &arguments) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        process.setProcessEnvironment(env);
        TestNetwork::prepare(process, m_ns, QStringLiteral("xdotool"), arguments);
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
};
