#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

// A label of the fixed layouts: one line of plain text with its baseline
// where the layout was measured to have it, whatever metrics Qt reads from the
// font and whatever fallback font draws the characters (Chinese, Farsi), so
// nothing taller than Tahoma is cut at the bottom of its box.
class DesignLabel : public QLabel
{
    Q_OBJECT
public:
    explicit DesignLabel(QWidget *parent);
    DesignLabel(const QString &text, const QRect &geometry, Qt::Alignment alignment, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Measured
    {
        QString text;
        QFont font;
        int dpi = 0;
        int width = 0;
    };
    Measured m_measured;
};
