#include "core/MonitorSizing.h"

#include "core/WindowSizing.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

MonitorSizing::MonitorSizing(QWidget &window, QSize clientSize, QSize baseOuterSize)
    : QObject(&window), m_window(window), m_clientSize(clientSize), m_baseOuterSize(baseOuterSize)
{
    m_dpi = monitorDpi();
    window.installEventFilter(this);
    followScreen();
}

qreal MonitorSizing::monitorDpi() const
{
    const QScreen *monitor = m_window.screen();
    return monitor ? monitor->logicalDotsPerInch() : WindowSizing::DesignDpi;
}

void MonitorSizing::applyAtCreation()
{
    if (WindowSizing::differsFromDesign(m_dpi))
        applyBaseSize(m_dpi);
}

void MonitorSizing::applyBaseSize(qreal dpi)
{
    const QSize outer = WindowSizing::ApplyBaseSize(m_baseOuterSize, dpi);
    // Until the window system has framed the window its frame is unknown;
    // the designed one, scaled alike, stands in.
    QSize frame = m_window.frameGeometry().size() - m_window.geometry().size();
    if (frame.isNull()) {
        const QSize designed = m_baseOuterSize - m_clientSize;
        frame = {WindowSizing::ScaleForMonitor(designed.width(), dpi),
                 WindowSizing::ScaleForMonitor(designed.height(), dpi)};
    }
    m_window.resize(outer - frame);
}

bool MonitorSizing::eventFilter(QObject *watched, QEvent *event)
{
    // Placed from the settings, a window may first show on another monitor
    // than the one it was created on.
    if (watched == &m_window && (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::Show))
        followScreen();
    return QObject::eventFilter(watched, event);
}

void MonitorSizing::followScreen()
{
    disconnect(m_screenDpi);
    if (QScreen *monitor = m_window.screen())
        m_screenDpi = connect(monitor, &QScreen::logicalDotsPerInchChanged, this, [this] { followScreen(); });
    const qreal dpi = monitorDpi();
    if (!qFuzzyCompare(dpi, m_dpi)) {
        m_dpi = dpi;
        emit densityChanged();
    }
}
