#include "overlays/ListGrid.h"

#include "core/AppError.h"
#include "core/Fonts.h"
#include "overlays/ListCellDelegate.h"

#include <QEvent>
#include <QHeaderView>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>

ListGrid::ListGrid(QList<GridColumn> columns, QWidget *parent)
    : QTableView(parent), m_columns(std::move(columns)), m_model(new QSqlQueryModel(this)),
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

void ListGrid::showRows(QSqlQuery &&query)
{
    m_model->setQuery(std::move(query));
    if (m_model->lastError().isValid()) {
        const QString text = m_model->lastError().text();
        closeQuery();
        throw AppError(text);
    }
    // Spacers are no columns of the query: insert them where they stand.
    for (int column = 0; column < m_columns.size(); ++column) {
        if (m_columns[column].content == GridColumn::Content::Spacer)
            m_model->insertColumns(column, 1);
    }
    m_open = true;
    applyColumns();
}

void ListGrid::closeQuery()
{
    m_model->clear();
    m_open = false;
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
