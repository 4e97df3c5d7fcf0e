#pragma once

#include "core/DataFolderLock.h"
#include "core/DiveDM.h"
#include "web/OverlayServer.h"

#include <memory>

class CrashReporter;
class InstanceChannel;
class OverlayDisplay;
class OverlayState;
class RelayClient;
class RelayFollower;
class RelayPublisher;
class ScoreDisplayFanOut;
class TfrmJudges;
class TfrmMain;
class TfrmMultiNIC;
class TfrmOnAir;
class TfrmResult;
class TfrmStart;
class QDialog;

// What the program entry creates, in its order, and destroys newest first.
// The data folder's lock comes before everything: when another program holds
// it, nothing is created. When the data module's start-up stopped early
// nothing else is created.
class QuorvaneProgram
{
public:
    enum class Start { StartedUp, StartupFailed, AlreadyRunning, LockFailed };

    // `webPort`: of the overlay pages' server; tests pass 0 for any free one.
    explicit QuorvaneProgram(TDM::Seams seams, quint16 webPort = OverlayServer::DefaultPort);
    ~QuorvaneProgram();
    QuorvaneProgram(const QuorvaneProgram &) = delete;
    QuorvaneProgram &operator=(const QuorvaneProgram &) = delete;

    Start start() const;
    bool startedUp() const { return start() == Start::StartedUp; }
    // Null when there is no data folder to lock (the data module says why).
    const DataFolderLock *lock() const { return m_lock.get(); }
    // Only valid unless AlreadyRunning or LockFailed.
    TDM &dm() { return *m_dm; }
    TfrmMain *mainWindow() const { return m_main.get(); }
    // Null until the operator first opens it.
    TfrmOnAir *onAirWindow() const { return m_onAir.get(); }
    OverlayDisplay *display() const { return m_display.get(); }
    TfrmResult *rankList() const { return m_rankList.get(); }
    TfrmStart *startList() const { return m_startList.get(); }
    TfrmJudges *judgePanel() const { return m_judgePanel.get(); }
    OverlayState *overlayState() const { return m_overlayState.get(); }
    OverlayServer *overlayServer() const { return m_overlayServer.get(); }
    // Null while the relay is off, or before the publisher or the follower is made.
    RelayClient *relayClient() const { return m_relayClient.get(); }
    RelayPublisher *relayPublisher() const { return m_relayPublisher.get(); }

    // Closes the main window, which ends the event loop.
    void close();
    // A later start on the same data folder asked for us: the box start-up shows,
    // else the main window, comes to the front.
    void bringToFront();
    // The On-air window in front, made the first time: the main window's On air button.
    void openOnAir();

private:
    template <typename Window, typename... Args>
    std::unique_ptr<Window> create(const char *where, Args &&...args);
    // The [Relay] section's publisher or follower; it connects once the event loop runs.
    void startRelay();

    CrashReporter *m_reporter = nullptr;
    std::unique_ptr<DataFolderLock> m_lock;
    DataFolderLock::Result m_lockResult = DataFolderLock::Result::Taken;
    std::unique_ptr<InstanceChannel> m_channel;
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
    std::unique_ptr<TfrmOnAir> m_onAir;
    std::unique_ptr<RelayClient> m_relayClient;
    std::unique_ptr<RelayPublisher> m_relayPublisher;
    std::unique_ptr<RelayFollower> m_relayFollower;
};
