#include "core/Fonts.h"

#include <QFontDatabase>

namespace Fonts {

bool ensureLoaded()
{
    static const bool loaded = [] {
        // fontconfig does not list the fonts-wine files, so they are added by path.
        bool any = false;
        for (const char *file : {"tahoma.ttf", "tahomabd.ttf"})
            any |= QFontDatabase::addApplicationFont(TahomaFolder + QLatin1String(file)) >= 0;
        QFont::insertSubstitution(SegoeUI, QStringLiteral("Noto Sans"));
        return any && QFontDatabase::families().contains(Tahoma);
    }();
    return loaded;
}

QFont pixelFont(const QString &family, int pixelSize, bool bold)
{
    ensureLoaded();
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace Fonts
