#include "overlays/DiveFrame.h"

#include "core/CrashReporter.h"
#include "core/MonitorSizing.h"
#include "core/OperatorSettings.h"
#include "core/WindowsColour.h"
#include "overlays/DiveWindow.h"
#include "overlays/HideOnClose.h"
#include "overlays/OverlayContext.h"
#include "web/OverlayLayout.h"

DiveFrame::DiveFrame(OverlayContext &dm, QWidget *owner) : QWidget(owner, Qt::Window), m_dm(dm)
{
    setObjectName(QStringLiteral("frmDive"));
    // Both variants share the caption and the sizes.
    const OverlayLayout::Window &design = OverlayLayout::window(QStringLiteral("dive-individual"));
    setWindowTitle(design.caption);
    // It comes up by itself, while the operator types elsewhere.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    m_closing = new HideOnClose(*this);
    resize(design.client);
    m_sizing = new MonitorSizing(*this, design.client, design.outer);
    connect(m_sizing, &MonitorSizing::densityChanged, this, &DiveFrame::applyBaseSize);
    m_sizing->applyAtCreation();
    // No native window yet: the move places its frame, as for every other
    // overlay, and the place saved is the place read.
    WindowPosition place;
    if (const SettingsFile *file = m_dm.settingsFile())
        place = WindowPosition::readFrom(*file, DiveWindow::Section);
    m_placeRead = QPoint(place.left, place.top);
    move(m_placeRead);
    DoColours();
}

DiveFrame::~DiveFrame()
{
    if (!m_everHeld && pos() != m_placeRead) {
        guarded("FormDestroy", [this] {
            if (SettingsFile *file = m_dm.settingsFile())
                WindowPosition{y(), x()}.writeTo(*file, DiveWindow::Section);
        });
    }
    release();
}

void DiveFrame::hold(DiveWindow *content)
{
    Q_ASSERT(!m_content || m_content == content);
    m_content = content;
    m_everHeld = true;
    resize(OverlayLayout::window(QStringLiteral("dive-individual")).client);
    m_sizing->applyAtCreation();
    content->setGeometry(rect());
    content->show();
}

void DiveFrame::release()
{
    delete m_content.data();
    m_content.clear();
}

void DiveFrame::showAgain()
{
    m_closing->showAgain();
}

void DiveFrame::DoColours()
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, fromWindowsColour(m_dm.Settings().ColourBack));
    setPalette(colours);
}

void DiveFrame::applyBaseSize()
{
    m_sizing->applyBaseSize(m_sizing->monitorDpi());
}

void DiveFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}
