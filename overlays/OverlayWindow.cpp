#include "overlays/OverlayWindow.h"

#include "core/CrashReporter.h"
#include "core/DiveDM.h"
#include "core/Fonts.h"
#include "core/OperatorSettings.h"
#include "core/WindowSizing.h"

#include <QEvent>
#include <QScreen>

OverlayWindow::OverlayWindow(TDM &dm, QWidget *owner, Design design)
    : QWidget(owner, Qt::Window), m_dm(dm), m_design(std::move(design))
{
    setWindowTitle(m_design.caption);
    setFont(Fonts::pixelFont(Fonts::Tahoma, 16));
    setAutoFillBackground(true);
    resize(m_design.clientSize);
    m_dpi = monitorDpi();
    followScreen();
}

OverlayWindow::~OverlayWindow()
{
    // A refused write must not escape a destructor; the operator is told.
    guarded("FormDestroy", [this] { FormDestroy(); });
}

void OverlayWindow::FormDestroy()
{
    if (SettingsFile *file = m_dm.settingsFile()) {
        const QPoint place = pos();
        WindowPosition{place.y(), place.x()}.writeTo(*file, m_design.section);
    }
}

qreal OverlayWindow::monitorDpi() const
{
    const QScreen *monitor = screen();
    return monitor ? monitor->logicalDotsPerInch() : WindowSizing::DesignDpi;
}

void OverlayWindow::sizeAndPlace()
{
    if (WindowSizing::differsFromDesign(m_dpi))
        applyBaseSize(m_dpi);
    WindowPosition place;
    if (const SettingsFile *file = m_dm.settingsFile())
        place = WindowPosition::readFrom(*file, m_design.section);
    move(place.left, place.top);
}

void OverlayWindow::applyBaseSize(qreal dpi)
{
    const QSize outer = WindowSizing::ApplyBaseSize(m_design.baseOuterSize, dpi);
    // Until the window system has framed the window its frame is unknown;
    // the designed one, scaled alike, stands in.
    QSize frame = frameGeometry().size() - geometry().size();
    if (frame.isNull()) {
        const QSize designed = m_design.baseOuterSize - m_design.clientSize;
        frame = {WindowSizing::ScaleForMonitor(designed.width(), dpi),
                 WindowSizing::ScaleForMonitor(designed.height(), dpi)};
    }
    resize(outer - frame);
}

void OverlayWindow::FormAfterMonitorDpiChanged()
{
    applyBaseSize(m_dpi);
}

void OverlayWindow::setWindowColours(const QColor &back, const QColor &text)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, back);
    colours.setColor(QPalette::WindowText, text);
    setPalette(colours);
}

bool OverlayWindow::event(QEvent *event)
{
    if (event->type() == QEvent::ScreenChangeInternal)
        followScreen();
    return QWidget::event(event);
}

void OverlayWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Placed from the settings, a window may first show on another monitor
    // than the one it was created on.
    followScreen();
}

void OverlayWindow::followScreen()
{
    disconnect(m_screenDpi);
    if (QScreen *monitor = screen())
        m_screenDpi = connect(monitor, &QScreen::logicalDotsPerInchChanged, this, [this] { followScreen(); });
    const qreal dpi = monitorDpi();
    if (!qFuzzyCompare(dpi, m_dpi)) {
        m_dpi = dpi;
        FormAfterMonitorDpiChanged();
    }
}
