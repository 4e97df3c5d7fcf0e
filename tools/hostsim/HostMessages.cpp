#include "HostMessages.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

QByteArray HostMessages::updateNotification(quint64 sequence, const QString &hostName,
                                            const QString &bypassField, const QString &address)
{
    const QStringList fields{u"UPDATE"_s, QString::number(sequence), hostName, bypassField, address};
    return (fields.join(u'|') + u"|^"_s).toUtf8();
}

QByteArray HostMessages::announcement(const QString &hostName)
{
    return (u"TARNWELL|"_s + hostName + u"|^"_s).toUtf8();
}

bool HostMessages::isProbe(const QByteArray &datagram)
{
    // Blanks and line ends around the word are forgiven, its letter case is not.
    return datagram.trimmed() == "HELLO";
}
