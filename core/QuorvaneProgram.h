#pragma once

#include "core/DiveDM.h"

#include <memory>

class OverlayDisplay;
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
    explicit QuorvaneProgram(TDM::Seams seams);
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
};
