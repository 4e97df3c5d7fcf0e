#pragma once

#include "overlays/GridColumn.h"

#include <QAbstractItemDelegate>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>

// Paints every cell of a list grid the same way: filled with the background
// colour, its text in the text colour, with no highlight of any kind. A text
// wider than its cell is drawn in a smaller face rather than cut mid-word.
//
// A cell with text is drawn once into an image of its own and that image is
// copied on every later paint: the lists repaint the same few dozen texts
// over and over, and shaping them again each time is most of their cost.
class ListCellDelegate : public QAbstractItemDelegate
{
    Q_OBJECT
public:
    ListCellDelegate(QList<GridColumn> columns, QObject *parent);

    void setColours(const QColor &back, const QColor &text);
    const QColor &back() const { return m_back; }

    // What a cell shows.
    QString displayText(const QModelIndex &index) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Off, every cell is drawn afresh each time (to compare the two).
    void setKeepsDrawnCells(bool keep);

    // Text starts this far below the cell's top and this far from the edge it aligns to.
    static constexpr int TextTop = 2;
    static constexpr int TextSide = 3;
    // A text wider than its cell, a pair's names, shrinks down to this share
    // of the face before it is cut.
    static constexpr int SmallestFacePercent = 75;

private:
    struct CellKey
    {
        QString text;
        int column;
        QSize size;
        friend bool operator==(const CellKey &, const CellKey &) = default;
        friend size_t qHash(const CellKey &key, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, key.text, key.column, key.size.width(), key.size.height());
        }
    };
    // Only the text's own pixels; the rest of the cell is background.
    struct DrawnCell
    {
        QImage image;
        QPoint offset;
    };
    // Two generations of this many: a full one becomes the older and the
    // cells used again from it move back, so the texts still on screen stay
    // kept however long ago they were drawn (a page of any list shows far
    // fewer), and the rest go.
    static constexpr qsizetype KeptCellsPerGeneration = 256;

    void forgetCells() const;
    void drawCell(QPainter *painter, const QRect &cell, const QFont &font, int column, const QString &text) const;
    const DrawnCell &drawnCell(QPainter *painter, const QStyleOptionViewItem &option, int column,
                            const QString &text) const;

    QList<GridColumn> m_columns;
    QColor m_back;
    QColor m_text;
    bool m_keep = true;
    // What the kept cells were drawn with; any change draws them afresh.
    mutable QFont m_keptFont;
    mutable qreal m_keptRatio = 0;
    mutable int m_keptDpi = 0;
    mutable QImage::Format m_keptFormat = QImage::Format_Invalid;
    mutable QHash<CellKey, DrawnCell> m_kept;
    mutable QHash<CellKey, DrawnCell> m_before; // the older generation
};
