#pragma once

#include <QObject>

class QWidget;

// Right-to-left mirroring of a window laid out with fixed geometry: every
// control's horizontal place inside its parent's client area, at every level,
// with its left and right alignments swapped. Controls placed by a layout
// are left to the layout, which follows the reading order itself. Mirroring
// twice restores the layout.
class Mirroring : public QObject
{
    Q_OBJECT
public:
    // Attached to `window`; the window starts mirrored when `rightToLeft`.
    Mirroring(QWidget &window, bool rightToLeft);

    bool isMirrored() const { return m_mirrored; }

    // The changing notification's step: mirrors or mirrors back as the new
    // language needs; nothing when the window already matches.
    void follow(bool rightToLeft);

    // Mirrors the children of `parent` once.
    static void mirrorChildren(QWidget &parent);

private:
    QWidget &m_window;
    bool m_mirrored = false;
};
