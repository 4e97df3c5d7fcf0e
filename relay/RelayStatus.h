#pragma once

#include "relay/RelayClient.h"
#include "relay/RelaySettings.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

class LanguageDispatcher;

// What the operator needs to know about the relay: its role, the broker and
// topic, whether it is connected and since when, and the last error. The
// relay's connection tells it each fact; the status strip and the state
// document only read it. Every change is logged.
class RelayStatus : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // `languages`: the "Relay" table's texts; `clock`: the feed status's.
    RelayStatus(const LanguageDispatcher &languages, Clock clock, QObject *parent = nullptr);

    // Once, at start.
    void configure(RelaySettings::Role role, const RelaySettings::Broker &broker, const QString &topic);

    void noteConnected();
    void noteFailure(RelayClient::Problem problem, const QString &detail);

    RelaySettings::Role role() const { return m_role; }
    // mqtt://host:port, never a credential; empty while off.
    QString brokerUrl() const;
    const QString &topic() const { return m_topic; }
    // What a follower follows, or where the venue publishes: mqtt://host:port/topic.
    QString topicUrl() const;
    bool isConnected() const { return m_connected; }
    // When `connected` last changed; invalid before the first change.
    const QDateTime &since() const { return m_since; }
    RelayClient::Problem lastProblem() const { return m_problem; }
    // The last error in the language's words (English for the state
    // document and the log); empty while there has been none.
    QString lastError(int language) const;
    QString lastError() const;
    // The "Relay" table's item for a problem.
    static QString textId(RelayClient::Problem problem);

signals:
    void changed();

private:
    void setConnected(bool connected);

    const LanguageDispatcher &m_languages;
    Clock m_clock;
    RelaySettings::Role m_role = RelaySettings::Role::Off;
    RelaySettings::Broker m_broker;
    QString m_topic;
    bool m_connected = false;
    QDateTime m_since;
    RelayClient::Problem m_problem = RelayClient::Problem::None;
};
