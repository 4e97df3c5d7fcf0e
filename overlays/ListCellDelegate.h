#pragma once

#include "overlays/GridColumn.h"

#include <QAbstractItemDelegate>
#include <QColor>
#include <QList>

// Paints every cell of a list grid the same way: filled with the background
// colour, its text in the text colour, with no highlight of any kind.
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

    // Text starts this far below the cell's top and this far from the edge it aligns to.
    static constexpr int TextTop = 2;
    static constexpr int TextSide = 3;

private:
    QList<GridColumn> m_columns;
    QColor m_back;
    QColor m_text;
};
