#pragma once

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class ColourSwatch;
class ConsoleContext;
class FeedStrip;
class Mirroring;
class MonitorSizing;
class QAction;
class QActionGroup;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;
class TranslationComponent;

// The operator's window and the program's main window: the overlay colours,
// which lists follow the host, the paging, the overlays brought back, the
// On-air window, the host dialog, the language and the help. Closing it ends
// the program.
class TfrmMain : public QWidget
{
    Q_OBJECT
public:
    // The standard colour dialog, opened on `initial`; an invalid colour when cancelled.
    using ColourPicker = std::function<QColor(const QColor &initial, QWidget *parent)>;

    explicit TfrmMain(ConsoleContext &dm, QWidget *parent = nullptr);
    ~TfrmMain() override;

    void setColourPicker(ColourPicker picker) { m_pickColour = std::move(picker); }
    // The host dialog the Hosts item shows; created once by the program entry.
    void setHostDialog(QDialog *dialog) { m_hosts = dialog; }
    // The folder the help pages are looked up in; the program's own unless a test says otherwise.
    void setHelpFolder(const QString &folder) { m_helpFolder = folder; }

    // The colours the operator sets, numbered as the swatches are.
    enum class Colour { None = 0, Back = 1, Text = 2, Penalty = 3 };
    // The lists whose records the operator chooses to follow.
    enum class FollowedList { Start, Rank, Judges };

    // First Page and Page Down.
    void TopOfList();
    void NextPageOfList();
    // Page Down can be pressed: the display step decides after every import and page.
    void setNextPageEnabled(bool enabled);
    bool isNextPageEnabled() const;

    // What a swatch does: `target` becomes ColourTarget, then the colour dialog.
    void changeColour(Colour target);
    // Which colour the colour dialog is about to change.
    Colour ColourTarget() const { return m_colourTarget; }
    void SetColourBoxes();

    // A list toggle: its check box and the setting follow.
    void setFollowing(FollowedList list, bool on);
    bool isFollowing(FollowedList list) const;

    // Every overlay the operator closed on screen again (the Windows button).
    void showOverlays();
    // The On-air window (the On air button).
    void openOnAir();

    // A language item's choice, by its number (the item's Tag).
    void chooseLanguage(int number);
    // The help program the Help item opens.
    const QString &HelpPath() const { return m_helpPath; }

    bool isMirrored() const;

    // The status strip now, as its next tick would show it.
    void refreshFeed();
    // Refreshes the strip's "how long ago" once a second while the window shows.
    const QTimer &feedTicker() const { return m_feedTicker; }

signals:
    // A new colour is in the settings: every overlay that exists must follow.
    void coloursChanged();
    // The window closed: the program ends.
    void closed();
    // The operator asked for every overlay window on screen again.
    void showOverlaysRequested();
    // The operator asked for the On-air window.
    void onAirRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void FormCreate();
    void FormAfterMonitorDpiChanged();
    void buildToolbar();
    void buildControls();
    void bindTexts();
    void ChangeColours();
    void TBXLang1Click(QAction *item);
    void TBXLangXClick();
    void HelpTBItemClick();
    void TBXItemHostsClick();
    void SiLangRTMainLanguageChanging(int language);
    void applyHelpRule(int language);
    void setAutoWidthText(QLabel *label, const QString &text);
    QAction *languageItem(int number) const;
    QCheckBox *toggle(FollowedList list) const;

    QToolBar *MainTBToolbar;
    QAction *ExitItem;
    QAction *TBXItemHosts;
    QAction *TBXSubmenuItem1;
    QAction *HelpTBItem;
    QMenu *languageMenu;
    QAction *TBXLangX;
    ColourSwatch *BackShape;
    ColourSwatch *TextShape;
    ColourSwatch *PenaltyShape;
    QLabel *lblBackground;
    QLabel *lblTextColour;
    QLabel *Label1;
    QPushButton *btnTop;
    QPushButton *btnNextPage;
    QCheckBox *cbStart;
    QCheckBox *cbRank;
    QCheckBox *cbJudges;
    // Beside the paging buttons: brings back every overlay the operator closed.
    QToolButton *btnShowOverlays;
    // Beside the toggles: opens the On-air window.
    QToolButton *btnOnAir;
    // Below the designed layout: what the feed from the hosts did last.
    FeedStrip *pnlFeed;

    ConsoleContext &m_dm;
    QString m_helpFolder;
    QString m_helpPath;
    Colour m_colourTarget = Colour::None;
    MonitorSizing *m_sizing = nullptr;
    Mirroring *m_mirroring = nullptr;
    TranslationComponent *m_translations = nullptr;
    QActionGroup *m_languageGroup = nullptr;
    QPointer<QDialog> m_hosts;
    ColourPicker m_pickColour;
    QColor m_lastChosen = Qt::black;
    QTimer m_feedTicker;
};
