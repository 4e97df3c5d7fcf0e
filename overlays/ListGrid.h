#pragma once

#include "overlays/GridColumn.h"

#include <QAbstractTableModel>
#include <QList>
#include <QTableView>
#include <QVariant>

class ListCellDelegate;

// The rows a grid shows, as read from TempResult, with the grid's spacer
// columns standing empty between them.
class ListRowsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    ListRowsModel(const QList<GridColumn> &columns, QObject *parent);

    // One reset however much changed, so the grid repaints once.
    void setRows(QList<QVariantList> rows);
    void clear();
    // Rows were set since the last clear.
    bool isOpen() const { return m_open; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<int> m_source; // the read column of each grid column, -1 for a spacer
    QList<QVariantList> m_rows;
    bool m_open = false;
};

// The borderless grid of a list window: the rows of one read-only query,
// no title row, no lines, no selection, no focus, no scroll bar, every cell
// painted alike. Its query stays closed, and the grid empty, until rows are shown.
class ListGrid : public QTableView
{
    Q_OBJECT
public:
    ListGrid(QList<GridColumn> columns, QWidget *parent);

    void setColours(const QColor &back, const QColor &text);

    // Opens the grid on the rows of its query.
    void showRows(QList<QVariantList> rows);
    // Closes the query; the grid shows no rows until the next showRows.
    void closeQuery();
    bool isOpen() const { return m_model->isOpen(); }

    ListRowsModel *rowsModel() const { return m_model; }
    ListCellDelegate *cellDelegate() const { return m_delegate; }
    // The height of the font's text plus 3 pixels.
    int designRowHeight() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColumns();

    QList<GridColumn> m_columns;
    ListRowsModel *m_model;
    ListCellDelegate *m_delegate;
};
