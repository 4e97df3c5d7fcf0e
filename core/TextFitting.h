#pragma once

#include <QFont>
#include <QString>

class QPaintDevice;

// Shrinks a face until a text fits its box, as the broadcast cards do: a
// long name, a pair's two names, shows whole in a smaller face rather than
// cut off in the middle of a word at the box's edge.
namespace TextFitting {

// The largest pixel size of `font`, from its own down to `smallestPixelSize`,
// at which `text` is at most `width` pixels wide, measured for `device`; the
// smallest when none is.
QFont fitted(const QFont &font, const QString &text, int width, int smallestPixelSize, const QPaintDevice *device);

} // namespace TextFitting
