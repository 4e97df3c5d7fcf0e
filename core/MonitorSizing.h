#pragma once

#include <QMetaObject>
#include <QObject>
#include <QSize>

class QWidget;

// The sizing rule every window follows: its outer size is its base size,
// laid out at 96 dpi, scaled to the pixel density of the monitor showing it.
// Applied at creation when that monitor is not at 96 dpi, and again after
// every move to a monitor of another density.
class MonitorSizing : public QObject
{
    Q_OBJECT
public:
    MonitorSizing(QWidget &window, QSize clientSize, QSize baseOuterSize);

    // Pixels per inch of the window's monitor, in the device-independent
    // pixels the window is laid out in.
    qreal monitorDpi() const;

    // The creation step: the base size, only when the monitor is not at 96 dpi.
    void applyAtCreation();
    // Outer size := the base size for a monitor at `dpi`.
    void applyBaseSize(qreal dpi);

signals:
    // After a move to a monitor of another density; the window's
    // FormAfterMonitorDpiChanged applies the base size for it.
    void densityChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followScreen();

    QWidget &m_window;
    QSize m_clientSize;
    QSize m_baseOuterSize;
    qreal m_dpi = 0;
    QMetaObject::Connection m_screenDpi;
};
