#include "overlays/OverlayWindow.h"

#include "core/CrashReporter.h"
#include "core/Fonts.h"
#include "core/OperatorSettings.h"
#include "console/TranslationComponent.h"
#include "core/MonitorSizing.h"
#include "overlays/HideOnClose.h"
#include "overlays/OverlayContext.h"

OverlayWindow::Design OverlayWindow::designOf(const QString &key, const QString &section)
{
    const OverlayLayout::Window &window = OverlayLayout::window(key);
    return {window.caption, window.client, window.outer, section, window.table, key};
}

OverlayWindow::OverlayWindow(OverlayContext &dm, QWidget *owner, Design design)
    : OverlayWindow(dm, owner, Qt::Window, nullptr, std::move(design))
{
}

OverlayWindow::OverlayWindow(OverlayContext &dm, QWidget &frame, MonitorSizing &frameSizing, Design design)
    : OverlayWindow(dm, &frame, Qt::Widget, &frameSizing, std::move(design))
{
}

OverlayWindow::OverlayWindow(OverlayContext &dm, QWidget *parent, Qt::WindowFlags flags, MonitorSizing *frameSizing,
                             Design design)
    : QWidget(parent, flags), m_dm(dm), m_design(std::move(design)), m_sizing(frameSizing)
{
    window()->setWindowTitle(m_design.caption);
    setFont(Fonts::pixelFont(Fonts::Tahoma, 16));
    setAutoFillBackground(true);
    resize(m_design.clientSize);
    if (!m_sizing) {
        // A record brings it up while the operator types elsewhere.
        setAttribute(Qt::WA_ShowWithoutActivating);
        m_closing = new HideOnClose(*this);
        m_sizing = new MonitorSizing(*this, m_design.clientSize, m_design.baseOuterSize);
        connect(m_sizing, &MonitorSizing::densityChanged, this, &OverlayWindow::FormAfterMonitorDpiChanged);
    }
    m_translations = new TranslationComponent(dm.languages(), m_design.table, this);
}

OverlayWindow::~OverlayWindow()
{
    // A refused write must not escape a destructor; the operator is told.
    guarded("FormDestroy", [this] { FormDestroy(); });
}

void OverlayWindow::FormDestroy()
{
    if (SettingsFile *file = m_dm.settingsFile()) {
        const QPoint place = window()->pos();
        WindowPosition{place.y(), place.x()}.writeTo(*file, m_design.section);
    }
}

qreal OverlayWindow::monitorDpi() const
{
    return m_sizing->monitorDpi();
}

void OverlayWindow::sizeAndPlace()
{
    if (!isWindow())
        return;
    m_sizing->applyAtCreation();
    WindowPosition place;
    if (const SettingsFile *file = m_dm.settingsFile())
        place = WindowPosition::readFrom(*file, m_design.section);
    window()->move(place.left, place.top);
}

void OverlayWindow::showAgain()
{
    if (m_closing)
        m_closing->showAgain();
}

void OverlayWindow::applyBaseSize(qreal dpi)
{
    m_sizing->applyBaseSize(dpi);
}

void OverlayWindow::FormAfterMonitorDpiChanged()
{
    m_sizing->applyBaseSize(m_sizing->monitorDpi());
}

void OverlayWindow::setWindowColours(const QColor &back, const QColor &text)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, back);
    colours.setColor(QPalette::WindowText, text);
    setPalette(colours);
}

void OverlayWindow::translate(const QString &item, std::function<void(const QString &)> setter)
{
    m_translations->bind(item, std::move(setter));
}

void OverlayWindow::linkTranslations()
{
    m_translations->link();
}
