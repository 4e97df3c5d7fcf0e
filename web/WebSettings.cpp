#include "web/WebSettings.h"

#include "core/AppError.h"
#include "core/CrashReporter.h"
#include "core/SettingsFile.h"

#include <QRandomGenerator>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString Section = u"Web"_s;
} // namespace

QString WebSettings::newToken()
{
    quint32 words[TokenBits / 32];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

WebSettings WebSettings::read(SettingsFile &file)
{
    WebSettings settings;
    const QString address = file.readString(Section, u"Address"_s, u"127.0.0.1"_s).trimmed();
    const QHostAddress parsed(address);
    if (parsed.isNull() || parsed.protocol() != QAbstractSocket::IPv4Protocol) {
        CrashReporter::global().report(u"WebSettings"_s,
                                       u"[Web] Address \"%1\" is not an IPv4 address; the overlay pages stay on 127.0.0.1"_s
                                           .arg(address));
    } else {
        settings.address = parsed;
    }

    // Goes into addresses as it is: letters, digits, '-' and '_' only, and not short.
    static const QRegularExpression usable(u"^[A-Za-z0-9_-]{16,256}$"_s);
    settings.token = file.readString(Section, u"Token"_s, QString()).trimmed();
    if (!usable.match(settings.token).hasMatch()) {
        settings.token = newToken();
        try {
            file.writeString(Section, u"Token"_s, settings.token);
        } catch (const AppError &error) {
            CrashReporter::global().report(u"WebSettings"_s, error.message());
        }
    }
    return settings;
}
