#pragma once

#include "core/DiveDM.h"
#include "web/OverlayServer.h"

#include <memory>

class OverlayDisplay;
class OverlayState;
class ScoreDisplayFanOut;
class TfrmJudges;
class TfrmMain;
class TfrmMultiNIC;
class TfrmResult;
class TfrmStart;
class QDialog;

// What the program entry creates, in its order, and destroys newest first.
// When the data module's start-up stopped early nothing else is created.
class QuorvaneProgram
{
public:
    // `webPort`: of the overlay pages' server; tests pass 0 for any free one.
    explicit QuorvaneProgram(TDM::Seams seams, quint16 webPort = OverlayServer::DefaultPort);
    ~QuorvaneProgram();
    QuorvaneProgram(const QuorvaneProgram &) = delete;
    QuorvaneProgram &operator=(const QuorvaneProgram &) = delete;

    bool startedUp() const { return m_dm->startedUp(); }
    TDM &dm() { return *m_dm; }
    TfrmMain *mainWindow() const { return m_main.get(); }
    OverlayDisplay *display() const { return m_display.get(); }
    TfrmResult *rankList() const { return m_rankList.get(); }
    TfrmStart *startList() const { return m_startList.get(); }
    TfrmJudges *judgePanel() const { return m_judgePanel.get(); }
    OverlayState *overlayState() const { return m_overlayState.get(); }
    OverlayServer *overlayServer() const { return m_overlayServer.get(); }

    // Closes the main window, which ends the event loop.
    void close();

private:
    template <typename Window, typename... Args>
    std::unique_ptr<Window> create(const char *where, Args &&...args);

    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TfrmMain> m_main;
    std::unique_ptr<QDialog> m_hosts;
    std::unique_ptr<TfrmMultiNIC> m_multiNIC;
    std::unique_ptr<TfrmResult> m_rankList;
    std::unique_ptr<TfrmStart> m_startList;
    std::unique_ptr<TfrmJudges> m_judgePanel;
    std::unique_ptr<OverlayDisplay> m_display;
    std::unique_ptr<OverlayState> m_overlayState;
    std::unique_ptr<ScoreDisplayFanOut> m_displays;
    std::unique_ptr<OverlayServer> m_overlayServer;
};
