#pragma once

#include <QSize>
#include <QtGlobal>

// The one sizing rule of every window: its outer size follows the pixel
// density of the monitor that shows it, from a base size laid out at 96 dpi.
namespace WindowSizing {

inline constexpr qreal DesignDpi = 96.0;

// n pixels at 96 dpi, in pixels of a monitor at `dpi`, rounded to the nearest.
int ScaleForMonitor(int n, qreal dpi);

// The outer size ApplyBaseSize gives: height, then width scaled, then one
// pixel more in width.
QSize ApplyBaseSize(QSize baseOuterSize, qreal dpi);

// Whether creation must size the window at all.
bool differsFromDesign(qreal dpi);

} // namespace WindowSizing
