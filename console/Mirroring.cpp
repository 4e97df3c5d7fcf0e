#include "console/Mirroring.h"

#include <QLabel>
#include <QLayout>
#include <QWidget>

namespace {
Qt::Alignment swapped(Qt::Alignment alignment)
{
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    Qt::Alignment result = alignment & ~Qt::AlignHorizontal_Mask;
    // Absolute, so the reading order does not swap them a second time.
    if (horizontal & Qt::AlignRight)
        result |= Qt::AlignLeft | Qt::AlignAbsolute;
    else if (horizontal & Qt::AlignHCenter)
        result |= Qt::AlignHCenter;
    else if (horizontal & Qt::AlignJustify)
        result |= Qt::AlignJustify;
    else
        result |= Qt::AlignRight | Qt::AlignAbsolute;
    return result;
}

bool placedByLayout(const QWidget &parent, QWidget &child)
{
    const QLayout *layout = parent.layout();
    return layout && layout->indexOf(&child) >= 0;
}
} // namespace

Mirroring::Mirroring(QWidget &window, bool rightToLeft) : QObject(&window), m_window(window)
{
    follow(rightToLeft);
}

void Mirroring::follow(bool rightToLeft)
{
    if (rightToLeft == m_mirrored)
        return;
    mirrorChildren(m_window);
    m_mirrored = rightToLeft;
}

void Mirroring::mirrorChildren(QWidget &parent)
{
    const int width = parent.contentsRect().width();
    const auto children = parent.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (child->isWindow())
            continue;
        if (!placedByLayout(parent, *child)) {
            const QRect place = child->geometry();
            child->move(width - place.x() - place.width(), place.y());
        }
        if (auto *label = qobject_cast<QLabel *>(child))
            label->setAlignment(swapped(label->alignment()));
        mirrorChildren(*child);
    }
}
