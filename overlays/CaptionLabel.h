#pragma once

#include "overlays/DesignLabel.h"

// A caption that sizes itself to its text. A right-aligned one keeps its
// right edge, so a longer translation grows to the left.
class CaptionLabel : public DesignLabel
{
    Q_OBJECT
public:
    // `geometry` is the designed rectangle; its height stays.
    CaptionLabel(const QString &text, const QRect &geometry, Qt::Alignment alignment, QWidget *parent);

    // Sets the text and fits the label to it.
    void setCaption(const QString &text);
    void fitToText();

protected:
    void changeEvent(QEvent *event) override;

private:
    int m_anchor; // the kept edge: left, or right for a right-aligned caption
};
