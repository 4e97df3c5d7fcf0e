/*
 * Turns the [Relay] section into settings that are either complete or off. read() takes the role
 * from which address is set, has parse() split that address, checks the topic, then adds user, CA
 * file and password. A rejected address, topic or password file is reported and answered with a
 * default-constructed object, so values read before the failure are dropped with it.
 */
#include "relay/RelaySettings.h"

#include "core/CrashReporter.h"
#include "core/LogCategories.h"
#include "core/SettingsFile.h"

#include <QFile>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString Section = u"Relay"_s;

void problem(const QString &text)
{
    CrashReporter::global().report(u"RelaySettings"_s, text);
}

// "//venue/a/" becomes "venue/a", and slashes alone become an empty topic. Doubled slashes inside
// stay, for usableTopic() to refuse.
QString trimmedTopic(QString topic)
{
    while (topic.startsWith(u'/'))
        topic.remove(0, 1);
    while (topic.endsWith(u'/'))
        topic.chop(1);
    return topic;
}

// A topic the relay publishes below: no wildcards, no empty level.
bool usableTopic(const QString &topic)
{
    return !topic.isEmpty() && !topic.contains(u'+') && !topic.contains(u'#') && !topic.contains(u"//"_s)
           && !topic.contains(QChar(0));
}
} // namespace

QString RelaySettings::Broker::url() const
{
    return (tls ? u"mqtts://"_s : u"mqtt://"_s) + hostAndPort();
}

QString RelaySettings::Broker::hostAndPort() const
{
    // An IPv6 address has colons of its own, so it needs brackets to keep the port apart: "::1"
    // with port 1883 gives "[::1]:1883".
    const QString shown = host.contains(u':') ? u'[' + host + u']' : host;
    return shown + u':' + QString::number(port);
}

QString RelaySettings::roleName(Role role)
{
    switch (role) {
    case Role::Publish: return u"publish"_s;
    case Role::Follow: return u"follow"_s;
    case Role::Off: break;
    }
    return u"off"_s;
}

std::optional<RelaySettings::Broker> RelaySettings::parse(const QString &text, bool withTopic, QString *topic)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // User info in the address is refused, which keeps credentials out of Broker and so out of
    // url(); they have settings of their own.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    Broker broker;
    if (url.scheme() == u"mqtts")
        broker.tls = true;
    else if (url.scheme() != u"mqtt")
        return std::nullopt;
    broker.host = url.host();
    const int port = url.port(broker.tls ? TlsPort : PlainPort);
    if (port <= 0)
        return std::nullopt;
    broker.port = static_cast<quint16>(port);
    const QString path = trimmedTopic(url.path());
    if (withTopic != !path.isEmpty())
        return std::nullopt;
    if (topic)
        *topic = path;
    return broker;
}

RelaySettings RelaySettings::read(const SettingsFile &file)
{
    RelaySettings settings;
    const QString brokerText = file.readString(Section, u"Broker"_s, QString()).trimmed();
    const QString followText = file.readString(Section, u"Follow"_s, QString()).trimmed();
    // Neither address set means the relay is simply off, with nothing reported.
    if (brokerText.isEmpty() && followText.isEmpty())
        return settings;

    std::optional<Broker> broker;
    if (!followText.isEmpty()) {
        if (!brokerText.isEmpty())
            qCInfo(lcRelay).noquote() << "[Relay] Follow and Broker are both set: following, not publishing";
        broker = parse(followText, true, &settings.topic);
        // The topic is tested after parsing because QUrl::path() decodes percent escapes: "%23" in
        // the address is a '#' by now.
        if (!broker || !usableTopic(settings.topic)) {
            problem(u"[Relay] Follow \"%1\" is not mqtt://host:port/topic or mqtts://host:port/topic; the relay stays off"_s
                        .arg(followText));
            return RelaySettings();
        }
        settings.role = Role::Follow;
    } else {
        broker = parse(brokerText, false);
        settings.topic = trimmedTopic(file.readString(Section, u"Topic"_s, QString()).trimmed());
        if (!broker) {
            problem(u"[Relay] Broker \"%1\" is not mqtt://host:port or mqtts://host:port; the relay stays off"_s
                        .arg(brokerText));
            return RelaySettings();
        }
        if (!usableTopic(settings.topic)) {
            problem(u"[Relay] Topic \"%1\" cannot be published below; the relay stays off"_s.arg(settings.topic));
            return RelaySettings();
        }
        settings.role = Role::Publish;
    }
    settings.broker = *broker;
    settings.user = file.readString(Section, u"User"_s, QString()).trimmed();
    settings.caFile = file.readString(Section, u"CAFile"_s, QString()).trimmed();

    const QString passwordFile = file.readString(Section, u"PasswordFile"_s, QString()).trimmed();
    if (!passwordFile.isEmpty()) {
        QFile secret(passwordFile);
        if (!secret.open(QIODevice::ReadOnly)) {
            // Connecting without it would only be refused: say why now.
            problem(u"[Relay] PasswordFile %1 cannot be read (%2); the relay stays off"_s.arg(passwordFile,
                                                                                            secret.errorString()));
            return RelaySettings();
        }
        QByteArray text = secret.readAll();
        // Only line ends are cut, as editors often add one; spaces stay, since they may belong to
        // the password.
        while (text.endsWith('\n') || text.endsWith('\r'))
            text.chop(1);
        settings.password = QString::fromUtf8(text);
    }
    return settings;
}
