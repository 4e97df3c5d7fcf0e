#pragma once

#include "overlays/DiveWindow.h"

class QLabel;

// The dive overlay of an individual event.
class TfrmIndividual : public DiveWindow
{
    Q_OBJECT
public:
    explicit TfrmIndividual(TDM &dm, QWidget *owner = nullptr);

    // The banner and the "m" behind the board height, from the current record.
    void DoVisibility() override;

private:
    void FormCreate();

    QLabel *m_height = nullptr;
};
