/*
 * Passes on the payload of each message whose topic is exactly the followed one plus "/update",
 * unparsed, through record(); the constructor takes that name from subscription(), the same static
 * helper open to other callers.
 */
#include "relay/RelayFollower.h"

#include "core/LogCategories.h"
#include "relay/RelayClient.h"

using namespace Qt::Literals::StringLiterals;

RelayFollower::RelayFollower(RelayClient &client, const QString &topic, QObject *parent)
    : QObject(parent), m_subscription(subscription(topic))
{
    connect(&client, &RelayClient::received, this, [this](const QString &name, const QByteArray &payload) {
        if (name != m_subscription)
            return;
        qCDebug(lcRelay).noquote().nospace() << "received " << name << ", " << payload.size() << " bytes";
        emit record(payload);
    });
}

QString RelayFollower::subscription(const QString &topic)
{
    return topic + u"/update"_s;
}
