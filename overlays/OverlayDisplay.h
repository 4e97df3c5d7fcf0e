#pragma once

#include "update/ScoreDisplay.h"

#include <QPointer>

class DiveWindow;
class QAbstractButton;
class QWidget;
class TDM;
class TfrmIndividual;
class TfrmJudges;
class TfrmResult;
class TfrmStart;
class TfrmSynchro;

// The overlay windows as the display step sees them. Owns the dive window
// (at most one of the two exists) and reaches the three list windows, which
// the program entry owns.
class OverlayDisplay : public ScoreDisplay
{
public:
    // `owner` becomes the owner of every dive window; it may be null.
    OverlayDisplay(TDM &dm, QWidget *owner, TfrmResult &rankList, TfrmStart &startList, TfrmJudges &judgePanel);
    // Destroys the dive window that exists, which writes its position.
    ~OverlayDisplay() override;
    OverlayDisplay(const OverlayDisplay &) = delete;
    OverlayDisplay &operator=(const OverlayDisplay &) = delete;

    // The main window's Page Down button; may be null, and may go away.
    void setNextPageButton(QAbstractButton *button);

    // DoColours of every overlay that exists.
    void DoColours();
    // Closes and destroys the dive window that exists.
    void destroyDiveWindow();

    TfrmIndividual *individual() const;
    TfrmSynchro *synchro() const;
    DiveWindow *diveWindow() const;

    void showDiveWindow(bool synchro) override;
    void updateSynchroPair() override;
    void refreshDiveVisibility(bool synchro) override;
    void refreshRankList() override;
    void refreshStartList() override;
    void refreshJudgePanel() override;
    void closeListQueries() override;
    void setNextPageEnabled(bool enabled) override;

private:
    TDM &m_dm;
    QPointer<QWidget> m_owner;
    TfrmResult &m_rankList;
    TfrmStart &m_startList;
    TfrmJudges &m_judgePanel;
    QPointer<TfrmIndividual> m_individual;
    QPointer<TfrmSynchro> m_synchro;
    QPointer<QAbstractButton> m_nextPage;
};
