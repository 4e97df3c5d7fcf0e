#include "core/TextFitting.h"

#include <QFontMetrics>

#include <algorithm>

QFont TextFitting::fitted(const QFont &font, const QString &text, int width, int smallestPixelSize,
                         const QPaintDevice *device)
{
    if (font.pixelSize() <= 0)
        return font;
    QFont face = font;
    for (int size = font.pixelSize(); size > smallestPixelSize; --size) {
        face.setPixelSize(size);
        if (QFontMetrics(face, device).horizontalAdvance(text) <= width)
            return face;
    }
    face.setPixelSize(std::min(font.pixelSize(), smallestPixelSize));
    return face;
}
