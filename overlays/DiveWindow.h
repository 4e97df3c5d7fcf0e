#pragma once

#include "overlays/OverlayWindow.h"

class BoundLabel;
class CaptionLabel;
class DiveFrame;
class QLabel;

// What the two dive windows share: caption, size, place, colours, the
// labels they are built from and the penalty banner. Either a window of its
// own or the content of the dive frame, the one window that the display
// keeps for the whole run.
class DiveWindow : public OverlayWindow
{
    Q_OBJECT
public:
    static inline const QString Section = QStringLiteral("Dive");

    void DoColours();
    virtual void DoVisibility() = 0;

    QLabel *banner() const { return m_banner; }

protected:
    // The window `key` of the overlay layout.
    DiveWindow(OverlayContext &dm, QWidget *owner, const QString &key);
    DiveWindow(OverlayContext &dm, DiveFrame &frame, const QString &key);

    // Every control of the layout, in its order: the banner, last, lies on top.
    void addControls();
    // One of the labels addControls() made.
    QLabel *label(const QString &name) const;

    // Banner text and visibility from the current record's Penalty.
    void refreshBanner();

private:
    CaptionLabel *addCaption(const OverlayLayout::Control &control);
    BoundLabel *addBound(const OverlayLayout::Control &control);
    QLabel *addText(const OverlayLayout::Control &control);
    // Bold, opaque, hidden until a record carries a penalty.
    QLabel *addBanner(const OverlayLayout::Control &control);

    QLabel *m_banner = nullptr;
};
