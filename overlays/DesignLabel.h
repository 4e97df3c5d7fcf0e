#pragma once

#include <QLabel>

// A label of the fixed layouts: plain text, top-aligned, its baseline where
// the layout was measured to have it, whatever metrics Qt reads from the font.
class DesignLabel : public QLabel
{
    Q_OBJECT
public:
    explicit DesignLabel(QWidget *parent);
    DesignLabel(const QString &text, const QRect &geometry, Qt::Alignment alignment, QWidget *parent);

protected:
    void changeEvent(QEvent *event) override;

private:
    void followFont();
};
