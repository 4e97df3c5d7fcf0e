/*
 * Keeps the relay's latest facts and puts them into words for the log and the operator.
 * configure() supplies the address that the log lines and error texts use, so it has to come
 * before the first noteConnected() or noteFailure(). Those two update the state and emit changed()
 * last, so a listener already reads the new values. The problem is stored as a code and worded on
 * request, which lets one error be read in several languages.
 */
#include "relay/RelayStatus.h"

#include "console/LanguageDispatcher.h"
#include "console/LanguageList.h"
#include "core/LogCategories.h"

using namespace Qt::Literals::StringLiterals;

RelayStatus::RelayStatus(const LanguageDispatcher &languages, Clock clock, QObject *parent)
    : QObject(parent), m_languages(languages), m_clock(std::move(clock))
{
}

void RelayStatus::configure(RelaySettings::Role role, const RelaySettings::Broker &broker, const QString &topic)
{
    m_role = role;
    m_broker = broker;
    m_topic = topic;
    if (role != RelaySettings::Role::Off)
        qCInfo(lcRelay).noquote() << "relay:" << RelaySettings::roleName(role) << m_broker.url() << "topic" << topic;
    emit changed();
}

QString RelayStatus::brokerUrl() const
{
    return m_role == RelaySettings::Role::Off ? QString() : m_broker.url();
}

QString RelayStatus::topicUrl() const
{
    return brokerUrl() + u'/' + m_topic;
}

QString RelayStatus::textId(RelayClient::Problem problem)
{
    switch (problem) {
    case RelayClient::Problem::Refused: return u"Refused"_s;
    case RelayClient::Problem::NotFound: return u"NotFound"_s;
    case RelayClient::Problem::NoAnswer: return u"NoAnswer"_s;
    case RelayClient::Problem::Silent: return u"Silent"_s;
    case RelayClient::Problem::Tls: return u"Tls"_s;
    case RelayClient::Problem::Lost: return u"Lost"_s;
    case RelayClient::Problem::Other: return u"Other"_s;
    case RelayClient::Problem::None: break;
    }
    return {};
}

QString RelayStatus::lastError(int language) const
{
    if (m_problem == RelayClient::Problem::None)
        return {};
    const QString text = m_languages.tables().text(u"Relay"_s, textId(m_problem), language);
    if (!text.contains(u"%1"_s))
        return text;
    // A failed lookup concerns the name alone, so NotFound shows "host" where the other problems
    // show "host:1883".
    return text.arg(m_problem == RelayClient::Problem::NotFound ? m_broker.host : m_broker.hostAndPort());
}

QString RelayStatus::lastError() const
{
    return lastError(m_languages.activeLanguage());
}

void RelayStatus::noteConnected()
{
    qCInfo(lcRelay).noquote() << "connected to" << m_broker.url();
    // m_problem is left as it is, so the last error can still be read after a reconnect.
    setConnected(true);
    emit changed();
}

void RelayStatus::noteFailure(RelayClient::Problem problem, const QString &detail)
{
    // Stored before the log line, because lastError() words whatever m_problem holds.
    m_problem = problem;
    qCWarning(lcRelay).noquote() << m_broker.url() + u':' << lastError(LanguageList::English) << u'(' + detail + u')';
    setConnected(false);
    emit changed();
}

void RelayStatus::setConnected(bool connected)
{
    // Repeated failures keep the first time: failing at 10:00 and again at 10:01 leaves 10:00. The
    // isValid() test lets the very first failure set a time, although m_connected is already
    // false.
    if (connected == m_connected && m_since.isValid())
        return;
    m_connected = connected;
    m_since = m_clock ? m_clock() : QDateTime::currentDateTime();
}
