#pragma once

#include "support/PrivateNetwork.h"
#include "support/TestData.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>

// The real quorvane binary in a private network namespace, with a data
// folder of its own, on the offscreen platform.
class QuorvaneProcess
{
public:
    explicit QuorvaneProcess(const QString &home) : m_home(home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

    ~QuorvaneProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QString dataDir() const { return m_home + QStringLiteral("/data/Orvik/TWUtils/"); }
    QProcess &process() { return m_process; }

    static QString binary() { return TestData::binDir() + QStringLiteral("/quorvane"); }

    // In a private network namespace of its own.
    void start()
    {
        PrivateNetwork::prepare(m_process, binary(), {});
        m_process.start();
    }

    // Whatever `m_process` was prepared to run (for example in a named namespace).
    void startPrepared() { m_process.start(); }

    void setEnvironment(const QString &name, const QString &value)
    {
        QProcessEnvironment env = m_process.processEnvironment();
        env.insert(name, value);
        m_process.setProcessEnvironment(env);
    }

    // Its standard error into `file` instead of the test's own.
    void logTo(const QString &file)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setStandardErrorFile(file);
    }

    // Polls until `ready` holds or the time is up.
    static bool waitUntil(const std::function<bool()> &ready, int timeoutMs = 20000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!ready()) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(25);
        }
        return true;
    }

    // Its settings file, written before the program starts.
    bool writeSettings(const QByteArray &content) const
    {
        if (!QDir().mkpath(dataDir()))
            return false;
        QFile settings(dataDir() + QStringLiteral("Quorvane.ini"));
        return settings.open(QIODevice::WriteOnly) && settings.write(content) == content.size();
    }

    // Polls until the overlay pages' server on `port` takes a connection.
    static bool waitForPages(quint16 port, int timeoutMs = 20000)
    {
        return waitUntil(
            [port] {
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, port);
                return socket.waitForConnected(200);
            },
            timeoutMs);
    }

    bool terminate(int signal = SIGTERM, int timeoutMs = 20000)
    {
        ::kill(static_cast<pid_t>(m_process.processId()), signal);
        return m_process.waitForFinished(timeoutMs);
    }

    // Ended by itself within the time, normally, with `exitCode`.
    bool endsWith(int exitCode, int timeoutMs = 20000)
    {
        return m_process.waitForFinished(timeoutMs) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == exitCode;
    }

private:
    QString m_home;
    QProcess m_process;
};
