#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// The fonts the fixed layouts are drawn for. Windows ask for the families by
// their design names; this is the one place that makes those names resolve.
namespace Fonts {

inline const QString Tahoma = QStringLiteral("Tahoma");
inline const QString SegoeUI = QStringLiteral("Segoe UI");

// Where Debian's fonts-wine keeps its metric-compatible Tahoma.
inline const QString TahomaFolder = QStringLiteral("/usr/share/wine/fonts/");
// The broadcast pages' faces: Roboto Condensed (fonts-roboto-unhinted) for
// the Latin, Greek and Cyrillic scripts, Noto Sans Arabic (fonts-noto-core)
// for Farsi; Chinese comes from the installed Noto Sans CJK.
inline const QString RobotoFolder = QStringLiteral("/usr/share/fonts/truetype/roboto/unhinted/");
inline const QString NotoFolder = QStringLiteral("/usr/share/fonts/truetype/noto/");
// Every folder the pages' font files are served from.
inline const QStringList PageFontFolders = {TahomaFolder, RobotoFolder, NotoFolder};

// Loads Tahoma (regular and bold) into the application and substitutes
// "Segoe UI" by "Noto Sans". Runs its work once; later calls do nothing.
// Returns whether Tahoma is available.
bool ensureLoaded();

// A font of `family` at a size in pixels; loads the fonts first.
QFont pixelFont(const QString &family, int pixelSize, bool bold = false);

// A font's line as the fixed layouts were measured with it: ascent and
// descent from the font's Windows metrics (OS/2 usWinAscent, usWinDescent),
// each rounded to whole pixels. Qt on Linux may measure the same font from
// other tables; without those metrics Qt's own serve.
struct DesignMetrics
{
    int ascent;
    int descent;
    int height() const { return ascent + descent; }
};
DesignMetrics designMetrics(const QFont &font);

// How far below Qt's top of the text its first line must start for its
// baseline to fall where the layouts expect it.
int baselineShift(const QFont &font);

} // namespace Fonts
