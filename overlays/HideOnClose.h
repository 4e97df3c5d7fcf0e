#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

// Makes a close of a top-level window, by the operator or at program end,
// only hide it. A window whose close is accepted loses its native window, and
// with it the id a mixer captures (x11grab, ximagesrc xid=); hidden, the
// native window stays for the run and the next show maps the same one again.
// Refusing the close instead would stop the program from ending, which
// closes every window first.
class HideOnClose : public QObject
{
    Q_OBJECT
public:
    // Watches `window` for as long as it lives.
    explicit HideOnClose(QWidget &window);

    // Hidden by a close, and not shown since.
    bool closed() const { return m_closed; }
    // A window hidden by a close comes back in front of the other windows,
    // behind what the operator is working with; any other is left alone.
    void showAgain();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The native window comes with the first show, and comes anew whenever
    // Qt makes the window again: watch the one there is now.
    void watchNativeWindow();

    QWidget &m_window;
    QPointer<QWindow> m_watched;
    bool m_closed = false;
};
