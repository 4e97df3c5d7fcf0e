#pragma once

#include <QColor>
#include <QIcon>

// Toolbar icons drawn from the Material Design Icons font that Debian ships.
class IconFont
{
public:
    enum class Glyph { CloseCircle, DesktopClassic, Translate, HelpCircle, Home, WindowRestore, AccessPoint };

    // The icon font's family; empty when the font file is missing.
    static QString family();
    // A 24 by 24 icon (and its double-density twin) in the given colour; a
    // missing font gives a null icon, and the item shows its caption alone.
    static QIcon icon(Glyph glyph, const QColor &colour);
    static QChar codePoint(Glyph glyph);

    static inline const QColor Blue{0x15, 0x65, 0xC0};
    static inline const QColor Red{0xD3, 0x2F, 0x2F};
};
