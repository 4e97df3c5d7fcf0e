#pragma once

#include <QHostAddress>
#include <QString>

class SettingsFile;

// The settings file's [Web] section: where the overlay pages are served and
// the token that control always needs, and off loopback every request. Kept
// apart from the operator's other settings: read once at start, and the
// token written when it is made.
struct WebSettings
{
    static constexpr int TokenBits = 128;

    QHostAddress address{QHostAddress::LocalHost};
    QString token;

    // A missing or unusable token is made afresh (TokenBits of the system's
    // randomness) and written back; an unusable address serves loopback.
    // A file that cannot be written is reported; the token then lasts until
    // the program ends.
    static WebSettings read(SettingsFile &file);
    static QString newToken();
};
