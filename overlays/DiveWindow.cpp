#include "overlays/DiveWindow.h"

#include "core/Fonts.h"
#include "core/OverlayTexts.h"
#include "core/OperatorSettings.h"
#include "core/ScoreStore.h"
#include "core/WindowsColour.h"
#include "overlays/BoundLabel.h"
#include "overlays/CaptionLabel.h"
#include "overlays/DesignLabel.h"
#include "overlays/DiveFrame.h"
#include "overlays/OverlayContext.h"

#include <QLabel>

namespace {
OverlayWindow::Design diveDesign(const QString &table)
{
    return {QStringLiteral("Dive"), QSize(298, 153), QSize(314, 192), DiveWindow::Section, table};
}
} // namespace

DiveWindow::DiveWindow(OverlayContext &dm, QWidget *owner, const QString &table) : OverlayWindow(dm, owner, diveDesign(table))
{
}

DiveWindow::DiveWindow(OverlayContext &dm, DiveFrame &frame, const QString &table)
    : OverlayWindow(dm, static_cast<QWidget &>(frame), diveDesign(table))
{
}

CaptionLabel *DiveWindow::addCaption(const char *name, const QString &text, const QRect &geometry,
                                     Qt::Alignment alignment)
{
    auto *label = new CaptionLabel(text, geometry, alignment, this);
    label->setObjectName(QLatin1String(name));
    translate(name, [label](const QString &caption) { label->setCaption(caption); });
    return label;
}

BoundLabel *DiveWindow::addBound(const char *name, ScoreBField field, const QRect &geometry,
                                 Qt::Alignment alignment)
{
    auto *label = new BoundLabel(m_dm.store(), field, this);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(alignment | Qt::AlignTop);
    label->setGeometry(geometry);
    return label;
}

void DiveWindow::addHeaderRow(const QString &startCaption, const QRect &startGeometry)
{
    constexpr Qt::Alignment Left = Qt::AlignLeft;
    constexpr Qt::Alignment Right = Qt::AlignRight;
    addCaption("lblStart", startCaption, startGeometry, Right);
    addBound("DBTextStartNo", ScoreBField::EStart, {85, 3, 20, 19}, Right);
    addText("lblSlash1", QStringLiteral("/"), {108, 3, 6, 19}, Left);
    addBound("DBTextEntries", ScoreBField::NoOfDivers, {116, 3, 20, 19}, Left);
    addCaption("lblRound", QStringLiteral("Round:"), {174, 3, 52, 19}, Right);
    addBound("DBText3", ScoreBField::ERound, {232, 3, 20, 19}, Right);
    addText("lblSlash2", QStringLiteral("/"), {255, 3, 6, 19}, Left);
    addBound("DBTextRounds", ScoreBField::NoOfRounds, {263, 3, 20, 19}, Left);
}

void DiveWindow::addJudges(int first, std::initializer_list<int> lefts, int top)
{
    int number = first;
    for (const int left : lefts) {
        const QByteArray name = "J" + QByteArray::number(number);
        const auto field = static_cast<ScoreBField>(static_cast<int>(ScoreBField::J1) + number - 1);
        addBound(name.constData(), field, {left, top, 32, 19}, Qt::AlignHCenter);
        ++number;
    }
}

QLabel *DiveWindow::addText(const char *name, const QString &text, const QRect &geometry, Qt::Alignment alignment)
{
    auto *label = new DesignLabel(text, geometry, alignment, this);
    label->setObjectName(QLatin1String(name));
    return label;
}

QLabel *DiveWindow::addBanner(const QRect &geometry)
{
    m_banner = addText("lblPenalty", QString(), geometry, Qt::AlignLeft);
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
