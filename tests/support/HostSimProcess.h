#pragma once

#include "support/TestData.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <QTest>

// The scoring-host simulator driven through its stdin commands and stdout lines.
class HostSimProcess
{
public:
    HostSimProcess() { m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel); }
    ~HostSimProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            if (!m_process.waitForFinished(3000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }

    static QString binary() { return TestData::binDir() + QStringLiteral("/hostsim"); }
    QProcess &process() { return m_process; }

    // `prepared`: the process set up to run the simulator (directly or inside
    // a namespace); --stdin is added here.
    bool startPrepared()
    {
        m_process.setArguments(m_process.arguments() + QStringList{QStringLiteral("--stdin")});
        m_process.start();
        return m_process.waitForStarted(5000) && !waitFor(QStringLiteral("ready")).isEmpty();
    }

    void command(const QString &line) { m_process.write(line.toUtf8() + '\n'); }

    // Waits for a stdout line that starts with `prefix`; returns it, or an
    // empty text when the time ran out. Lines before it are consumed.
    QString waitFor(const QString &prefix, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                m_seen.append(line);
                if (line.startsWith(prefix))
                    return line;
            }
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return {};
            m_process.waitForReadyRead(static_cast<int>(qMin<qint64>(deadline.remainingTime(), 100)));
        }
    }

    const QStringList &seen() const { return m_seen; }

private:
    QProcess m_process;
    QStringList m_seen;
};
