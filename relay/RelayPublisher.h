#pragma once

#include "relay/RelayOutbox.h"
#include "update/OnAirModel.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <functional>

class OverlayState;
class PageContext;
class RelayClient;

// The venue's side of the relay: after each record that went in, the record
// itself (<topic>/update, its bytes as the host sent them), and after each
// change of what the pages show (a record, an on-air change) the state
// document (<topic>/state), the on-air model (<topic>/onair) and every flat
// feed (<topic>/data/<graphic>), each the same bytes the overlay server
// serves; <topic>/status says online. Everything goes through one outbox.
class RelayPublisher : public QObject
{
    Q_OBJECT
public:
    // The state document as GET /state.json serves it.
    using StateDocument = std::function<QByteArray()>;

    RelayPublisher(RelayClient &client, const QString &topic, PageContext &dm, OverlayState &state,
                   StateDocument document, QObject *parent = nullptr);

    static QByteArray online() { return QByteArrayLiteral("online"); }
    static QByteArray offline() { return QByteArrayLiteral("offline"); }

    // A record the data module has just imported and shown.
    void recordImported(const QByteArray &content);
    const RelayOutbox &outbox() const { return m_outbox; }

private:
    void stateChanged();

    // What a flat feed was last made from.
    struct FeedSource
    {
        bool made = false;
        bool onAir = false;
        qint32 pageFirst = 1;
        QByteArray json;
        // Made once: a record offers every topic.
        QString topic;
    };

    RelayOutbox m_outbox;
    std::array<FeedSource, OnAirModel::GraphicCount> m_feedSources;
    QString m_topic;
    QString m_updateTopic;
    QString m_stateTopic;
    QString m_onAirTopic;
    PageContext &m_dm;
    StateDocument m_document;
};
