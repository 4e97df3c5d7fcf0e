#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class RelayClient;

// What the relay has to say, newest per topic. A topic's message goes to the
// library only while the client is connected and nothing of that topic is in
// flight; a newer one replaces an unsent older one. A broker that stops
// reading therefore holds at most one message per topic, never a queue. On
// every (re)connect the newest of each topic goes out again at once, in the
// order the topics first came.
class RelayOutbox : public QObject
{
    Q_OBJECT
public:
    RelayOutbox(RelayClient &client, QObject *parent = nullptr);

    void offer(const QString &topic, const QByteArray &payload);

    // Messages handed to the library so far.
    qint64 handed() const { return m_handed; }
    // Topics whose newest message waits to be handed.
    qsizetype waiting() const;
    qsizetype inFlight() const { return m_ids.size(); }

private:
    struct Entry
    {
        QByteArray newest;
        bool unsent = false;
        int inFlight = -1;
        qsizetype flightBytes = 0;
    };

    void hand(const QString &topic, Entry &entry);
    void connected();
    void delivered(const QList<int> &ids);

    RelayClient &m_client;
    QStringList m_order;
    QHash<QString, Entry> m_entries;
    QHash<int, QString> m_ids;
    qint64 m_handed = 0;
};
