#pragma once

#include "relay/RelaySettings.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// One MQTT connection through libmosquitto. Its network work (the name
// lookup, the connect, the TLS handshake, reading and writing) runs on a
// thread of its own, which reconnects after 1, 2, 4 ... at most 30 s; what
// happens there reaches this object's signals on its own thread, queued.
// Nothing in it waits on the thread it was made on.
class RelayClient : public QObject
{
    Q_OBJECT
public:
    // Why a connection failed or ended, as the operator is told.
    enum class Problem {
        None,
        Refused,     // the broker refused the user name or password
        NotFound,    // the broker's name did not resolve
        NoAnswer,    // nothing takes connections at host:port
        Silent,      // it took the connection and never answered
        Tls,         // the secure connection or the certificate failed
        Lost,        // a working connection ended
        Other,       // the broker refused for another reason
    };

    struct Options
    {
        RelaySettings::Broker broker;
        QString user;
        QString password;
        QString caFile;
        // A retained message the broker publishes when the connection ends without a goodbye.
        QString willTopic;
        QByteArray willPayload;
        // Subscribed at QoS 1 on every connect, when set.
        QString subscription;
        int keepAliveSeconds = 15;
        // From the connect to the broker's answer.
        int answerTimeoutMs = 10000;
    };

    static constexpr int FirstRetrySeconds = 1;
    static constexpr int LongestRetrySeconds = 30;

    explicit RelayClient(Options options, QObject *parent = nullptr);
    // Says goodbye (`farewell` first, when set and connected) and waits a
    // short while for the thread; one stuck in a lookup is left to end alone.
    ~RelayClient() override;
    RelayClient(const RelayClient &) = delete;
    RelayClient &operator=(const RelayClient &) = delete;

    const Options &options() const { return m_options; }
    // Starts the network thread; nothing connects before.
    void start();
    // Published, retained, just before an orderly goodbye.
    void setFarewell(const QString &topic, const QByteArray &payload);

    bool isConnected() const { return m_connected; }
    // Hands one retained QoS 1 message to the library, which only queues it
    // for the network thread: its id, or -1 when the library would not take it.
    int publish(const QString &topic, const QByteArray &payload);

    static QString problemName(Problem problem);

signals:
    void connected();
    // A connect that failed or a connection that ended; `detail` is the
    // library's or the system's own words, for the log.
    void connectionFailed(RelayClient::Problem problem, const QString &detail);
    // The broker acknowledged the messages of these ids, in the order it did.
    void delivered(const QList<int> &ids);
    void received(const QString &topic, const QByteArray &payload);

private:
    class Worker;
    friend class Worker;
    void stop();
    void noteConnected();
    void noteDelivered();
    void noteFailure(Problem problem, const QString &detail);

    Options m_options;
    std::shared_ptr<Worker> m_worker;
    bool m_connected = false;
    QString m_farewellTopic;
    QByteArray m_farewell;
};
