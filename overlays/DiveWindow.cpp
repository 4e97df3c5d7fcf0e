#include "overlays/DiveWindow.h"

#include "core/AppError.h"
#include "core/Fonts.h"
#include "core/OperatorSettings.h"
#include "core/OverlayTexts.h"
#include "core/ScoreStore.h"
#include "core/ScoreTables.h"
#include "core/WindowsColour.h"
#include "overlays/BoundLabel.h"
#include "overlays/CaptionLabel.h"
#include "overlays/DesignLabel.h"
#include "overlays/DiveFrame.h"
#include "overlays/OverlayContext.h"

#include <QLabel>

namespace {
OverlayWindow::Design diveDesign(const QString &key)
{
    return OverlayWindow::designOf(key, DiveWindow::Section);
}
} // namespace

DiveWindow::DiveWindow(OverlayContext &dm, QWidget *owner, const QString &key) : OverlayWindow(dm, owner, diveDesign(key))
{
}

DiveWindow::DiveWindow(OverlayContext &dm, DiveFrame &frame, const QString &key)
    : OverlayWindow(dm, frame, frame.sizing(), diveDesign(key))
{
}

void DiveWindow::addControls()
{
    for (const OverlayLayout::Control &control : layout().controls) {
        if (control.kind == u"caption")
            addCaption(control);
        else if (control.kind == u"bound")
            addBound(control);
        else if (control.kind == u"banner")
            addBanner(control);
        else // fixed texts, and those the variant fills in itself
            addText(control);
    }
}

QLabel *DiveWindow::label(const QString &name) const
{
    auto *found = findChild<QLabel *>(name, Qt::FindDirectChildrenOnly);
    if (!found)
        throw AppError(QStringLiteral("The dive window has no label %1").arg(name));
    return found;
}

CaptionLabel *DiveWindow::addCaption(const OverlayLayout::Control &control)
{
    auto *label = new CaptionLabel(control.text, control.rect, control.alignment, this);
    label->setObjectName(control.name);
    translate(control.name, [label](const QString &caption) { label->setCaption(caption); });
    return label;
}

BoundLabel *DiveWindow::addBound(const OverlayLayout::Control &control)
{
    const int column = ScoreTables::scoreBIndex(control.field);
    if (column < 0)
        throw AppError(QStringLiteral("The overlay layout binds %1 to no column: %2").arg(control.name, control.field));
    auto *label = new BoundLabel(m_dm.store(), static_cast<ScoreBField>(column), this);
    label->setObjectName(control.name);
    label->setAlignment(control.alignment | Qt::AlignTop);
    label->setGeometry(control.rect);
    return label;
}

QLabel *DiveWindow::addText(const OverlayLayout::Control &control)
{
    auto *label = new DesignLabel(control.text, control.rect, control.alignment, this);
    label->setObjectName(control.name);
    return label;
}

QLabel *DiveWindow::addBanner(const OverlayLayout::Control &control)
{
    m_banner = addText(control);
    m_banner->setFont(Fonts::pixelFont(Fonts::Tahoma, 16, true));
    m_banner->setAutoFillBackground(true);
    m_banner->hide();
    return m_banner;
}

void DiveWindow::DoColours()
{
    const OperatorSettings &settings = m_dm.Settings();
    setWindowColours(fromWindowsColour(settings.ColourBack), fromWindowsColour(settings.ColourText));
    QPalette colours = m_banner->palette();
    colours.setColor(QPalette::Window, fromWindowsColour(settings.ColourBack));
    colours.setColor(QPalette::WindowText, fromWindowsColour(settings.ColourPenalty));
    m_banner->setPalette(colours);
}

void DiveWindow::refreshBanner()
{
    const int index = OverlayTexts::bannerIndex(m_dm.store());
    m_banner->setText(m_dm.PenaltyTexts().value(index));
    m_banner->setVisible(index > 0);
}
