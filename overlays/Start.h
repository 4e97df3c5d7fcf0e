#pragma once

#include "overlays/ListWindow.h"

// The start list: start order, name and code, one page of 16 rows.
class TfrmStart : public ListWindow
{
    Q_OBJECT
public:
    static inline const QString Section = QStringLiteral("Start");

    explicit TfrmStart(OverlayContext &dm, QWidget *owner = nullptr);

    void DoUpdate() override;

protected:
    void FormShow() override;
};
