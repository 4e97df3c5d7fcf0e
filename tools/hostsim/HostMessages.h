#pragma once

#include <QByteArray>
#include <QString>

// The datagrams a scoring host sends: "|"-separated fields closed by "|^".
class HostMessages
{
public:
    static QByteArray updateNotification(quint64 sequence, const QString &hostName,
                                         const QString &bypassField, const QString &address);
    static QByteArray announcement(const QString &hostName);
    static bool isProbe(const QByteArray &datagram);
};
