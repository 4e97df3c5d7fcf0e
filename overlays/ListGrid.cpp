/*
 * Keeps the rows of one query in a table model and shows them in a bare grid that takes no focus,
 * selection or edits. Rows reach the model through showRows, which then sets the column widths;
 * closeQuery empties it. The model supplies the cell values and the delegate paints them. Spacer
 * columns exist only in the grid, so the model maps each grid column to the value it reads.
 */
#include "overlays/ListGrid.h"

#include "core/Fonts.h"
#include "overlays/ListCellDelegate.h"

#include <QEvent>
#include <QHeaderView>

ListRowsModel::ListRowsModel(const QList<GridColumn> &columns, QObject *parent) : QAbstractTableModel(parent)
{
    // Spacers take no number, so the other columns count on past them: place, spacer, value gives
    // 0, -1, 1.
    int read = 0;
    for (const GridColumn &column : columns)
        m_source.append(column.content == GridColumn::Content::Spacer ? -1 : read++);
}

void ListRowsModel::setRows(QList<QVariantList> rows)
{
    // A reset is needed when the row count changes or the columns appear, since dataChanged can
    // only announce new contents for cells that already exist.
    if (!m_open || rows.size() != m_rows.size()) {
        beginResetModel();
        m_rows = std::move(rows);
        m_open = true;
        endResetModel();
        return;
    }
    // As many rows as before: only the rows that changed are repainted.
    const QList<QVariantList> before = std::exchange(m_rows, std::move(rows));
    const int last = int(m_source.size()) - 1;
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row] != before[row] && last >= 0)
            emit dataChanged(index(row, 0), index(row, last), {Qt::DisplayRole});
    }
}

void ListRowsModel::clear()
{
    // An open model with no rows still goes through the reset, because its columns have to vanish
    // too.
    if (!m_open && m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    m_open = false;
    endResetModel();
}

int ListRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ListRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_open ? 0 : int(m_source.size());
}

QVariant ListRowsModel::data(const QModelIndex &index, int role) const
{
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const int source = m_source.value(index.column(), -1);
    const QVariantList &row = m_rows[index.row()];
    // A row shorter than the grid expects gives an empty cell instead of reading past its end.
    return source >= 0 && source < row.size() ? row[source] : QVariant();
}

// The model and the delegate are built from m_columns, not from the argument, which has been moved
// from by then; this relies on m_columns being declared before them.
ListGrid::ListGrid(QList<GridColumn> columns, QWidget *parent)
    : QTableView(parent), m_columns(std::move(columns)), m_model(new ListRowsModel(m_columns, this)),
      m_delegate(new ListCellDelegate(m_columns, this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);

    horizontalHeader()->hide();
    verticalHeader()->hide();
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    setWordWrap(false);
    setAutoScroll(false);
    // Nothing of a scroll bar may show on air.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // With a larger minimum the header would widen narrow columns, such as spacers, beyond their
    // designed width.
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(designRowHeight());
}

int ListGrid::designRowHeight() const
{
    return Fonts::designMetrics(font()).height() + 3;
}

void ListGrid::setColours(const QColor &back, const QColor &text)
{
    QPalette colours = palette();
    for (const auto role : {QPalette::Base, QPalette::Window, QPalette::AlternateBase})
        colours.setColor(role, back);
    for (const auto role : {QPalette::Text, QPalette::WindowText})
        colours.setColor(role, text);
    setPalette(colours);
    m_delegate->setColours(back, text);
    viewport()->update();
}

void ListGrid::showRows(QList<QVariantList> rows)
{
    // Rows go in first: a closed model has no columns, so applyColumns would find nothing to size.
    m_model->setRows(std::move(rows));
    applyColumns();
}

void ListGrid::closeQuery()
{
    m_model->clear();
}

void ListGrid::applyColumns()
{
    for (int column = 0; column < m_columns.size() && column < m_model->columnCount(); ++column)
        setColumnWidth(column, m_columns[column].width);
    verticalHeader()->setDefaultSectionSize(designRowHeight());
}

void ListGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        verticalHeader()->setDefaultSectionSize(designRowHeight());
}
