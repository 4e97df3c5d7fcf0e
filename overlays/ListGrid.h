#pragma once

#include "overlays/GridColumn.h"

#include <QList>
#include <QTableView>

class ListCellDelegate;
class QSqlQuery;
class QSqlQueryModel;

// The borderless grid of a list window: the rows of one read-only query,
// no title row, no lines, no selection, no focus, no scroll bar, every cell
// painted alike. Its query stays closed, and the grid empty, until rows are shown.
class ListGrid : public QTableView
{
    Q_OBJECT
public:
    ListGrid(QList<GridColumn> columns, QWidget *parent);

    void setColours(const QColor &back, const QColor &text);

    // Opens the grid on an executed query. Raises AppError when the rows
    // cannot be read.
    void showRows(QSqlQuery &&query);
    // Closes the query; the grid shows no rows until the next showRows.
    void closeQuery();
    bool isOpen() const { return m_open; }

    QSqlQueryModel *queryModel() const { return m_model; }
    ListCellDelegate *cellDelegate() const { return m_delegate; }
    // The height of the font's text plus 3 pixels.
    int designRowHeight() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColumns();

    QList<GridColumn> m_columns;
    QSqlQueryModel *m_model;
    ListCellDelegate *m_delegate;
    bool m_open = false;
};
