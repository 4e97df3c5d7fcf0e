#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <unistd.h>

// Named network namespaces made for one test and removed after it: hosts of
// their own with loopback up, optionally joined on a bridge as a small LAN
// (10.77.0.0/24; nothing outside the test's namespaces has such an address).
class TestNetwork
{
public:
    // Needs root: `ip netns` works on named namespaces only.
    static bool available()
    {
        static const bool result = [] {
            if (::geteuid() != 0)
                return false;
            QProcess probe;
            probe.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
            return probe.waitForFinished(5000) && probe.exitCode() == 0;
        }();
        return result;
    }

    explicit TestNetwork(const QString &tag)
        : m_prefix(QStringLiteral("qv%1%2").arg(QCoreApplication::applicationPid()).arg(tag))
    {
    }

    ~TestNetwork()
    {
        // At once: a namespace's own devices go only when the kernel gets
        // round to it, and the next test may want the name.
        for (const QString &device : std::as_const(m_devices))
            run({QStringLiteral("link"), QStringLiteral("del"), device});
        for (const QString &name : std::as_const(m_namespaces))
            run({QStringLiteral("netns"), QStringLiteral("del"), name});
    }

    TestNetwork(const TestNetwork &) = delete;
    TestNetwork &operator=(const TestNetwork &) = delete;

    // A namespace with only loopback up; returns its name.
    QString addHost(const QString &host)
    {
        const QString name = m_prefix + host;
        run({QStringLiteral("netns"), QStringLiteral("add"), name});
        m_namespaces.append(name);
        inside(name, {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
        return name;
    }

    // Joins hosts made with addHost on one bridge; host i gets 10.77.0.(i+1)
    // on its eth0, and broadcasts leave through it.
    QStringList joinOnLan(const QStringList &hosts)
    {
        const QString lan = addHost(QStringLiteral("lan"));
        inside(lan, {QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("br0"), QStringLiteral("type"),
                     QStringLiteral("bridge")});
        inside(lan, {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("br0"), QStringLiteral("up")});
        QStringList addresses;
        for (int i = 0; i < hosts.size(); ++i) {
            const QString port = QStringLiteral("p%1").arg(i);
            const QString address = QStringLiteral("10.77.0.%1").arg(i + 1);
            inside(lan, {QStringLiteral("link"), QStringLiteral("add"), port, QStringLiteral("type"), QStringLiteral("veth"),
                         QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("eth0"), QStringLiteral("netns"),
                         hosts[i]});
            inside(lan, {QStringLiteral("link"), QStringLiteral("set"), port, QStringLiteral("master"),
                         QStringLiteral("br0"), QStringLiteral("up")});
            inside(hosts[i], {QStringLiteral("addr"), QStringLiteral("add"), address + QStringLiteral("/24"),
                              QStringLiteral("dev"), QStringLiteral("eth0")});
            inside(hosts[i], {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("eth0"), QStringLiteral("up")});
            inside(hosts[i], {QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"),
                              QStringLiteral("dev"), QStringLiteral("eth0")});
            addresses.append(address);
        }
        return addresses;
    }

    // Adds one more address to a host's eth0 (a second network card, as far
    // as the program can tell).
    void addAddress(const QString &host, const QString &addressWithPrefix)
    {
        inside(host, {QStringLiteral("addr"), QStringLiteral("add"), addressWithPrefix, QStringLiteral("dev"),
                      QStringLiteral("eth0")});
    }

    // A veth pair from the namespace this process runs in to `host`:
    // `device` here with `here`, the host's eth0 with `there` (addresses with
    // their prefix). Nothing else is routed.
    void linkFromHere(const QString &host, const QString &device, const QString &here, const QString &there)
    {
        run({QStringLiteral("link"), QStringLiteral("add"), device, QStringLiteral("type"), QStringLiteral("veth"),
             QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("eth0"), QStringLiteral("netns"), host});
        m_devices.append(device);
        run({QStringLiteral("addr"), QStringLiteral("add"), here, QStringLiteral("dev"), device});
        run({QStringLiteral("link"), QStringLiteral("set"), device, QStringLiteral("up")});
        inside(host, {QStringLiteral("addr"), QStringLiteral("add"), there, QStringLiteral("dev"), QStringLiteral("eth0")});
        inside(host, {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("eth0"), QStringLiteral("up")});
    }

    // Sets up `process` to run `program` inside namespace `name`; its pid is the program's.
    static void prepare(QProcess &process, const QString &name, const QString &program, const QStringList &arguments)
    {
        process.setProgram(QStringLiteral("ip"));
        process.setArguments(QStringList{QStringLiteral("netns"), QStringLiteral("exec"), name, program} + arguments);
    }

    bool ok() const { return m_ok; }

private:
    void inside(const QString &name, const QStringList &arguments)
    {
        run(QStringList{QStringLiteral("-n"), name} + arguments);
    }

    void run(const QStringList &arguments)
    {
        QProcess ip;
        ip.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ip.start(QStringLiteral("ip"), arguments);
        if (!ip.waitForFinished(10000) || ip.exitCode() != 0) {
            m_ok = false;
            qWarning("ip %s failed", qPrintable(arguments.join(QLatin1Char(' '))));
        }
    }

    QString m_prefix;
    QStringList m_namespaces;
    QStringList m_devices;
    bool m_ok = true;
};

#define QUORVANE_REQUIRE_TEST_NETWORK()                                                        \
    do {                                                                                       \
        if (!TestNetwork::available())                                                         \
            QSKIP("Named network namespaces need root here (ip netns); skipped, not faked"); \
    } while (false)
