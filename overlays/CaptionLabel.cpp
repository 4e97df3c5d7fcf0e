#include "overlays/CaptionLabel.h"

#include <QEvent>

CaptionLabel::CaptionLabel(const QString &text, const QRect &geometry, Qt::Alignment alignment, QWidget *parent)
    : QLabel(parent), m_anchor(alignment & Qt::AlignRight ? geometry.right() + 1 : geometry.left())
{
    setTextFormat(Qt::PlainText);
    setAlignment(alignment | Qt::AlignTop);
    setGeometry(geometry);
    setCaption(text);
}

void CaptionLabel::setCaption(const QString &text)
{
    setText(text);
    fitToText();
}

void CaptionLabel::fitToText()
{
    const int width = fontMetrics().horizontalAdvance(text());
    const int left = alignment() & Qt::AlignRight ? m_anchor - width : m_anchor;
    setGeometry(left, y(), width, height());
}

void CaptionLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitToText();
}
