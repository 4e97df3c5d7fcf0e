#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

class DiveWindow;
class HideOnClose;
class MonitorSizing;
class OverlayContext;

// The one top-level window the dive overlay keeps for the whole run. A mixer
// captures a window by its id or its caption, so it is on screen from
// start-up, empty in the background colour until the first dive record, and
// a switch between the individual and the pair variant swaps the variant it
// holds, never the window itself. It is placed and sized as the dive window:
// the [Dive] place, the dive window's base size on its monitor.
class DiveFrame : public QWidget
{
    Q_OBJECT
public:
    // Captioned "Dive"; `owner` keeps it off the taskbar and in front of it.
    DiveFrame(OverlayContext &dm, QWidget *owner);
    // Destroys the variant it holds first, which writes the position. Empty,
    // it writes its place only when the operator moved it: a dive window
    // that never was leaves the section as it found it.
    ~DiveFrame() override;

    DiveWindow *content() const { return m_content; }
    MonitorSizing &sizing() const { return *m_sizing; }

    // `content`, made for this frame, fills it and shows with it; the frame
    // takes the dive window's own size again, as a new window would. A
    // variant held before must be gone already: its destruction writes the
    // place that the new one's creation reads.
    void hold(DiveWindow *content);
    // Destroys the variant it holds, if any; the window stays.
    void release();

    // Back on screen when the operator closed it.
    void showAgain();

    // The background, for the empty frame; a held variant paints its own.
    void DoColours();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyBaseSize();

    OverlayContext &m_dm;
    MonitorSizing *m_sizing;
    HideOnClose *m_closing;
    QPoint m_placeRead;
    bool m_everHeld = false;
    QPointer<DiveWindow> m_content;
};
