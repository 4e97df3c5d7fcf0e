#pragma once

#include "overlays/ListWindow.h"

// The rank list: place, score, name and code, one page of 16 rows, ranked
// by score or, for an event that is not ranked, in name order.
class TfrmResult : public ListWindow
{
    Q_OBJECT
public:
    static inline const QString Section = QStringLiteral("Ranking");

    explicit TfrmResult(OverlayContext &dm, QWidget *owner = nullptr);

    void DoUpdate() override;

protected:
    void FormShow() override;
};
