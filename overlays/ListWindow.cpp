#include "overlays/ListWindow.h"

#include "core/AppError.h"
#include "core/OperatorSettings.h"
#include "core/ScoreStore.h"
#include "core/TempResultQuery.h"
#include "core/WindowsColour.h"
#include "overlays/BoundLabel.h"
#include "overlays/DesignLabel.h"
#include "overlays/GridColumn.h"
#include "overlays/ListGrid.h"
#include "overlays/OverlayContext.h"

#include <QLabel>
#include <QShowEvent>

namespace {

const OverlayLayout::Control &ofKind(const OverlayLayout::Window &layout, const QString &kind)
{
    for (const OverlayLayout::Control &control : layout.controls) {
        if (control.kind == kind)
            return control;
    }
    throw AppError(QStringLiteral("The overlay layout has no %1 in %2").arg(kind, layout.key));
}

QList<GridColumn> gridColumns(const QList<OverlayLayout::Column> &designed)
{
    QList<GridColumn> columns;
    for (const OverlayLayout::Column &column : designed) {
        const GridColumn::Content content = column.content == u"place"    ? GridColumn::Content::Place
                                            : column.content == u"spacer" ? GridColumn::Content::Spacer
                                                                          : GridColumn::Content::Value;
        columns.append({content, column.width, column.alignment});
    }
    return columns;
}

} // namespace

ListWindow::ListWindow(OverlayContext &dm, QWidget *owner, Design design)
    : OverlayWindow(dm, owner, std::move(design)), m_title(new DesignLabel(this)),
      m_event(new BoundLabel(dm.store(), ScoreBField::EventTitle, this))
{
    const OverlayLayout::Control &title = ofKind(layout(), QStringLiteral("title"));
    const OverlayLayout::Control &event = layout().control(QStringLiteral("DBTextEvent"));
    const OverlayLayout::Control &grid = ofKind(layout(), QStringLiteral("grid"));
    m_titleGeometry = title.rect;
    m_eventGeometry = event.rect;
    m_gridGeometry = grid.rect;
    m_grid = new ListGrid(gridColumns(grid.columns), this);

    m_title->setObjectName(title.name);
    m_title->setText(title.text);
    m_title->setAlignment(title.alignment | Qt::AlignTop);
    m_title->setGeometry(m_titleGeometry);

    m_event->setObjectName(event.name);
    m_event->setAlignment(event.alignment | Qt::AlignTop);
    m_event->setGeometry(m_eventGeometry);

    m_grid->setObjectName(grid.name);
    m_grid->setGeometry(m_gridGeometry);
    translate(title.name, [this](const QString &text) { m_title->setText(text); });

    FormCreate();
}

void ListWindow::FormCreate()
{
    sizeAndPlace();
    // The grid paints its own cells (ListCellDelegate) and starts closed.
    m_grid->setEnabled(true);
    m_grid->closeQuery();
    linkTranslations();
}

void ListWindow::FormShow()
{
    DoColours();
}

void ListWindow::DoColours()
{
    const QColor back = fromWindowsColour(m_dm.Settings().ColourBack);
    const QColor text = fromWindowsColour(m_dm.Settings().ColourText);
    setWindowColours(back, text);
    m_grid->setColours(back, text);
}

void ListWindow::showRowsOf(const TempResultQuery &query)
{
    QList<QVariantList> rows;
    try {
        rows = m_dm.store().tempResultRows(query);
    } catch (...) {
        m_grid->closeQuery();
        throw;
    }
    // Not closed first: a grid with as many rows as before repaints only
    // the rows that changed.
    m_grid->showRows(std::move(rows));
}

void ListWindow::closeQuery()
{
    m_grid->closeQuery();
}

void ListWindow::showEvent(QShowEvent *event)
{
    OverlayWindow::showEvent(event);
    // A window restored by the window system is no new show.
    if (!event->spontaneous()) {
        FormShow();
        m_shownBefore = true;
    }
}

void ListWindow::resizeEvent(QResizeEvent *event)
{
    OverlayWindow::resizeEvent(event);
    const QSize grown = size() - design().clientSize;
    for (const auto &[label, geometry] :
         {std::pair<QWidget *, QRect>{m_title, m_titleGeometry}, {m_event, m_eventGeometry}})
        label->resize(geometry.width() + grown.width(), geometry.height());
    placeGrid();
}

void ListWindow::changeEvent(QEvent *event)
{
    OverlayWindow::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        placeGrid();
}

void ListWindow::placeGrid()
{
    // Right to left the columns start at the grid's right edge, which lies
    // past the window's; the grid takes the mirrored place, so its columns
    // stand where the left-to-right ones would stand in a mirror.
    const QRect design = m_gridGeometry;
    const int height = design.height() + (this->height() - OverlayWindow::design().clientSize.height());
    const int left = layoutDirection() == Qt::RightToLeft ? width() - design.x() - design.width() : design.x();
    m_grid->setGeometry(left, design.y(), design.width(), height);
}
