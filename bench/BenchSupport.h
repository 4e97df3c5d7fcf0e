#pragma once

// What the end-to-end measurements share: the program's seams with no
// dialog, free loopback ports, and this process's resident memory.
#include "core/DiveDM.h"

#include <QFile>
#include <QTcpServer>
#include <QUdpSocket>

namespace BenchSupport {

struct QuietDialogs : StartupDialogs
{
    void showCriticalError(const QString &) override {}
    int chooseNetworkAddress(const QStringList &) override { return -1; }
};

inline TDM::Seams seamsFor(const QString &dataRoot, StartupDialogs &dialogs)
{
    TDM::Seams seams;
    seams.commonDataFolder = [dataRoot] { return dataRoot; };
    seams.dialogs = &dialogs;
    seams.localAddresses = [] { return QStringList(); };
    seams.systemLocale = [] { return QLocale::c(); };
    seams.listenPort = 0;
    return seams;
}

inline quint16 freeUdpPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

inline quint16 freeTcpPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

inline long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines)
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace BenchSupport
