#include "overlays/DesignLabel.h"

#include "core/Fonts.h"

#include <QEvent>

DesignLabel::DesignLabel(QWidget *parent) : QLabel(parent)
{
    // Names and titles come from the host: never read them as markup.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    followFont();
}

DesignLabel::DesignLabel(const QString &text, const QRect &geometry, Qt::Alignment alignment, QWidget *parent)
    : DesignLabel(parent)
{
    setText(text);
    setAlignment(alignment | Qt::AlignTop);
    setGeometry(geometry);
}

void DesignLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        followFont();
}

void DesignLabel::followFont()
{
    setContentsMargins(0, qMax(0, Fonts::baselineShift(font())), 0, 0);
}
