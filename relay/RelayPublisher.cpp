/*
 * Turns imported records and overlay changes into offers to one outbox. recordImported() forwards
 * the bytes untouched, while stateChanged() rebuilds the state document and the on-air model each
 * time, and a flat feed only when what it was made from differs. The outbox ignores a payload
 * equal to the topic's last, so a rebuild that changes nothing is not sent.
 */
#include "relay/RelayPublisher.h"

#include "core/LogCategories.h"
#include "update/OnAirModel.h"
#include "web/FlatFeed.h"
#include "web/OverlayState.h"
#include "web/PageContext.h"

using namespace Qt::Literals::StringLiterals;

RelayPublisher::RelayPublisher(RelayClient &client, const QString &topic, PageContext &dm, OverlayState &state,
                               StateDocument document, QObject *parent)
    : QObject(parent), m_outbox(client), m_topic(topic), m_updateTopic(topic + u"/update"_s),
      m_stateTopic(topic + u"/state"_s), m_onAirTopic(topic + u"/onair"_s), m_dm(dm), m_document(std::move(document))
{
    for (OnAirModel::Graphic graphic : OnAirModel::Graphics)
        m_feedSources[std::size_t(graphic)].topic = m_topic + u"/data/"_s + FlatFeed::nameOf(graphic);
    // Offered before anything else, so it takes first place in the outbox's order and leads on
    // every connect.
    m_outbox.offer(m_topic + u"/status"_s, online());
    connect(&state, &OverlayState::changed, this, &RelayPublisher::stateChanged);
}

void RelayPublisher::recordImported(const QByteArray &content)
{
    qCDebug(lcRelay).nospace() << "record of " << content.size() << " bytes for " << m_topic;
    m_outbox.offer(m_updateTopic, content);
}

void RelayPublisher::stateChanged()
{
    m_outbox.offer(m_stateTopic, m_document());
    const OnAirModel &onAir = m_dm.onAir();
    m_outbox.offer(m_onAirTopic, onAir.toJson());
    for (OnAirModel::Graphic graphic : OnAirModel::Graphics) {
        // A feed is made from what its graphic shows; most records change one
        // or two graphics, and making the others again costs most of a record's
        // share of the relay.
        const OnAirModel::Shown shown = onAir.shown(graphic);
        FeedSource &source = m_feedSources[std::size_t(graphic)];
        // Without `made`, a graphic whose first values equal the defaults (off air, page 1, empty
        // JSON) would never have its feed offered. Paging alone, say pageFirst from 1 to 9, is
        // enough to make it again.
        if (source.made && source.onAir == shown.onAir && source.pageFirst == shown.pageFirst
            && source.json == shown.content->json)
            continue;
        source.made = true;
        source.onAir = shown.onAir;
        source.pageFirst = shown.pageFirst;
        source.json = shown.content->json;
        m_outbox.offer(source.topic, FlatFeed::write(FlatFeed::table(onAir, graphic), FlatFeed::Format::Json));
    }
}
