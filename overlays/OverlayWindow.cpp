#include "overlays/OverlayWindow.h"

#include "core/CrashReporter.h"
#include "core/DiveDM.h"
#include "core/Fonts.h"
#include "core/OperatorSettings.h"
#include "console/TranslationComponent.h"
#include "core/MonitorSizing.h"


OverlayWindow::OverlayWindow(TDM &dm, QWidget *owner, Design design)
    : QWidget(owner, Qt::Window), m_dm(dm), m_design(std::move(design))
{
    setWindowTitle(m_design.caption);
    setFont(Fonts::pixelFont(Fonts::Tahoma, 16));
    setAutoFillBackground(true);
    resize(m_design.clientSize);
    m_sizing = new MonitorSizing(*this, m_design.clientSize, m_design.baseOuterSize);
    m_translations = new TranslationComponent(dm.languages(), m_design.table, this);
    connect(m_sizing, &MonitorSizing::densityChanged, this, &OverlayWindow::FormAfterMonitorDpiChanged);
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
    return m_sizing->monitorDpi();
}

void OverlayWindow::sizeAndPlace()
{
    m_sizing->applyAtCreation();
    WindowPosition place;
    if (const SettingsFile *file = m_dm.settingsFile())
        place = WindowPosition::readFrom(*file, m_design.section);
    move(place.left, place.top);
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

void OverlayWindow::translate(const char *item, std::function<void(const QString &)> setter)
{
    m_translations->bind(QLatin1String(item), std::move(setter));
}

void OverlayWindow::linkTranslations()
{
    m_translations->link();
}
