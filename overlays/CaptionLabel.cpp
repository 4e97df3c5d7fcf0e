/*
 * Refits the label's width to its text after each setCaption() and each font change, while one
 * edge stays where it was designed.
 */
#include "overlays/CaptionLabel.h"

#include <QEvent>

CaptionLabel::CaptionLabel(const QString &text, const QRect &geometry, Qt::Alignment alignment, QWidget *parent)
    : DesignLabel(text, geometry, alignment, parent),
      m_anchor(alignment & Qt::AlignRight ? geometry.x() + geometry.width() : geometry.x())
{
    fitToText();
}

void CaptionLabel::setCaption(const QString &text)
{
    setText(text);
    fitToText();
}

void CaptionLabel::fitToText()
{
    const int width = fontMetrics().horizontalAdvance(text());
    // With the right edge kept at 300, a text 80 wide starts at 220 and one 120 wide at 180.
    const int left = alignment() & Qt::AlignRight ? m_anchor - width : m_anchor;
    setGeometry(left, y(), width, height());
}

void CaptionLabel::changeEvent(QEvent *event)
{
    DesignLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitToText();
}
