#pragma once

#include <QColor>

#include <cstdint>

// The colour format the settings keep: a Windows colour value, red in the
// lowest byte, then green, then blue.
inline QColor fromWindowsColour(std::int32_t value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

inline std::int32_t toWindowsColour(const QColor &colour)
{
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}
