#include "overlays/ListCellDelegate.h"

#include "core/Fonts.h"
#include "core/OverlayTexts.h"

#include <QPainter>

ListCellDelegate::ListCellDelegate(QList<GridColumn> columns, QObject *parent)
    : QAbstractItemDelegate(parent), m_columns(std::move(columns))
{
}

void ListCellDelegate::setColours(const QColor &back, const QColor &text)
{
    m_back = back;
    m_text = text;
}

QString ListCellDelegate::displayText(const QModelIndex &index) const
{
    if (index.column() >= m_columns.size())
        return {};
    switch (m_columns[index.column()].content) {
    case GridColumn::Content::Spacer:
        return {};
    case GridColumn::Content::Place:
        return OverlayTexts::placeText(index.data());
    case GridColumn::Content::Value:
        break;
    }
    return index.data().toString();
}

void ListCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect cell = option.rect;
    painter->save();
    painter->setClipRect(cell);
    painter->fillRect(cell, m_back);

    const QString text = displayText(index);
    if (!text.isEmpty()) {
        const Qt::Alignment alignment =
            index.column() < m_columns.size() ? m_columns[index.column()].alignment : Qt::AlignLeft;
        QRect area = cell.adjusted(0, TextTop + qMax(0, Fonts::baselineShift(option.font)), 0, 0);
        if (alignment & Qt::AlignLeft)
            area.setLeft(cell.left() + TextSide);
        else if (alignment & Qt::AlignRight)
            area.setRight(cell.right() - TextSide);
        painter->setFont(option.font);
        painter->setPen(m_text);
        painter->drawText(area, int(alignment | Qt::AlignTop | Qt::TextSingleLine), text);
    }
    painter->restore();
}

QSize ListCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = index.column() < m_columns.size() ? m_columns[index.column()].width : 0;
    return {width, Fonts::designMetrics(option.font).height() + 3};
}
