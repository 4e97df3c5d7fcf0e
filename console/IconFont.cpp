#include "console/IconFont.h"

#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>

namespace {
const QString FontFile = QStringLiteral(
    "/usr/share/fonts/truetype/materialdesignicons-webfont/materialdesignicons-webfont.ttf");

QPixmap draw(QChar glyph, const QColor &colour, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QFont font(IconFont::family());
    font.setPixelSize(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString(glyph));
    return pixmap;
}
} // namespace

QString IconFont::family()
{
    static const QString loaded = [] {
        const int id = QFontDatabase::addApplicationFont(FontFile);
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.front();
    }();
    return loaded;
}

QChar IconFont::codePoint(Glyph glyph)
{
    switch (glyph) {
    case Glyph::CloseCircle: return QChar(0xF159);
    // The packaged font predates "desktop-classic"; "desktop-mac" is the closest it has.
    case Glyph::DesktopClassic: return QChar(0xF1C4);
    case Glyph::Translate: return QChar(0xF5CA);
    case Glyph::HelpCircle: return QChar(0xF2D7);
    case Glyph::Home: return QChar(0xF2DC);
    case Glyph::WindowRestore: return QChar(0xF5B2);
    case Glyph::AccessPoint: return QChar(0xF002);
    }
    return {};
}

QIcon IconFont::icon(Glyph glyph, const QColor &colour)
{
    if (family().isEmpty())
        return {};
    QIcon icon;
    icon.addPixmap(draw(codePoint(glyph), colour, 24));
    icon.addPixmap(draw(codePoint(glyph), colour, 48));
    return icon;
}
