#pragma once

#include "overlays/ListWindow.h"

// The judging panel: code and name of every member, in start order.
class TfrmJudges : public ListWindow
{
    Q_OBJECT
public:
    static inline const QString Section = QStringLiteral("Judges");

    explicit TfrmJudges(OverlayContext &dm, QWidget *owner = nullptr);

    void DoUpdate() override;

protected:
    void FormShow() override;
};
