#include "core/WindowSizing.h"

#include <cmath>

namespace WindowSizing {

int ScaleForMonitor(int n, qreal dpi)
{
    // Halves round away from zero, as integer multiply-then-divide rounding does.
    return static_cast<int>(std::lround(static_cast<double>(n) * dpi / DesignDpi));
}

QSize ApplyBaseSize(QSize baseOuterSize, qreal dpi)
{
    const int height = ScaleForMonitor(baseOuterSize.height(), dpi);
    const int width = ScaleForMonitor(baseOuterSize.width(), dpi) + 1;
    return {width, height};
}

bool differsFromDesign(qreal dpi)
{
    return !qFuzzyCompare(dpi, DesignDpi);
}

} // namespace WindowSizing
