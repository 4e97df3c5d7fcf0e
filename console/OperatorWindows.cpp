#include "console/OperatorWindows.h"

#include "core/Fonts.h"

#include <QColor>
#include <QPalette>
#include <QWidget>
#include <QScreen>
#include <QToolBar>

namespace {
// Windows' default for the gradient of an inactive caption; Qt's palette has
// no such role.
const QColor InactiveCaptionGradient(215, 228, 242);
} // namespace

void OperatorWindows::setUpFace(QWidget &window)
{
    window.setFont(Fonts::pixelFont(Fonts::SegoeUI, 12));
    QPalette colours = window.palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    window.setPalette(colours);
    window.setAutoFillBackground(true);
}

void OperatorWindows::setUpToolbar(QToolBar &toolbar)
{
    toolbar.setMovable(false);
    toolbar.setFloatable(false);
    toolbar.setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar.setIconSize(QSize(24, 24));
    toolbar.setStyleSheet(QStringLiteral("QToolBar { spacing: 0px; padding: 0px; border: 0px; background-color: %1; }"
                                         "QToolButton { padding: 0px; margin: 0px; border: 0px; }")
                              .arg(InactiveCaptionGradient.name()));
}

void OperatorWindows::centreOnMonitor(QWidget &window)
{
    if (const QScreen *monitor = window.screen()) {
        QRect place = window.frameGeometry();
        place.moveCenter(monitor->availableGeometry().center());
        window.move(place.topLeft());
    }
}
