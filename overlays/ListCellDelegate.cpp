#include "overlays/ListCellDelegate.h"

#include "core/Fonts.h"
#include "core/OverlayTexts.h"
#include "core/TextFitting.h"

#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <utility>

ListCellDelegate::ListCellDelegate(QList<GridColumn> columns, QObject *parent)
    : QAbstractItemDelegate(parent), m_columns(std::move(columns))
{
}

void ListCellDelegate::setColours(const QColor &back, const QColor &text)
{
    if (back != m_back || text != m_text)
        forgetCells();
    m_back = back;
    m_text = text;
}

void ListCellDelegate::setKeepsDrawnCells(bool keep)
{
    m_keep = keep;
    forgetCells();
}

void ListCellDelegate::forgetCells() const
{
    m_kept.clear();
    m_before.clear();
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

void ListCellDelegate::drawCell(QPainter *painter, const QRect &cell, const QFont &font, int column,
                                const QString &text) const
{
    painter->save();
    painter->setClipRect(cell);
    painter->fillRect(cell, m_back);
    if (!text.isEmpty()) {
        const Qt::Alignment alignment = column < m_columns.size() ? m_columns[column].alignment : Qt::AlignLeft;
        QRect area = cell.adjusted(0, TextTop + qMax(0, Fonts::baselineShift(font)), 0, 0);
        if (alignment & Qt::AlignLeft)
            area.setLeft(cell.left() + TextSide);
        else if (alignment & Qt::AlignRight)
            area.setRight(cell.right() - TextSide);
        QFont face = font;
        QString shown = text;
        const QFontMetrics metrics(font, painter->device());
        // A text that fills its cell keeps a margin from the next column too.
        const int room = cell.width() - 2 * TextSide;
        if (metrics.horizontalAdvance(text) > room) {
            // A smaller face on the same baseline; cut with an ellipsis
            // only what does not fit even then.
            face = TextFitting::fitted(font, text, room, font.pixelSize() * SmallestFacePercent / 100,
                                       painter->device());
            const QFontMetrics smaller(face, painter->device());
            if (smaller.horizontalAdvance(text) > room)
                shown = smaller.elidedText(text, Qt::ElideRight, room);
            area.setTop(area.top() + metrics.ascent() - smaller.ascent());
        }
        painter->setFont(face);
        painter->setPen(m_text);
        painter->drawText(area, int(alignment | Qt::AlignTop | Qt::TextSingleLine), shown);
    }
    painter->restore();
}

namespace {

// The smallest part of `image` that differs from its background pixel
// `back`; empty when nothing does. Only for images of 32-bit pixels.
QRect drawnPart(const QImage &image, quint32 back)
{
    const int width = image.width();
    const int height = image.height();
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (line[x] != back) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

const ListCellDelegate::DrawnCell &ListCellDelegate::drawnCell(QPainter *painter, const QStyleOptionViewItem &option,
                                                               int column, const QString &text) const
{
    // Drawn on the kind of image the window paints into, at its resolution,
    // so the copy is the very pixels drawing in place would give.
    const QPaintDevice *device = painter->device();
    const QPaintDevice *target = painter->paintEngine()->paintDevice();
    const QImage::Format format = target && target->devType() == QInternal::Image
                                      ? static_cast<const QImage *>(target)->format()
                                      : QImage::Format_ARGB32_Premultiplied;
    const qreal ratio = device->devicePixelRatioF();
    const int dpi = device->logicalDpiY();
    if (format != m_keptFormat || ratio != m_keptRatio || dpi != m_keptDpi || option.font != m_keptFont) {
        forgetCells();
        m_keptFormat = format;
        m_keptRatio = ratio;
        m_keptDpi = dpi;
        m_keptFont = option.font;
    }
    if (m_kept.size() >= KeptCellsPerGeneration)
        m_before = std::exchange(m_kept, {});
    const QSize size = option.rect.size();
    const CellKey key{text, column, size};
    if (auto found = m_kept.constFind(key); found != m_kept.cend())
        return *found;
    if (auto earlier = m_before.find(key); earlier != m_before.end()) {
        DrawnCell moved = std::move(*earlier);
        m_before.erase(earlier);
        return *m_kept.insert(key, std::move(moved));
    }

    QImage image(size * ratio, format);
    image.setDevicePixelRatio(ratio);
    image.setDotsPerMeterX(qRound(device->logicalDpiX() / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(m_back);
    {
        QPainter cellPainter(&image);
        cellPainter.setRenderHints(painter->renderHints());
        cellPainter.setLayoutDirection(painter->layoutDirection());
        drawCell(&cellPainter, QRect(QPoint(0, 0), size), option.font, column, text);
    }
    DrawnCell drawn{image, QPoint(0, 0)};
    if (ratio == 1.0 && image.depth() == 32 && image.width() > 0 && image.height() > 0) {
        QImage back(1, 1, format);
        back.fill(m_back);
        const QRect part = drawnPart(image, *reinterpret_cast<const quint32 *>(back.constScanLine(0)));
        drawn = {part.isEmpty() ? QImage() : image.copy(part), part.topLeft()};
    }
    return *m_kept.insert(key, std::move(drawn));
}

void ListCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString text = displayText(index);
    // Copies are exact only over an opaque background, and only where the
    // painter puts pixels where they lie.
    if (m_keep && text.isEmpty()) {
        painter->fillRect(option.rect, m_back);
        return;
    }
    if (m_keep && m_back.alpha() == 255 && painter->transform().type() <= QTransform::TxTranslate
        && painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster) {
        const QPointF at = painter->transform().map(QPointF(option.rect.topLeft()));
        if (at == at.toPoint()) {
            const DrawnCell &drawn = drawnCell(painter, option, index.column(), text);
            painter->fillRect(option.rect, m_back);
            if (!drawn.image.isNull())
                painter->drawImage(option.rect.topLeft() + drawn.offset, drawn.image);
            return;
        }
    }
    drawCell(painter, option.rect, option.font, index.column(), text);
}

QSize ListCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = index.column() < m_columns.size() ? m_columns[index.column()].width : 0;
    return {width, Fonts::designMetrics(option.font).height() + 3};
}
