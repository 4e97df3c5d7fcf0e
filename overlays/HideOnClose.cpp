#include "overlays/HideOnClose.h"

#include "core/WindowStacking.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

HideOnClose::HideOnClose(QWidget &window) : QObject(&window), m_window(window)
{
    Q_ASSERT(window.isWindow());
    window.installEventFilter(this);
    watchNativeWindow();
}

void HideOnClose::watchNativeWindow()
{
    QWindow *native = m_window.windowHandle();
    if (native == m_watched)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = native;
    if (native)
        native->installEventFilter(this);
}

bool HideOnClose::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_window) {
        if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)
            watchNativeWindow();
        if (event->type() == QEvent::Show)
            m_closed = false;
        return false;
    }
    if (watched == m_watched && event->type() == QEvent::Close) {
        m_window.hide();
        m_closed = true;
        return true; // taken as accepted, before the native window could go
    }
    return false;
}

void HideOnClose::showAgain()
{
    if (!m_closed || !m_window.isHidden())
        return;
    m_window.show();
    WindowStacking::raiseBehindOperator(m_window);
}
