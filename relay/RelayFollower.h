#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class RelayClient;

// The follower's side of the relay: each record the venue put on
// <topic>/update (the broker's retained one first), handed on for the same
// import as a fetched update file.
class RelayFollower : public QObject
{
    Q_OBJECT
public:
    RelayFollower(RelayClient &client, const QString &topic, QObject *parent = nullptr);

    static QString subscription(const QString &topic);

signals:
    void record(const QByteArray &content);

private:
    QString m_subscription;
};
