#pragma once

#include <QColor>
#include <QWidget>

// A square filled with one colour, with a thin black outline; any mouse
// button released over it counts as a click.
class ColourSwatch : public QWidget
{
    Q_OBJECT
public:
    explicit ColourSwatch(QWidget *parent = nullptr);

    void setColour(const QColor &colour);
    const QColor &colour() const { return m_colour; }

signals:
    void released(Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor m_colour = Qt::white;
};
