#pragma once

#include "overlays/DiveWindow.h"

class QLabel;

// The dive overlay of a synchronised-pair event.
class TfrmSynchro : public DiveWindow
{
    Q_OBJECT
public:
    // A window of its own.
    explicit TfrmSynchro(OverlayContext &dm, QWidget *owner = nullptr);
    // The content of the dive frame.
    TfrmSynchro(OverlayContext &dm, DiveFrame &frame);

    // The pair label, "SurnameA + SurnameB".
    void DoUpdate();
    // The banner, from the current record.
    void DoVisibility() override;

private:
    void buildControls();
    void FormCreate();

    QLabel *m_divers = nullptr;
};
