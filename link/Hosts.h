#pragma once

#include "link/DiscoveryProbe.h"

#include <QDialog>
#include <QTimer>

class MonitorSizing;
class Mirroring;
class QAction;
class QLabel;
class QToolBar;
class RadioList;
class HostsContext;
class TranslationComponent;

// The host dialog: scans the LAN for scoring hosts and lets the operator
// restrict the program to one of them (HostFilter). Created once at start-up
// and kept for the run, so its list and selection persist between openings.
class TfrmHosts : public QDialog
{
    Q_OBJECT
public:
    static constexpr int ScanMs = 2000;

    explicit TfrmHosts(HostsContext &dm, QWidget *parent = nullptr);
    // `probe` narrows where the probes go and how their pauses are waited.
    TfrmHosts(HostsContext &dm, DiscoveryProbe::Seams probe, QWidget *parent = nullptr);

    // The tick of ScanTimer: ends a scan. Public so that a test can end one
    // without waiting for the timer.
    void ScanTimerTimer();

    QTimer &scanTimer() { return ScanTimer; }
    DiscoveryProbe &probe() { return UDPClient; }
    bool mirrored() const;

    QToolBar *ToolBar = nullptr;
    QAction *CloseItem = nullptr;
    QAction *ScanItem = nullptr;
    RadioList *rgpHosts = nullptr;
    QLabel *lbl1 = nullptr;
    QLabel *lbl3 = nullptr;
    QLabel *lbl2 = nullptr;
    QLabel *lbl4 = nullptr;
    // What the last scan did: scanning, how many hosts answered, or none.
    QLabel *lblScan = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void FormAfterMonitorDpiChanged();
    void ScanItemClick();
    void CloseItemClick();
    void rgpHostsClick();
    void SiLangRTHostsLanguageChanging(int language);

    void buildToolBar();
    void buildControls();
    void bindTexts();
    // Selects entry `index` (-1: none) as a click would: nothing when it is
    // the selected one already.
    void selectEntry(int index);
    // The host entry equal to HostFilter, letter case ignored, or -1.
    int hostFilterEntry() const;
    // The scan line in the active language; -1 hosts: a scan runs.
    void showScanLine();
    void showHourglass();
    void restoreCursor();
    // Outer size := the base size for a monitor at `dpi`, and kept there.
    void applyBaseSize(qreal dpi);

    HostsContext &m_dm;
    TranslationComponent *m_translations;
    MonitorSizing *m_sizing = nullptr;
    Mirroring *m_mirroring = nullptr;
    QTimer ScanTimer;
    DiscoveryProbe UDPClient;
    bool m_hourglass = false;
    // Hosts that answered the last scan; -1 while one runs, -2 before the first.
    int m_answered = -2;
};
