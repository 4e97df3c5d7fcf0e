#include "overlays/ListWindow.h"

#include "core/OperatorSettings.h"
#include "core/ScoreStore.h"
#include "core/WindowsColour.h"
#include "overlays/BoundLabel.h"
#include "overlays/DesignLabel.h"
#include "overlays/ListGrid.h"
#include "overlays/OverlayContext.h"

#include <QLabel>
#include <QShowEvent>

ListWindow::ListWindow(OverlayContext &dm, QWidget *owner, Design design, Layout layout)
    : OverlayWindow(dm, owner, std::move(design)), m_layout(std::move(layout)), m_title(new DesignLabel(this)),
      m_event(new BoundLabel(dm.store(), ScoreBField::EventTitle, this)), m_grid(new ListGrid(m_layout.columns, this))
{
    m_title->setObjectName(QLatin1String(m_layout.titleName));
    m_title->setText(m_layout.title);
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_title->setGeometry(m_layout.titleGeometry);

    m_event->setObjectName(QStringLiteral("DBTextEvent"));
    m_event->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_event->setGeometry(m_layout.eventGeometry);

    m_grid->setObjectName(QLatin1String(m_layout.gridName));
    m_grid->setGeometry(m_layout.gridGeometry);
    translate(m_layout.titleName, [this](const QString &text) { m_title->setText(text); });

    FormCreate();
}

void ListWindow::FormCreate()
{
    sizeAndPlace();
    // The grid paints its own cells (ListCellDelegate) and starts closed.
    m_grid->setEnabled(true);
    m_grid->closeQuery();
    linkTranslations();
}

void ListWindow::FormShow()
{
    DoColours();
}

void ListWindow::DoColours()
{
    const QColor back = fromWindowsColour(m_dm.Settings().ColourBack);
    const QColor text = fromWindowsColour(m_dm.Settings().ColourText);
    setWindowColours(back, text);
    m_grid->setColours(back, text);
}

void ListWindow::closeQuery()
{
    m_grid->closeQuery();
}

void ListWindow::showEvent(QShowEvent *event)
{
    OverlayWindow::showEvent(event);
    // A window restored by the window system is no new show.
    if (!event->spontaneous())
        FormShow();
}

void ListWindow::resizeEvent(QResizeEvent *event)
{
    OverlayWindow::resizeEvent(event);
    const QSize grown = size() - design().clientSize;
    for (const auto &[label, geometry] :
         {std::pair<QWidget *, QRect>{m_title, m_layout.titleGeometry}, {m_event, m_layout.eventGeometry}})
        label->resize(geometry.width() + grown.width(), geometry.height());
    placeGrid();
}

void ListWindow::changeEvent(QEvent *event)
{
    OverlayWindow::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        placeGrid();
}

void ListWindow::placeGrid()
{
    // Right to left the columns start at the grid's right edge, which lies
    // past the window's; the grid takes the mirrored place, so its columns
    // stand where the left-to-right ones would stand in a mirror.
    const QRect design = m_layout.gridGeometry;
    const int height = design.height() + (this->height() - OverlayWindow::design().clientSize.height());
    const int left = layoutDirection() == Qt::RightToLeft ? width() - design.x() - design.width() : design.x();
    m_grid->setGeometry(left, design.y(), design.width(), height);
}
