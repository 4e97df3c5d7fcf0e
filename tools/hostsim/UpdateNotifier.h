#pragma once

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

// Sends the "new data" datagram to the client's notification port.
class UpdateNotifier : public QObject
{
    Q_OBJECT
public:
    UpdateNotifier(const QString &hostName, const QHostAddress &target, quint16 notifyPort,
                   QObject *parent = nullptr);

    void bind(const QHostAddress &address); // throws std::runtime_error
    void setBypassField(const QString &field) { m_bypassField = field; }
    void setAddress(const QString &address) { m_address = address; }
    // Throws std::runtime_error when the datagram cannot be sent.
    void notify(quint64 sequence);

private:
    QUdpSocket m_socket;
    QString m_hostName;
    QHostAddress m_target;
    quint16 m_notifyPort;
    QString m_bypassField = QStringLiteral("1");
    QString m_address;
};
