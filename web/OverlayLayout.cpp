#include "web/OverlayLayout.h"

#include "core/AppError.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

namespace OverlayLayout {

const QJsonObject &document()
{
    static const QJsonObject layout = [] {
        QFile file(ResourceFolder + QStringLiteral("layout.json"));
        if (!file.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("The overlay layout is missing from the program"));
        QJsonParseError error;
        const QJsonDocument parsed = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !parsed.isObject())
            throw AppError(QStringLiteral("The overlay layout cannot be read: %1").arg(error.errorString()));
        return parsed.object();
    }();
    return layout;
}

QJsonObject windows()
{
    return document().value(QStringLiteral("windows")).toObject();
}

} // namespace OverlayLayout
