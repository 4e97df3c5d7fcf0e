#pragma once

#include "overlays/OverlayWindow.h"

#include <QRect>

class BoundLabel;
class ListGrid;
class QLabel;
class TempResultQuery;

// What the three list windows share: a title, the event title and a grid
// of TempResult rows. The titles follow the window's width, the grid its height.
class ListWindow : public OverlayWindow
{
    Q_OBJECT
public:
    void DoColours();
    // Rebuilds the list from TempResult.
    virtual void DoUpdate() = 0;
    // Closes the list's query; the grid stays empty until the next DoUpdate.
    void closeQuery();

    QLabel *title() const { return m_title; }
    BoundLabel *eventTitle() const { return m_event; }
    ListGrid *grid() const { return m_grid; }

protected:
    // Its title, event title and grid as the design's layout has them.
    ListWindow(OverlayContext &dm, QWidget *owner, Design design);

    // Each time the window becomes visible.
    virtual void FormShow();
    // Hidden by a close and shown again since: the lists keep their page.
    bool shownAgain() const { return m_shownBefore; }
    // The grid shows the rows `query` reads; when they cannot be read it is
    // left closed and AppError raised.
    void showRowsOf(const TempResultQuery &query);

    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void FormCreate();
    void placeGrid();

    QRect m_titleGeometry;
    QRect m_eventGeometry;
    QRect m_gridGeometry;
    QLabel *m_title;
    BoundLabel *m_event;
    ListGrid *m_grid = nullptr;
    bool m_shownBefore = false;
};
