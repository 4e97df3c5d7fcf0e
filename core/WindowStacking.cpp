#include "core/WindowStacking.h"

#include <QApplication>
#include <QWidget>

void WindowStacking::raiseBehindOperator(QWidget &window)
{
    window.raise();
    // Modal dialog first, then the menus, which may belong to that dialog.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != &window && modal->isVisible())
        modal->raise();
    QWidget *const activePopup = QApplication::activePopupWidget();
    if (!activePopup)
        return;
    // A submenu's parent menus stay open beneath it, in the order they opened;
    // the one that has the mouse goes last, on top of them all.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *popup : windows) {
        if (popup != activePopup && popup != &window && popup->isVisible() && popup->windowType() == Qt::Popup)
            popup->raise();
    }
    activePopup->raise();
}
