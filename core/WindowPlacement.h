#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window with no place of its own yet first opens.
namespace WindowPlacement {

// Pixels between the two frames.
inline constexpr int Gap = 8;

// The top-left corner for a frame of `frameSize` beside `anchorFrame`, tops
// level: to its right, else to its left where the right has no room on
// `available`, else as far right as fits; always kept inside `available`.
QPoint beside(const QRect &anchorFrame, QSize frameSize, const QRect &available);

} // namespace WindowPlacement
