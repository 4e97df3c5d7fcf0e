/*
 * Paints one line of plain text directly, taking the baseline from Fonts::designMetrics() instead
 * of leaving the placing to QLabel.
 */
#include "overlays/DesignLabel.h"

#include "core/Fonts.h"

#include <QPainter>
#include <QStyle>

DesignLabel::DesignLabel(QWidget *parent) : QLabel(parent)
{
    // Names and titles come from the host: never read them as markup.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

DesignLabel::DesignLabel(const QString &text, const QRect &geometry, Qt::Alignment alignment, QWidget *parent)
    : DesignLabel(parent)
{
    setText(text);
    setAlignment(alignment | Qt::AlignTop);
    setGeometry(geometry);
}

void DesignLabel::paintEvent(QPaintEvent *event)
{
    // Wrapped text needs line breaking, which the single drawText() below does not do, so QLabel
    // paints it.
    if (wordWrap()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QRect box = contentsRect();
    const QString shown = text();
    const Qt::Alignment horizontal =
        QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
    int x = box.left();
    if (horizontal & (Qt::AlignRight | Qt::AlignHCenter)) {
        // Measuring lays the text out as drawing does: once per text and font.
        if (m_measured.text != shown || m_measured.font != font() || m_measured.dpi != logicalDpiY())
            m_measured = {shown, font(), logicalDpiY(), fontMetrics().horizontalAdvance(shown)};
        const int width = m_measured.width;
        // QRect::right() is left plus width minus 1, hence the + 1. In a box from 0 that is 100
        // wide, a text 30 wide starts at 99 + 1 - 30 = 70, or at 35 when centred.
        x = horizontal & Qt::AlignRight ? box.right() + 1 - width : box.left() + (box.width() - width) / 2;
    }
    painter.drawText(QPointF(x, box.top() + Fonts::designMetrics(font()).ascent), shown);
}
