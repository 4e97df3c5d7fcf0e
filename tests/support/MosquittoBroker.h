#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <unistd.h>

// A real Debian mosquitto with a config of its own in a temporary folder,
// listening on loopback ports picked free at construction: plain, and with
// tls() also a TLS listener whose CA and server certificate the fixture makes
// with openssl. With users() it asks for a password (mosquitto_passwd's file).
// The ports stay the same across stop(), kill() and start(), so a client that
// reconnects finds the broker where it was.
class MosquittoBroker
{
public:
    struct Options
    {
        // User name to password; empty: anonymous clients are let in.
        QList<std::pair<QString, QString>> users;
        bool tls = false;
        // Extra lines for the config (a bridge's, say).
        QStringList extra;
    };

    static QString binary() { return QStringLiteral("/usr/sbin/mosquitto"); }

    MosquittoBroker() : MosquittoBroker(Options()) {}
    explicit MosquittoBroker(Options options) : m_options(std::move(options))
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_port = freePort();
        if (m_options.tls)
            m_tlsPort = freePort();
    }
    ~MosquittoBroker() { stop(); }
    MosquittoBroker(const MosquittoBroker &) = delete;
    MosquittoBroker &operator=(const MosquittoBroker &) = delete;

    quint16 port() const { return m_port; }
    quint16 tlsPort() const { return m_tlsPort; }
    QString url() const { return QStringLiteral("mqtt://127.0.0.1:%1").arg(m_port); }
    // The certificate's names are localhost and 127.0.0.1.
    QString tlsUrl() const { return QStringLiteral("mqtts://localhost:%1").arg(m_tlsPort); }
    QString folder() const { return m_dir.path(); }
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    QString configFile() const { return m_dir.filePath(QStringLiteral("mosquitto.conf")); }
    // What the broker wrote so far (its log goes to stdout).
    QByteArray output() { return m_output += m_process.readAll(); }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }

    // Writes the config (and, the first time, the password file and the
    // certificates), starts the broker and waits until every listener takes
    // connections. False, with the reason in failure(), when it did not come up.
    bool start(int timeoutMs = 10000)
    {
        if (running())
            return true;
        if (!m_prepared && !prepare())
            return false;
        m_process.start(binary(), {QStringLiteral("-c"), configFile()});
        if (!m_process.waitForStarted(5000))
            return fail(QStringLiteral("mosquitto did not start: ") + m_process.errorString());
        QDeadlineTimer deadline(timeoutMs);
        for (quint16 each : {m_port, m_tlsPort}) {
            if (each && !waitForListener(each, deadline))
                return fail(QStringLiteral("mosquitto does not listen on %1: %2").arg(each).arg(QString::fromUtf8(output())));
        }
        return true;
    }

    // An orderly end (SIGTERM), waited for.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            kill();
        output();
    }

    // Gone at once, without a goodbye to any client.
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
        m_process.waitForFinished(5000);
        output();
    }

    // Stops reading from its sockets while it keeps them open, until resume().
    void pause() { ::kill(static_cast<pid_t>(m_process.processId()), SIGSTOP); }
    void resume() { ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT); }

    const QString &failure() const { return m_failure; }

    // A loopback port nobody listens on now.
    static quint16 freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // Runs a tool to its end; false with its output in failure() otherwise.
    bool run(const QString &program, const QStringList &arguments)
    {
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.setWorkingDirectory(m_dir.path());
        tool.start(program, arguments);
        if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
            return fail(program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ")
                        + QString::fromUtf8(tool.readAll()) + tool.errorString());
        return true;
    }

private:
    bool fail(const QString &why)
    {
        m_failure = why;
        return false;
    }

    static bool waitForListener(quint16 port, const QDeadlineTimer &deadline)
    {
        while (!deadline.hasExpired()) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(200)) {
                probe.abort();
                return true;
            }
            // Refused at once while it is not listening yet: a short pause
            // between attempts, not a guess at how long it takes.
            QTest::qWait(10);
        }
        return false;
    }

    bool prepare()
    {
        if (!m_dir.isValid())
            return fail(QStringLiteral("no temporary folder"));
        QStringList lines{
            QStringLiteral("per_listener_settings false"),
            QStringLiteral("persistence false"),
            QStringLiteral("log_dest stdout"),
            QStringLiteral("log_type all"),
            QStringLiteral("connection_messages true"),
            // As root it would drop to a "mosquitto" user that cannot read the folder.
            QStringLiteral("user root"),
            QStringLiteral("listener %1 127.0.0.1").arg(m_port),
        };
        if (m_options.tls) {
            if (!makeCertificates())
                return false;
            lines << QStringLiteral("listener %1 127.0.0.1").arg(m_tlsPort)
                  << QStringLiteral("cafile ") + caFile()
                  << QStringLiteral("certfile ") + m_dir.filePath(QStringLiteral("server.pem"))
                  << QStringLiteral("keyfile ") + m_dir.filePath(QStringLiteral("server.key"));
        }
        if (m_options.users.isEmpty()) {
            lines << QStringLiteral("allow_anonymous true");
        } else {
            const QString passwords = m_dir.filePath(QStringLiteral("passwords"));
            QFile(passwords).open(QIODevice::WriteOnly);
            for (const auto &[user, password] : std::as_const(m_options.users)) {
                if (!run(QStringLiteral("/usr/bin/mosquitto_passwd"), {QStringLiteral("-b"), passwords, user, password}))
                    return false;
            }
            lines << QStringLiteral("allow_anonymous false") << QStringLiteral("password_file ") + passwords;
        }
        lines << m_options.extra;
        QFile config(configFile());
        if (!config.open(QIODevice::WriteOnly) || config.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0)
            return fail(QStringLiteral("cannot write ") + configFile());
        config.close();
        m_prepared = true;
        return true;
    }

    bool makeCertificates()
    {
        const QString openssl = QStringLiteral("/usr/bin/openssl");
        const auto path = [this](const char *name) { return m_dir.filePath(QLatin1String(name)); };
        QFile ext(path("server.ext"));
        if (!ext.open(QIODevice::WriteOnly)
            || ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n") < 0)
            return fail(QStringLiteral("cannot write the certificate's extensions"));
        ext.close();
        return run(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                             QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                             QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Quorvane test CA"),
                             QStringLiteral("-keyout"), path("ca.key"), QStringLiteral("-out"), caFile()})
               && run(openssl, {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                                QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                                QStringLiteral("-keyout"), path("server.key"), QStringLiteral("-out"),
                                path("server.csr")})
               && run(openssl, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                                path("server.csr"), QStringLiteral("-CA"), caFile(), QStringLiteral("-CAkey"),
                                path("ca.key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-days"),
                                QStringLiteral("2"), QStringLiteral("-extfile"), path("server.ext"),
                                QStringLiteral("-out"), path("server.pem")});
    }

    Options m_options;
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_output;
    QString m_failure;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
    bool m_prepared = false;
};
