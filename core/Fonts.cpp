#include "core/Fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QRawFont>
#include <QtEndian>

#include <cmath>
#include <QStringList>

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
    // The layouts were measured without kerning.
    font.setKerning(false);
    return font;
}

namespace {

DesignMetrics measuredMetrics(const QFont &font)
{
    const QFontMetrics qt(font);
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray os2 = raw.fontTable("OS/2");
    const QByteArray head = raw.fontTable("head");
    // usWinAscent and usWinDescent sit at bytes 74 and 76 of OS/2, unitsPerEm at 18 of head.
    if (os2.size() < 78 || head.size() < 20)
        return {qt.ascent(), qt.descent()};
    const auto word = [](const QByteArray &table, int offset) {
        return qFromBigEndian<quint16>(table.constData() + offset);
    };
    const double unitsPerEm = word(head, 18);
    if (unitsPerEm <= 0)
        return {qt.ascent(), qt.descent()};
    const double pixelsPerEm = raw.pixelSize();
    return {int(std::lround(word(os2, 74) * pixelsPerEm / unitsPerEm)),
            int(std::lround(word(os2, 76) * pixelsPerEm / unitsPerEm))};
}

} // namespace

DesignMetrics designMetrics(const QFont &font)
{
    // Reading the font's tables costs more than drawing its text, and the
    // windows use a handful of fonts, asked for at every paint.
    static QHash<QFont, DesignMetrics> known;
    if (const auto found = known.constFind(font); found != known.cend())
        return *found;
    if (known.size() >= 64)
        known.clear();
    return *known.insert(font, measuredMetrics(font));
}

int baselineShift(const QFont &font)
{
    return designMetrics(font).ascent - QFontMetrics(font).ascent();
}

} // namespace Fonts
