#pragma once

#include <QPointer>
#include <QWidget>

class DiveWindow;

// The one top-level window the dive overlay keeps for the whole run. A mixer
// captures a window by its id, so a switch between the individual and the
// pair variant swaps the variant it holds, never the window itself.
class DiveFrame : public QWidget
{
    Q_OBJECT
public:
    // Captioned "Dive"; `owner` keeps it off the taskbar and in front of it.
    explicit DiveFrame(QWidget *owner);
    // Destroys the variant it holds first, which writes the position.
    ~DiveFrame() override;

    DiveWindow *content() const { return m_content; }

    // `content`, made for this frame, fills it and shows with it. A variant
    // held before must be gone already: its destruction writes the place
    // that the new one's creation reads.
    void hold(DiveWindow *content);
    // Destroys the variant it holds, if any; the window stays.
    void release();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // A close of the native window, by the operator or at program end, only
    // hides it: a window that closes loses its native window, and with it
    // the id the mixer captures. Refusing the close instead would stop the
    // program from ending, which closes every window first.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<DiveWindow> m_content;
    bool m_watchingClose = false;
};
