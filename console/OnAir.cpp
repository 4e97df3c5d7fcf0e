#include "console/OnAir.h"

#include "console/ConsoleContext.h"
#include "console/LanguageList.h"
#include "console/Mirroring.h"
#include "console/OperatorWindows.h"
#include "console/TranslationComponent.h"
#include "core/CrashReporter.h"
#include "core/Fonts.h"
#include "core/MonitorSizing.h"
#include "core/OperatorSettings.h"
#include "core/SettingsFile.h"
#include "core/WindowPlacement.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {
constexpr QSize ClientSize(888, 264);
// The main window's frame allowance.
constexpr QSize BaseOuterSize(ClientSize.width() + 16, ClientSize.height() + 39);

constexpr int RowTop = 8;
constexpr int RowPitch = 32;
constexpr int RowHeight = 26;
constexpr int ButtonLeft = 380;
constexpr int ButtonPitch = 84;
constexpr int ButtonWidth = 80;
constexpr int LegendTop = 212;
constexpr int LegendPitch = 24;

using Graphic = OnAirModel::Graphic;
using Action = OnAirModel::Action;
using Mode = OnAirModel::Mode;

// The part of each control's name and translation item that says its graphic or action.
QString graphicPart(Graphic graphic)
{
    switch (graphic) {
    case Graphic::Dive: return QStringLiteral("Dive");
    case Graphic::Rank: return QStringLiteral("Rank");
    case Graphic::Start: return QStringLiteral("Start");
    case Graphic::Judges: return QStringLiteral("Judges");
    case Graphic::Leaderboard: return QStringLiteral("Leaderboard");
    case Graphic::History: return QStringLiteral("History");
    }
    return {};
}

QString actionPart(Action action)
{
    switch (action) {
    case Action::Take: return QStringLiteral("Take");
    case Action::Clear: return QStringLiteral("Clear");
    case Action::Auto: return QStringLiteral("Auto");
    case Action::Hold: return QStringLiteral("Hold");
    case Action::Next: return QStringLiteral("Next");
    case Action::First: return QStringLiteral("First");
    }
    return {};
}

// The key of each action, the same in every language, so that hands learn
// it once; the legend names each in the operator's language.
QKeySequence keyOf(Action action)
{
    switch (action) {
    case Action::Take: return QKeySequence(Qt::Key_T);
    case Action::Clear: return QKeySequence(Qt::Key_C);
    case Action::Auto: return QKeySequence(Qt::Key_A);
    case Action::Hold: return QKeySequence(Qt::Key_H);
    case Action::Next: return QKeySequence(Qt::Key_N);
    case Action::First: return QKeySequence(Qt::Key_F);
    }
    return {};
}

// The mode's text in the window's table.
QString modeItem(Mode mode)
{
    switch (mode) {
    case Mode::Auto: return QStringLiteral("IDS_3");
    case Mode::Taken: return QStringLiteral("IDS_4");
    case Mode::Cleared: return QStringLiteral("IDS_5");
    case Mode::Held: return QStringLiteral("IDS_6");
    }
    return {};
}

// The buttons only act: the keyboard belongs to the window's keys, so a
// space bar never presses a button that happens to hold the focus.
QPushButton *button(QWidget *parent, const QString &name, const QRect &place)
{
    auto *control = new QPushButton(parent);
    control->setObjectName(name);
    control->setGeometry(place);
    control->setFocusPolicy(Qt::NoFocus);
    return control;
}

QLabel *label(QWidget *parent, const QString &name, const QRect &place, Qt::Alignment alignment)
{
    auto *control = new QLabel(parent);
    control->setObjectName(name);
    control->setGeometry(place);
    control->setAlignment(alignment | Qt::AlignVCenter | Qt::AlignAbsolute);
    return control;
}
} // namespace

const QColor &TfrmOnAir::onAirColour()
{
    static const QColor red(0xD3, 0x2F, 0x2F);
    return red;
}

const QColor &TfrmOnAir::offAirColour()
{
    static const QColor grey(0xE0, 0xE0, 0xE0);
    return grey;
}

TfrmOnAir::TfrmOnAir(ConsoleContext &dm, QWidget *owner) : QWidget(owner, Qt::Window), m_dm(dm), m_model(dm.onAir())
{
    setObjectName(QStringLiteral("frmOnAir"));
    OperatorWindows::setUpFace(*this);
    resize(ClientSize);
    buildRows();
    buildLegend();
    addKeys();
    guarded("FormCreate", [this] { FormCreate(); });
}

TfrmOnAir::~TfrmOnAir()
{
    // A refused write must not escape a destructor; the operator is told.
    guarded("FormDestroy", [this] { FormDestroy(); });
}

void TfrmOnAir::buildRows()
{
    // Below the rows, so it lies behind the row it marks.
    m_chosenFrame = new QFrame(this);
    m_chosenFrame->setObjectName(QStringLiteral("frmChosen"));
    m_chosenFrame->setStyleSheet(
        QStringLiteral("#frmChosen { background-color: #dbe7f5; border: 1px solid #1565c0; border-radius: 3px; }"));

    for (Graphic graphic : OnAirModel::Graphics) {
        const int index = static_cast<int>(graphic);
        const int top = RowTop + RowPitch * index;
        const QString part = graphicPart(graphic);
        Row &r = row(graphic);
        r.key = label(this, QStringLiteral("lblKey") + part, QRect(8, top, 14, RowHeight), Qt::AlignHCenter);
        r.key->setText(QString::number(index + 1));
        QFont bold = r.key->font();
        bold.setBold(true);
        r.key->setFont(bold);
        r.name = label(this, QStringLiteral("lbl") + part, QRect(26, top, 130, RowHeight), Qt::AlignLeft);
        r.tally = label(this, QStringLiteral("lblTally") + part, QRect(160, top + 2, 84, RowHeight - 4), Qt::AlignHCenter);
        r.tally->setAutoFillBackground(true);
        r.mode = label(this, QStringLiteral("lblMode") + part, QRect(248, top, 88, RowHeight), Qt::AlignHCenter);
        r.page = label(this, QStringLiteral("lblPage") + part, QRect(340, top, 36, RowHeight), Qt::AlignHCenter);
        for (Action action : OnAirModel::Actions) {
            if (!OnAirModel::applies(graphic, action))
                continue;
            const int column = static_cast<int>(action);
            QPushButton *control = button(this, QStringLiteral("btn") + actionPart(action) + part,
                                          QRect(ButtonLeft + ButtonPitch * column, top, ButtonWidth, RowHeight));
            // The four modes show which one holds, as a tally of their own.
            control->setCheckable(action != Action::Next && action != Action::First);
            connect(control, &QPushButton::clicked, this, [this, graphic, action] { act(graphic, action); });
            r.buttons[column] = control;
        }
    }
    m_clearAll = button(this, QStringLiteral("btnClearAll"), QRect(ClientSize.width() - 8 - 176, LegendTop - 2, 176, 46));
    connect(m_clearAll, &QPushButton::clicked, this, &TfrmOnAir::clearAll);
}

void TfrmOnAir::buildLegend()
{
    // Two lines of key and meaning, the key drawn as a key cap.
    struct Entry
    {
        const char *name;
        QString key;     // as printed on the key; empty: the translated `keyItem`
        QString keyItem; // where the key's own name is a text of the table
        QString meaning; // the table's item
        int left, line, keyWidth;
    };
    const QList<Entry> entries{
        {"Choose", QStringLiteral("1–6"), {}, QStringLiteral("IDS_8"), 8, 0, 76},
        {"Take", QStringLiteral("T"), {}, QStringLiteral("btnTake"), 202, 0, 20},
        {"Clear", QStringLiteral("C"), {}, QStringLiteral("btnClear"), 326, 0, 20},
        {"Auto", QStringLiteral("A"), {}, QStringLiteral("btnAuto"), 450, 0, 20},
        {"ClearAll", {}, QStringLiteral("IDS_9"), QStringLiteral("btnClearAll"), 8, 1, 76},
        {"Hold", QStringLiteral("H"), {}, QStringLiteral("btnHold"), 202, 1, 20},
        {"Next", QStringLiteral("N"), {}, QStringLiteral("btnNext"), 326, 1, 20},
        {"First", QStringLiteral("F"), {}, QStringLiteral("btnFirst"), 450, 1, 20},
    };
    for (const Entry &entry : entries) {
        const int top = LegendTop + LegendPitch * entry.line;
        const int cellWidth = entry.left == 8 ? 190 : 120;
        QLabel *key = label(this, QStringLiteral("lblKeyCap") + QLatin1String(entry.name), QRect(entry.left, top, entry.keyWidth, 20),
                            Qt::AlignHCenter);
        key->setStyleSheet(QStringLiteral("border: 1px solid #8a94a0; border-radius: 3px; background-color: #ffffff;"));
        QLabel *meaning = label(this, QStringLiteral("lblKeyMeaning") + QLatin1String(entry.name),
                                QRect(entry.left + entry.keyWidth + 4, top, cellWidth - entry.keyWidth - 4, 20),
                                Qt::AlignLeft);
        m_legend.append({key, entry.key, entry.keyItem, meaning, entry.meaning});
    }
}

void TfrmOnAir::addKeys()
{
    const auto key = [this](const QKeySequence &sequence, auto handler) {
        auto *item = new QAction(this);
        item->setShortcut(sequence);
        // Only while this window has the keyboard: letters typed anywhere
        // else must never take a graphic on or off air.
        item->setShortcutContext(Qt::WindowShortcut);
        connect(item, &QAction::triggered, this, handler);
        addAction(item);
    };
    for (Graphic graphic : OnAirModel::Graphics)
        key(QKeySequence(Qt::Key_1 + static_cast<int>(graphic)), [this, graphic] { choose(graphic); });
    for (Action action : OnAirModel::Actions)
        key(keyOf(action), [this, action] { act(action); });
    key(QKeySequence(Qt::SHIFT | Qt::Key_C), [this] { clearAll(); });
}

void TfrmOnAir::FormCreate()
{
    m_sizing = new MonitorSizing(*this, ClientSize, BaseOuterSize);
    connect(m_sizing, &MonitorSizing::densityChanged, this, &TfrmOnAir::FormAfterMonitorDpiChanged);
    m_sizing->applyAtCreation();
    placeAtCreation();

    m_mirroring = new Mirroring(*this, m_dm.readingOrder() == Qt::RightToLeft);
    m_translations = new TranslationComponent(m_dm.languages(), QStringLiteral("TfrmOnAir"), this);
    connect(m_translations, &TranslationComponent::languageChanging, this, &TfrmOnAir::SiLangRTOnAirLanguageChanging);
    connect(m_translations, &TranslationComponent::languageChanged, this, &TfrmOnAir::refreshAll);
    bindTexts();
    m_translations->link();

    connect(&m_model, &OnAirModel::changed, this, &TfrmOnAir::refresh);
    choose(Graphic::Dive);
    refreshAll();
}

void TfrmOnAir::bindTexts()
{
    m_translations->bind(QStringLiteral("Caption"), [this](const QString &text) { setWindowTitle(text); });
    for (Graphic graphic : OnAirModel::Graphics) {
        Row &r = row(graphic);
        m_translations->bind(QStringLiteral("lbl") + graphicPart(graphic), [name = r.name](const QString &text) { name->setText(text); });
        for (Action action : OnAirModel::Actions) {
            if (QPushButton *control = r.buttons[static_cast<int>(action)])
                m_translations->bind(QStringLiteral("btn") + actionPart(action), [control](const QString &text) { control->setText(text); });
        }
    }
    m_translations->bind(QStringLiteral("btnClearAll"), [this](const QString &text) { m_clearAll->setText(text); });
    for (const LegendEntry &entry : std::as_const(m_legend)) {
        if (entry.keyItem.isEmpty())
            entry.key->setText(entry.keyText);
        else
            m_translations->bind(entry.keyItem, [key = entry.key](const QString &text) { key->setText(text); });
        m_translations->bind(entry.meaningItem, [meaning = entry.meaning](const QString &text) { meaning->setText(text); });
    }
}

void TfrmOnAir::placeAtCreation()
{
    const SettingsFile *file = m_dm.settingsFile();
    if (file && file->valueExists(Section, QStringLiteral("Top"))) {
        const WindowPosition place = WindowPosition::readFrom(*file, Section);
        move(place.left, place.top);
        return;
    }
    const QWidget *owner = parentWidget();
    const QScreen *monitor = owner ? owner->screen() : screen();
    if (!owner || !monitor)
        return;
    // Not framed yet: the designed frame stands in for its own.
    const QSize frame = size() + (BaseOuterSize - ClientSize);
    move(WindowPlacement::beside(owner->frameGeometry(), frame, monitor->availableGeometry()));
}

void TfrmOnAir::FormDestroy()
{
    if (SettingsFile *file = m_dm.settingsFile())
        WindowPosition{y(), x()}.writeTo(*file, Section);
}

void TfrmOnAir::FormAfterMonitorDpiChanged()
{
    m_sizing->applyBaseSize(m_sizing->monitorDpi());
}

bool TfrmOnAir::isMirrored() const
{
    return m_mirroring && m_mirroring->isMirrored();
}

void TfrmOnAir::SiLangRTOnAirLanguageChanging(int language)
{
    m_mirroring->follow(language == LanguageList::Farsi);
}

void TfrmOnAir::choose(Graphic graphic)
{
    m_chosen = graphic;
    // The frame spans the window, so mirroring leaves it where it is.
    const int top = RowTop + RowPitch * static_cast<int>(graphic);
    m_chosenFrame->setGeometry(4, top - 3, ClientSize.width() - 8, RowHeight + 6);
}

void TfrmOnAir::act(Graphic graphic, Action action)
{
    choose(graphic);
    if (OnAirModel::applies(graphic, action))
        m_model.apply(graphic, action, Source);
    // A checkable button unchecks itself when pressed again: the model's
    // mode decides what shows, changed or not.
    refresh(graphic);
}

void TfrmOnAir::clearAll()
{
    m_model.clearAll(Source);
    refreshAll();
}

void TfrmOnAir::refreshAll()
{
    for (Graphic graphic : OnAirModel::Graphics)
        refresh(graphic);
}

void TfrmOnAir::refresh(Graphic graphic)
{
    if (!m_translations)
        return;
    const OnAirModel::Shown shown = m_model.shown(graphic);
    Row &r = row(graphic);
    r.tally->setText(m_translations->text(shown.onAir ? QStringLiteral("IDS_1") : QStringLiteral("IDS_2")));
    QPalette colours = r.tally->palette();
    colours.setColor(QPalette::Window, shown.onAir ? onAirColour() : offAirColour());
    colours.setColor(QPalette::WindowText, shown.onAir ? QColor(Qt::white) : QColor(0x5F, 0x5F, 0x5F));
    r.tally->setPalette(colours);
    QFont bold = r.tally->font();
    bold.setBold(shown.onAir);
    r.tally->setFont(bold);
    r.mode->setText(m_translations->text(modeItem(shown.mode)));

    const qint32 rows = shown.content ? shown.content->rows : 0;
    if (OnAirModel::pages(graphic) && rows > 0) {
        const qint32 pages = (rows + OnAirModel::PageRows - 1) / OnAirModel::PageRows;
        const qint32 page = (shown.pageFirst - 1) / OnAirModel::PageRows + 1;
        r.page->setText(m_translations->text(QStringLiteral("IDS_7")).arg(page).arg(pages));
    } else {
        r.page->clear();
    }

    const std::array<std::pair<Action, Mode>, 4> modes{
        {{Action::Take, Mode::Taken}, {Action::Clear, Mode::Cleared}, {Action::Auto, Mode::Auto}, {Action::Hold, Mode::Held}}};
    for (const auto &[action, mode] : modes)
        r.buttons[static_cast<int>(action)]->setChecked(shown.mode == mode);
}
