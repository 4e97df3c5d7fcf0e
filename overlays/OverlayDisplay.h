#pragma once

#include "update/ScoreDisplay.h"

#include <QPointer>

#include <functional>

class DiveFrame;
class DiveWindow;
class QWidget;
class OverlayContext;
class TfrmIndividual;
class TfrmJudges;
class TfrmResult;
class TfrmStart;
class TfrmSynchro;

// The overlay windows as the display step sees them. Owns the dive window
// and reaches the three list windows, which the program entry owns.
//
// The dive window is one top-level window, the frame, on screen from the
// start (empty until the first dive record) and kept to the end, holding at
// most one of the two variants: a switch destroys the one it holds (which
// writes its place) and creates the other, and the window a mixer captures
// stays. A list window the operator closed comes back with the next rebuild
// of its list.
class OverlayDisplay : public ScoreDisplay
{
public:
    // `owner` becomes the owner of every dive window; it may be null. Shows
    // the empty dive window.
    OverlayDisplay(OverlayContext &dm, QWidget *owner, TfrmResult &rankList, TfrmStart &startList, TfrmJudges &judgePanel);
    // Destroys the dive window, whose variant writes its position.
    ~OverlayDisplay() override;
    OverlayDisplay(const OverlayDisplay &) = delete;
    OverlayDisplay &operator=(const OverlayDisplay &) = delete;

    // Where Page Down's state goes: the main window's operation. Unset, it goes nowhere.
    using NextPageSink = std::function<void(bool enabled)>;
    void setNextPageSink(NextPageSink sink) { m_nextPage = std::move(sink); }

    // DoColours of every overlay that exists.
    void DoColours();
    // Every overlay the operator closed comes back, without the keyboard.
    void showOverlays();
    // Destroys the dive window: its variant, then the frame.
    void destroyDiveWindow();

    // The variant the dive window holds, or null.
    TfrmIndividual *individual() const;
    TfrmSynchro *synchro() const;
    DiveWindow *diveWindow() const;
    // The top-level window captioned "Dive".
    DiveFrame *diveFrame() const;

    void showDiveWindow(bool synchro) override;
    void updateSynchroPair() override;
    void refreshDiveVisibility(bool synchro) override;
    void refreshRankList() override;
    void refreshStartList() override;
    void refreshJudgePanel() override;
    void closeListQueries() override;
    void setNextPageEnabled(bool enabled) override;

private:
    OverlayContext &m_dm;
    QPointer<QWidget> m_owner;
    TfrmResult &m_rankList;
    TfrmStart &m_startList;
    TfrmJudges &m_judgePanel;
    QPointer<DiveFrame> m_frame;
    QPointer<TfrmIndividual> m_individual;
    QPointer<TfrmSynchro> m_synchro;
    NextPageSink m_nextPage;
};
