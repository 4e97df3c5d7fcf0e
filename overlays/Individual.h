#pragma once

#include "overlays/DiveWindow.h"

class QLabel;

// The dive overlay of an individual event.
class TfrmIndividual : public DiveWindow
{
    Q_OBJECT
public:
    // A window of its own.
    explicit TfrmIndividual(OverlayContext &dm, QWidget *owner = nullptr);
    // The content of the dive frame.
    TfrmIndividual(OverlayContext &dm, DiveFrame &frame);

    // The banner and the "m" behind the board height, from the current record.
    void DoVisibility() override;

private:
    void buildControls();
    void FormCreate();

    QLabel *m_height = nullptr;
};
