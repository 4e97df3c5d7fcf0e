#pragma once

#include "PeerPolicy.h"

#include <QObject>
#include <QUdpSocket>

// Answers the discovery probe with the host announcement, sent to the
// prober's address on the notification port.
class ProbeResponder : public QObject
{
    Q_OBJECT
public:
    ProbeResponder(const QString &hostName, quint16 notifyPort, const PeerPolicy &policy,
                   QObject *parent = nullptr);

    void bind(const QHostAddress &address, quint16 probePort); // throws std::runtime_error

signals:
    void answered(const QHostAddress &prober);

private slots:
    void readProbes();

private:
    QUdpSocket m_socket;
    QString m_hostName;
    quint16 m_notifyPort;
    PeerPolicy m_policy;
};
