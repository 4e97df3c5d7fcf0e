#pragma once

#include "overlays/DiveWindow.h"

class QLabel;

// The dive overlay of a synchronised-pair event.
class TfrmSynchro : public DiveWindow
{
    Q_OBJECT
public:
    explicit TfrmSynchro(TDM &dm, QWidget *owner = nullptr);

    // The pair label, "SurnameA + SurnameB".
    void DoUpdate();
    // The banner, from the current record.
    void DoVisibility() override;

private:
    void FormCreate();

    QLabel *m_divers = nullptr;
};
