#include "link/Hosts.h"

#include "console/IconFont.h"
#include "console/LanguageList.h"
#include "console/Mirroring.h"
#include "console/OperatorWindows.h"
#include "console/TranslationComponent.h"
#include "core/CrashReporter.h"
#include "core/Fonts.h"
#include "core/MonitorSizing.h"
#include "core/SortedTextList.h"
#include "link/HostsContext.h"
#include "link/RadioList.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QShowEvent>
#include <QToolBar>

namespace {

// The scan line below the designed layout adds 80 pixels of height.
const QSize ClientSize(304, 562);
const QSize BaseOuterSize(320, 601);
constexpr int ToolBarHeight = 49;

const QColor HeadingBlue(0, 0, 255);

QLabel *makeLabel(const char *name, const QString &text, const QRect &geometry, Qt::Alignment alignment,
                  QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setAlignment(alignment);
    label->setGeometry(geometry);
    return label;
}

// The button shows the caption with its '&' kept, so the letter after it is
// underlined and Alt with that letter clicks the button.
void setItemCaption(QAction *item, const QString &caption)
{
    item->setText(caption);
    item->setIconText(caption);
}

void makeHeading(QLabel *label)
{
    label->setFont(Fonts::pixelFont(Fonts::SegoeUI, 16));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, HeadingBlue);
    label->setPalette(colours);
}

} // namespace

TfrmHosts::TfrmHosts(HostsContext &dm, QWidget *parent) : TfrmHosts(dm, DiscoveryProbe::Seams(), parent)
{
}

TfrmHosts::TfrmHosts(HostsContext &dm, DiscoveryProbe::Seams probe, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint),
      m_dm(dm),
      m_translations(new TranslationComponent(dm.languages(), QStringLiteral("TfrmHosts"), this)),
      UDPClient(std::move(probe))
{
    guarded("TfrmHosts.FormCreate", [this] { FormCreate(); });
}

void TfrmHosts::FormCreate()
{
    setObjectName(QStringLiteral("frmHosts"));
    setWindowTitle(QStringLiteral("Hosts"));
    setFont(Fonts::pixelFont(Fonts::SegoeUI, 12));
    resize(ClientSize);

    buildToolBar();
    buildControls();

    ScanTimer.setObjectName(QStringLiteral("ScanTimer"));
    ScanTimer.setInterval(ScanMs);
    connect(&ScanTimer, &QTimer::timeout, this, [this] { guarded("ScanTimerTimer", [this] { ScanTimerTimer(); }); });

    m_sizing = new MonitorSizing(*this, ClientSize, BaseOuterSize);
    m_sizing->applyAtCreation();
    // A dialog frame: the operator cannot resize it.
    setFixedSize(size());
    connect(m_sizing, &MonitorSizing::densityChanged, this, &TfrmHosts::FormAfterMonitorDpiChanged);

    // A dialog made while the interface reads right to left starts mirrored;
    // from then on the changing notification keeps it in step.
    m_mirroring = new Mirroring(*this, m_dm.readingOrder() == Qt::RightToLeft);
    connect(m_translations, &TranslationComponent::languageChanging, this,
            &TfrmHosts::SiLangRTHostsLanguageChanging);
    bindTexts();
    m_translations->link();
}

void TfrmHosts::buildToolBar()
{
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    OperatorWindows::setUpToolbar(*ToolBar);
    ToolBar->setGeometry(0, 0, width(), ToolBarHeight);

    CloseItem = ToolBar->addAction(IconFont::icon(IconFont::Glyph::Home, IconFont::Blue), QStringLiteral("Close"));
    CloseItem->setObjectName(QStringLiteral("CloseItem"));
    connect(CloseItem, &QAction::triggered, this, [this] { guarded("CloseItemClick", [this] { CloseItemClick(); }); });

    ScanItem = ToolBar->addAction(IconFont::icon(IconFont::Glyph::DesktopClassic, IconFont::Blue), QString());
    ScanItem->setObjectName(QStringLiteral("ScanItem"));
    connect(ScanItem, &QAction::triggered, this, [this] { guarded("ScanItemClick", [this] { ScanItemClick(); }); });
    setItemCaption(ScanItem, QStringLiteral("&Scan for Hosts"));
    for (QAction *action : {CloseItem, ScanItem}) {
        if (QWidget *button = ToolBar->widgetForAction(action))
            button->setObjectName(action->objectName() + QStringLiteral("Button"));
    }
}

void TfrmHosts::buildControls()
{
    rgpHosts = new RadioList(this);
    rgpHosts->setObjectName(QStringLiteral("rgpHosts"));
    rgpHosts->setGeometry(16, 81, 273, 113);
    rgpHosts->setTitle(QStringLiteral("Available Hosts"));
    rgpHosts->setItems({QStringLiteral("All")});
    rgpHosts->setSelectedIndex(0);
    connect(rgpHosts, &RadioList::clicked, this, [this] { guarded("rgpHostsClick", [this] { rgpHostsClick(); }); });

    const Qt::Alignment topLeft = Qt::AlignLeft | Qt::AlignTop;
    lbl1 = makeLabel("lbl1", QStringLiteral("Normally"), {16, 200, 273, 21}, topLeft, this);
    makeHeading(lbl1);
    lbl3 = makeLabel("lbl3",
                     QStringLiteral("It is not necessary to select a Host above.  With no selection, this program "
                                    "will respond to all Updates on the LAN"),
                     {16, 220, 273, 73}, topLeft, this);
    lbl3->setWordWrap(true);
    lbl2 = makeLabel("lbl2", QStringLiteral("Parallel Events"), {16, 299, 273, 54}, Qt::AlignLeft | Qt::AlignBottom,
                     this);
    lbl2->setWordWrap(true);
    makeHeading(lbl2);
    lbl4 = makeLabel("lbl4",
                     QStringLiteral("However, if you are running more than one event in parallel with more than one "
                                    "copy of Tarnwell, you should select the Host to which this program should "
                                    "'listen'."),
                     {16, 367, 273, 107}, topLeft, this);
    lbl4->setWordWrap(true);
    lblScan = makeLabel("lblScan", QString(), {16, 482, 273, 72}, topLeft, this);
    lblScan->setWordWrap(true);
}

void TfrmHosts::bindTexts()
{
    const auto bind = [this](const char *item, TranslationComponent::Setter setter) {
        m_translations->bind(QLatin1String(item), std::move(setter));
    };
    bind("Caption", [this](const QString &text) { setWindowTitle(text); });
    bind("lbl1", [this](const QString &text) { lbl1->setText(text); });
    bind("lbl2", [this](const QString &text) { lbl2->setText(text); });
    bind("lbl3", [this](const QString &text) { lbl3->setText(text); });
    bind("lbl4", [this](const QString &text) { lbl4->setText(text); });
    bind("rgpHosts", [this](const QString &text) { rgpHosts->setTitle(text); });
    bind("rgpHosts.Item0", [this](const QString &text) { rgpHosts->setItemText(0, text); });
    bind("ScanItem", [this](const QString &text) { setItemCaption(ScanItem, text); });
    bind("CloseItem", [this](const QString &text) { setItemCaption(CloseItem, text); });
    bind("IDS_8", [this](const QString &) { showScanLine(); });
}

bool TfrmHosts::mirrored() const
{
    return m_mirroring && m_mirroring->isMirrored();
}

void TfrmHosts::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        OperatorWindows::centreOnMonitor(*this);
    QDialog::showEvent(event);
    if (!event->spontaneous())
        guarded("TfrmHosts.FormShow", [this] { FormShow(); });
}

void TfrmHosts::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (ToolBar)
        ToolBar->setGeometry(0, 0, width(), ToolBarHeight);
}

void TfrmHosts::FormShow()
{
    selectEntry(m_dm.HostFilter().isEmpty() ? 0 : hostFilterEntry());
}

void TfrmHosts::FormAfterMonitorDpiChanged()
{
    applyBaseSize(m_sizing->monitorDpi());
}

void TfrmHosts::applyBaseSize(qreal dpi)
{
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_sizing->applyBaseSize(dpi);
    setFixedSize(size());
}

void TfrmHosts::ScanItemClick()
{
    rgpHosts->setItems({m_translations->text(QStringLiteral("IDS_7"))});
    repaint();
    m_dm.clearDiscoveredHosts();
    showHourglass();
    m_answered = -1;
    showScanLine();
    // A second click during a scan keeps the first click's end.
    if (!ScanTimer.isActive())
        ScanTimer.start();
    UDPClient.sendProbes();
}

void TfrmHosts::ScanTimerTimer()
{
    rgpHosts->addItems(m_dm.DiscoveredHosts().entries());
    ScanTimer.stop();
    if (!m_dm.HostFilter().isEmpty())
        selectEntry(hostFilterEntry());
    if (rgpHosts->selectedIndex() <= 0)
        selectEntry(0);
    // What the list shows, whatever arrives after.
    m_answered = rgpHosts->count() - 1;
    showScanLine();
    restoreCursor();
}

void TfrmHosts::showScanLine()
{
    if (m_answered == -2)
        lblScan->clear();
    else if (m_answered == -1)
        lblScan->setText(m_translations->text(QStringLiteral("IDS_8")));
    else if (m_answered > 0)
        lblScan->setText(m_translations->text(QStringLiteral("IDS_9")).arg(m_answered));
    else
        lblScan->setText(m_translations->text(QStringLiteral("IDS_10")));
}

void TfrmHosts::CloseItemClick()
{
    close();
}

void TfrmHosts::rgpHostsClick()
{
    const int selected = rgpHosts->selectedIndex();
    if (selected >= 1)
        m_dm.setHostFilter(rgpHosts->itemText(selected));
    else if (selected == 0)
        m_dm.setHostFilter(QString());
}

void TfrmHosts::SiLangRTHostsLanguageChanging(int language)
{
    m_mirroring->follow(language == LanguageList::Farsi);
}

void TfrmHosts::selectEntry(int index)
{
    if (index == rgpHosts->selectedIndex())
        return;
    rgpHosts->setSelectedIndex(index);
    if (index >= 0)
        rgpHostsClick();
}

int TfrmHosts::hostFilterEntry() const
{
    // Entry 0 is "All" in whatever language, not a host, even if a host
    // should bear that name.
    for (int i = 1; i < rgpHosts->count(); ++i) {
        if (rgpHosts->itemText(i).compare(m_dm.HostFilter(), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void TfrmHosts::showHourglass()
{
    // Like the screen's one cursor: set once, however many scans overlap.
    if (m_hourglass)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_hourglass = true;
}

void TfrmHosts::restoreCursor()
{
    if (!m_hourglass)
        return;
    QApplication::restoreOverrideCursor();
    m_hourglass = false;
}
