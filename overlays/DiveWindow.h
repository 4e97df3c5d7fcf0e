#pragma once

#include "core/ScoreTables.h"
#include "overlays/OverlayWindow.h"

#include <initializer_list>

class BoundLabel;
class CaptionLabel;
class DiveFrame;
class QLabel;

// What the two dive windows share: caption, size, place, colours, the
// labels they are built from and the penalty banner. Either a window of its
// own or the content of the dive frame, the one window that the display
// keeps for the whole run.
class DiveWindow : public OverlayWindow
{
    Q_OBJECT
public:
    static inline const QString Section = QStringLiteral("Dive");

    void DoColours();
    virtual void DoVisibility() = 0;

    QLabel *banner() const { return m_banner; }

protected:
    DiveWindow(OverlayContext &dm, QWidget *owner, const QString &table);
    DiveWindow(OverlayContext &dm, DiveFrame &frame, const QString &table);

    CaptionLabel *addCaption(const char *name, const QString &text, const QRect &geometry, Qt::Alignment alignment);
    BoundLabel *addBound(const char *name, ScoreBField field, const QRect &geometry, Qt::Alignment alignment);
    // The top row both variants share: start number of entries, round of
    // rounds, after a caption of the variant's own.
    void addHeaderRow(const QString &startCaption, const QRect &startGeometry);
    // Judges `first`, `first` + 1, ... at these left edges, centred, in one row.
    void addJudges(int first, std::initializer_list<int> lefts, int top);
    QLabel *addText(const char *name, const QString &text, const QRect &geometry, Qt::Alignment alignment);
    // The banner: bold, opaque, hidden until a record carries a penalty.
    QLabel *addBanner(const QRect &geometry);

    // Banner text and visibility from the current record's Penalty.
    void refreshBanner();

private:
    QLabel *m_banner = nullptr;
};
