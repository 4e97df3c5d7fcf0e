#pragma once

#include <QString>

#include <optional>

class SettingsFile;

// The settings file's [Relay] section: the MQTT broker the venue publishes
// to, or the one a follower reads a venue from. Read once at start.
struct RelaySettings
{
    static constexpr quint16 PlainPort = 1883;
    static constexpr quint16 TlsPort = 8883;

    enum class Role { Off, Publish, Follow };

    struct Broker
    {
        bool tls = false;
        QString host;
        quint16 port = PlainPort;
        // mqtt://host:port or mqtts://host:port: never a credential.
        QString url() const;
        QString hostAndPort() const;
    };

    Role role = Role::Off;
    Broker broker;
    // Without a slash at either end: quorvane/venue1.
    QString topic;
    QString user;
    // The password file's text; never logged, never shown.
    QString password;
    QString caFile;

    // Follow wins over Broker. A value that cannot be used turns the relay
    // off and is reported, as is a password file that cannot be read.
    static RelaySettings read(const SettingsFile &file);

    // "mqtt://host[:port]" (`withTopic`: followed by "/topic"); the topic is
    // put in `topic`. Nothing for anything else.
    static std::optional<Broker> parse(const QString &text, bool withTopic, QString *topic = nullptr);
    static QString roleName(Role role);
};
