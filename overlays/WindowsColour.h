#pragma once

#include <QColor>

#include <cstdint>

// A Windows colour value: red in the lowest byte, then green, then blue.
inline QColor fromWindowsColour(std::int32_t value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}
