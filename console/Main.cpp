#include "console/Main.h"

#include "console/ColourSwatch.h"
#include "console/ConsoleContext.h"
#include "console/FeedStrip.h"
#include "console/HelpPathRule.h"
#include "console/IconFont.h"
#include "console/LanguageDispatcher.h"
#include "console/LanguageList.h"
#include "console/Mirroring.h"
#include "console/OperatorWindows.h"
#include "console/TranslationComponent.h"
#include "core/CrashReporter.h"
#include "core/Fonts.h"
#include "core/MonitorSizing.h"
#include "core/WindowsColour.h"
#include "link/FeedStatus.h"
#include "relay/RelayStatus.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace {
// The designed client area is 220 by 290; the status strip below it adds its
// height to the client area and to the base size alike.
constexpr int DesignedHeight = 290;
constexpr QSize ClientSize(220, DesignedHeight + FeedStrip::Height);
constexpr QSize BaseOuterSize(236, 329 + FeedStrip::Height);

QColor defaultPicker(const QColor &initial, QWidget *parent)
{
    return QColorDialog::getColor(initial, parent);
}
} // namespace

TfrmMain::TfrmMain(ConsoleContext &dm, QWidget *parent) : QWidget(parent, Qt::Window), m_dm(dm), m_pickColour(defaultPicker)
{
    setObjectName(QStringLiteral("frmMain"));
    OperatorWindows::setUpFace(*this);
    resize(ClientSize);
    buildToolbar();
    buildControls();
    guarded("FormCreate", [this] { FormCreate(); });
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::buildToolbar()
{
    MainTBToolbar = new QToolBar(this);
    MainTBToolbar->setObjectName(QStringLiteral("MainTBToolbar"));
    MainTBToolbar->setGeometry(0, 0, ClientSize.width(), 49);
    OperatorWindows::setUpToolbar(*MainTBToolbar);
    MainTBToolbar->setAutoFillBackground(true);

    using Glyph = IconFont::Glyph;
    ExitItem = MainTBToolbar->addAction(IconFont::icon(Glyph::CloseCircle, IconFont::Red), QStringLiteral("Exit"));
    TBXItemHosts = MainTBToolbar->addAction(IconFont::icon(Glyph::DesktopClassic, IconFont::Blue), QStringLiteral("Hosts"));
    TBXSubmenuItem1 = MainTBToolbar->addAction(IconFont::icon(Glyph::Translate, IconFont::Blue), QStringLiteral("Language.."));
    HelpTBItem = MainTBToolbar->addAction(IconFont::icon(Glyph::HelpCircle, IconFont::Blue), QStringLiteral("Help"));
    ExitItem->setObjectName(QStringLiteral("ExitItem"));
    TBXItemHosts->setObjectName(QStringLiteral("TBXItemHosts"));
    TBXSubmenuItem1->setObjectName(QStringLiteral("TBXSubmenuItem1"));
    HelpTBItem->setObjectName(QStringLiteral("HelpTBItem"));

    languageMenu = new QMenu(this);
    languageMenu->setObjectName(QStringLiteral("languageMenu"));
    m_languageGroup = new QActionGroup(this);
    m_languageGroup->setExclusive(true);
    for (int number : LanguageList::menuOrder()) {
        QAction *item = languageMenu->addAction(LanguageList::info(number).menuCaption);
        item->setObjectName(QStringLiteral("TBXLang%1").arg(number));
        item->setData(number); // the item's Tag
        item->setCheckable(true);
        m_languageGroup->addAction(item);
    }
    TBXLangX = languageMenu->addAction(QStringLiteral("Your language"));
    TBXLangX->setObjectName(QStringLiteral("TBXLangX"));
    TBXSubmenuItem1->setMenu(languageMenu);
    if (auto *button = qobject_cast<QToolButton *>(MainTBToolbar->widgetForAction(TBXSubmenuItem1)))
        button->setPopupMode(QToolButton::InstantPopup);

    connect(ExitItem, &QAction::triggered, this, &QWidget::close);
    connect(TBXItemHosts, &QAction::triggered, this, &TfrmMain::TBXItemHostsClick);
    connect(HelpTBItem, &QAction::triggered, this, &TfrmMain::HelpTBItemClick);
    connect(m_languageGroup, &QActionGroup::triggered, this, &TfrmMain::TBXLang1Click);
    connect(TBXLangX, &QAction::triggered, this, &TfrmMain::TBXLangXClick);
}

void TfrmMain::buildControls()
{
    const auto swatch = [this](const char *name, int top) {
        auto *shape = new ColourSwatch(this);
        shape->setObjectName(QLatin1String(name));
        shape->setGeometry(16, top, 16, 16);
        return shape;
    };
    const auto label = [this](const char *name, int top, const QString &text) {
        auto *caption = new QLabel(this);
        caption->setObjectName(QLatin1String(name));
        caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter | Qt::AlignAbsolute);
        caption->move(38, top);
        setAutoWidthText(caption, text);
        return caption;
    };
    BackShape = swatch("BackShape", 64);
    lblBackground = label("lblBackground", 65, QStringLiteral("Background"));
    TextShape = swatch("TextShape", 86);
    lblTextColour = label("lblTextColour", 86, QStringLiteral("Text"));
    PenaltyShape = swatch("PenaltyShape", 107);
    Label1 = label("Label1", 107, QStringLiteral("Penalty"));

    btnTop = new QPushButton(QStringLiteral("First Page"), this);
    btnTop->setObjectName(QStringLiteral("btnTop"));
    btnTop->setGeometry(16, 136, 118, 25);
    btnNextPage = new QPushButton(QStringLiteral("Page Down"), this);
    btnNextPage->setObjectName(QStringLiteral("btnNextPage"));
    btnNextPage->setGeometry(16, 167, 118, 25);
    btnNextPage->setEnabled(false);

    const auto check = [this](const char *name, int top, const QString &text) {
        auto *box = new QCheckBox(text, this);
        box->setObjectName(QLatin1String(name));
        box->setGeometry(16, top, 118, 17);
        return box;
    };
    cbStart = check("cbStart", 216, QStringLiteral("TW Start List"));
    cbRank = check("cbRank", 239, QStringLiteral("TW Rank List"));
    cbJudges = check("cbJudges", 261, QStringLiteral("TW Judge Panel"));

    btnShowOverlays = new QToolButton(this);
    btnShowOverlays->setObjectName(QStringLiteral("btnShowOverlays"));
    // As tall as the two paging buttons, as wide as the room beside them.
    btnShowOverlays->setGeometry(138, 136, 76, 56);
    btnShowOverlays->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    btnShowOverlays->setIconSize(QSize(24, 24));
    btnShowOverlays->setIcon(IconFont::icon(IconFont::Glyph::WindowRestore, IconFont::Blue));
    btnShowOverlays->setText(QStringLiteral("Windows"));
    btnShowOverlays->setToolTip(QStringLiteral("Show every overlay window again"));

    btnOnAir = new QToolButton(this);
    btnOnAir->setObjectName(QStringLiteral("btnOnAir"));
    // Beside the three toggles, as tall as they are together.
    btnOnAir->setGeometry(138, 216, 76, 62);
    btnOnAir->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    btnOnAir->setIconSize(QSize(24, 24));
    btnOnAir->setIcon(IconFont::icon(IconFont::Glyph::AccessPoint, IconFont::Red));
    btnOnAir->setText(QStringLiteral("On air"));
    btnOnAir->setToolTip(QStringLiteral("Take and clear the broadcast graphics"));

    pnlFeed = new FeedStrip(m_dm.feed(), [this](const QString &id) { return m_translations->text(id); }, this,
                            &m_dm.relay());
    pnlFeed->setGeometry(0, DesignedHeight, ClientSize.width(), FeedStrip::Height);
    m_feedTicker.setInterval(1000);
    connect(&m_feedTicker, &QTimer::timeout, pnlFeed, &FeedStrip::refresh);
    connect(&m_dm.feed(), &FeedStatus::changed, pnlFeed, &FeedStrip::refresh);
    connect(&m_dm.relay(), &RelayStatus::changed, pnlFeed, &FeedStrip::refresh);

    setTabOrder(btnNextPage, btnTop);
    setTabOrder(btnTop, cbStart);
    setTabOrder(cbStart, cbRank);
    setTabOrder(cbRank, cbJudges);
    setTabOrder(cbJudges, btnShowOverlays);
    setTabOrder(btnShowOverlays, btnOnAir);

    const auto swatchFor = [this](Colour target) {
        return [this, target](Qt::MouseButton) { changeColour(target); };
    };
    connect(BackShape, &ColourSwatch::released, this, swatchFor(Colour::Back));
    connect(TextShape, &ColourSwatch::released, this, swatchFor(Colour::Text));
    connect(PenaltyShape, &ColourSwatch::released, this, swatchFor(Colour::Penalty));
    connect(btnTop, &QPushButton::clicked, this, &TfrmMain::TopOfList);
    connect(btnNextPage, &QPushButton::clicked, this, &TfrmMain::NextPageOfList);
    connect(btnShowOverlays, &QToolButton::clicked, this, &TfrmMain::showOverlays);
    connect(btnOnAir, &QToolButton::clicked, this, &TfrmMain::openOnAir);
    connect(cbStart, &QCheckBox::toggled, this, [this](bool on) { m_dm.setShowStartList(on); });
    connect(cbRank, &QCheckBox::toggled, this, [this](bool on) { m_dm.setShowRankList(on); });
    connect(cbJudges, &QCheckBox::toggled, this, [this](bool on) { m_dm.setShowJudgePanel(on); });
}

void TfrmMain::FormCreate()
{
    m_sizing = new MonitorSizing(*this, ClientSize, BaseOuterSize);
    connect(m_sizing, &MonitorSizing::densityChanged, this, &TfrmMain::FormAfterMonitorDpiChanged);
    m_sizing->applyAtCreation();

    // A window made while the reading order is right to left starts mirrored.
    m_mirroring = new Mirroring(*this, m_dm.readingOrder() == Qt::RightToLeft);
    m_translations = new TranslationComponent(m_dm.languages(), QStringLiteral("TfrmMain"), this);
    connect(m_translations, &TranslationComponent::languageChanging, this, &TfrmMain::SiLangRTMainLanguageChanging);
    connect(m_translations, &TranslationComponent::languageChanged, pnlFeed, &FeedStrip::refresh);
    bindTexts();
    m_translations->link();
    pnlFeed->refresh();

    setWindowTitle(QStringLiteral("Quorvane v ") + m_dm.VersionText());
    m_helpFolder = m_dm.ExeDir();
    m_helpPath = HelpPathRule::englishHelp(m_helpFolder);
    SetColourBoxes();
    cbStart->setChecked(m_dm.Settings().ShowStartList);
    cbRank->setChecked(m_dm.Settings().ShowRankList);
    cbJudges->setChecked(m_dm.Settings().ShowJudgePanel);

    const QString &flags = m_dm.Settings().EnabledLanguages;
    for (int number = 1; number <= std::min<qsizetype>(LanguageList::Count, flags.size()); ++number) {
        QAction *item = languageItem(number);
        item->setEnabled(flags.at(number - 1) == QLatin1Char('1'));
        if (number == m_dm.Settings().LanguageNumber) {
            item->setChecked(true);
            applyHelpRule(number);
        }
    }
}

void TfrmMain::bindTexts()
{
    const auto labelText = [this](QLabel *label) { return [this, label](const QString &text) { setAutoWidthText(label, text); }; };
    const auto actionText = [](QAction *action) { return [action](const QString &text) { action->setText(text); }; };
    const auto buttonText = [](QAbstractButton *button) { return [button](const QString &text) { button->setText(text); }; };
    m_translations->bind(QStringLiteral("lblBackground"), labelText(lblBackground));
    m_translations->bind(QStringLiteral("lblTextColour"), labelText(lblTextColour));
    m_translations->bind(QStringLiteral("Label1"), labelText(Label1));
    m_translations->bind(QStringLiteral("ExitItem"), actionText(ExitItem));
    m_translations->bind(QStringLiteral("TBXItemHosts"), actionText(TBXItemHosts));
    m_translations->bind(QStringLiteral("HelpTBItem"), actionText(HelpTBItem));
    m_translations->bind(QStringLiteral("TBXSubmenuItem1"), actionText(TBXSubmenuItem1));
    m_translations->bind(QStringLiteral("TBXLangX"), actionText(TBXLangX));
    m_translations->bind(QStringLiteral("btnTop"), buttonText(btnTop));
    m_translations->bind(QStringLiteral("btnNextPage"), buttonText(btnNextPage));
    m_translations->bind(QStringLiteral("cbStart"), buttonText(cbStart));
    m_translations->bind(QStringLiteral("cbRank"), buttonText(cbRank));
    m_translations->bind(QStringLiteral("cbJudges"), buttonText(cbJudges));
    m_translations->bind(QStringLiteral("btnShowOverlays"), buttonText(btnShowOverlays));
    m_translations->bind(QStringLiteral("btnShowOverlaysHint"),
                         [this](const QString &text) { btnShowOverlays->setToolTip(text); });
    m_translations->bind(QStringLiteral("btnOnAir"), buttonText(btnOnAir));
    m_translations->bind(QStringLiteral("btnOnAirHint"), [this](const QString &text) { btnOnAir->setToolTip(text); });
}

void TfrmMain::setAutoWidthText(QLabel *label, const QString &text)
{
    // The label sizes itself to its text; mirrored, it keeps its right edge.
    const int right = label->geometry().right();
    label->setText(text);
    const int width = label->sizeHint().width();
    if (m_mirroring && m_mirroring->isMirrored())
        label->setGeometry(right + 1 - width, label->y(), width, 15);
    else
        label->setGeometry(label->x(), label->y(), width, 15);
}

bool TfrmMain::isMirrored() const
{
    return m_mirroring && m_mirroring->isMirrored();
}

QAction *TfrmMain::languageItem(int number) const
{
    const auto items = m_languageGroup->actions();
    for (QAction *item : items) {
        if (item->data().toInt() == number)
            return item;
    }
    return nullptr;
}

QCheckBox *TfrmMain::toggle(FollowedList list) const
{
    switch (list) {
    case FollowedList::Start: return cbStart;
    case FollowedList::Rank: return cbRank;
    case FollowedList::Judges: return cbJudges;
    }
    return nullptr;
}

void TfrmMain::setFollowing(FollowedList list, bool on)
{
    // The box's change stores the setting, as a click does.
    toggle(list)->setChecked(on);
}

bool TfrmMain::isFollowing(FollowedList list) const
{
    return toggle(list)->isChecked();
}

void TfrmMain::setNextPageEnabled(bool enabled)
{
    btnNextPage->setEnabled(enabled);
}

bool TfrmMain::isNextPageEnabled() const
{
    return btnNextPage->isEnabled();
}

void TfrmMain::showOverlays()
{
    emit showOverlaysRequested();
}

void TfrmMain::openOnAir()
{
    emit onAirRequested();
}

void TfrmMain::refreshFeed()
{
    pnlFeed->refresh();
}

void TfrmMain::changeColour(Colour target)
{
    m_colourTarget = target;
    ChangeColours();
}

void TfrmMain::FormAfterMonitorDpiChanged()
{
    m_sizing->applyBaseSize(m_sizing->monitorDpi());
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    pnlFeed->refresh();
    m_feedTicker.start();
    // Its place is not kept: it opens centred every time.
    if (!event->spontaneous())
        OperatorWindows::centreOnMonitor(*this);
}

void TfrmMain::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Nothing ticks for a window nobody sees, minimised or hidden.
    m_feedTicker.stop();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    emit closed();
}

void TfrmMain::SetColourBoxes()
{
    BackShape->setColour(fromWindowsColour(m_dm.Settings().ColourBack));
    TextShape->setColour(fromWindowsColour(m_dm.Settings().ColourText));
    PenaltyShape->setColour(fromWindowsColour(m_dm.Settings().ColourPenalty));
}

void TfrmMain::ChangeColours()
{
    const QColor chosen = m_pickColour(m_lastChosen, this);
    if (!chosen.isValid())
        return;
    m_lastChosen = chosen;
    const std::int32_t value = toWindowsColour(chosen);
    switch (m_colourTarget) {
    case Colour::Back: m_dm.setColour(OverlayColour::Back, value); break;
    case Colour::Text: m_dm.setColour(OverlayColour::Text, value); break;
    case Colour::Penalty: m_dm.setColour(OverlayColour::Penalty, value); break;
    case Colour::None: return;
    }
    SetColourBoxes();
    emit coloursChanged();
}

void TfrmMain::TopOfList()
{
    m_dm.TopOfList();
}

void TfrmMain::NextPageOfList()
{
    m_dm.NextPageOfList();
}

void TfrmMain::TBXItemHostsClick()
{
    if (m_hosts)
        m_hosts->exec();
}

void TfrmMain::HelpTBItemClick()
{
    const QString page = QDir::toNativeSeparators(m_helpPath);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(m_helpPath)))
        CrashReporter::global().report(
            QStringLiteral("HelpTBItemClick"), QStringLiteral("The desktop has no program to open %1").arg(page),
            QStringLiteral("Quorvane cannot open a web browser for the help. Open the file %1 in a web browser "
                           "yourself.")
                .arg(page));
}

void TfrmMain::TBXLang1Click(QAction *item)
{
    chooseLanguage(item->data().toInt());
}

void TfrmMain::chooseLanguage(int number)
{
    QAction *item = languageItem(number);
    Q_ASSERT(item);
    m_dm.setLanguageNumber(number);
    item->setChecked(true);
    m_dm.languages().activate(number);
    applyHelpRule(number);
}

void TfrmMain::TBXLangXClick()
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(),
                    m_translations->text(QStringLiteral("IDS_1")) + QStringLiteral("\r\n")
                        + m_translations->text(QStringLiteral("IDS_2")),
                    QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(m_dm.languages().text(QStringLiteral("MessageBox"), QStringLiteral("OK")));
    box.exec();
}

void TfrmMain::SiLangRTMainLanguageChanging(int language)
{
    m_mirroring->follow(language == LanguageList::Farsi);
}

void TfrmMain::applyHelpRule(int language)
{
    m_helpPath = HelpPathRule::helpPath(language, m_helpFolder);
}
