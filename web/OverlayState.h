#pragma once

#include "update/ScoreDisplay.h"
#include "web/GraphicContent.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class PageContext;

// What the overlay windows show beyond the bound ScoreB texts, kept for the
// overlay pages: the display step calls it beside the windows (before or
// after them alike: it only reads the page), and it works each part out with
// the same rules and queries the windows use. The bound texts, colours and
// the page it leaves to be read from the data module when the state is sent.
class OverlayState : public QObject, public ScoreDisplay
{
    Q_OBJECT
public:
    enum class DiveKind { None, Individual, Synchro };

    // The rows one list window shows: what its last rebuild read, or nothing
    // while its query is closed.
    struct ListRows
    {
        bool open = false;
        bool ranged = false; // rows `first` to `last` of the ordered list, else every row
        qint32 first = 0;
        qint32 last = 0;
        QList<QStringList> rows; // display texts of the query's columns
    };

    explicit OverlayState(PageContext &dm, QObject *parent = nullptr);
    ~OverlayState() override;

    DiveKind diveKind() const { return m_dive; }
    const QString &pairLabel() const { return m_pairLabel; }
    const QString &bannerText() const { return m_bannerText; }
    bool bannerShown() const { return m_bannerShown; }
    bool boardUnitShown() const { return m_boardUnitShown; }
    const ListRows &startList() const { return m_start; }
    const ListRows &rankList() const { return m_rank; }
    // Every row of the start and rank lists, whatever page the windows are
    // on; their pages are parts of these.
    const ListRows &startAll() const { return m_startAll; }
    const ListRows &rankAll() const { return m_rankAll; }
    const ListRows &judgePanel() const { return m_judges; }
    // The top of the rank list, whatever page the window is on: rows 1 to
    // LeaderRows, refreshed with it.
    const ListRows &leaders() const { return m_leaders; }
    static constexpr qint32 LeaderRows = 16;
    // The event's dives so far, as the state document carries them.
    const QByteArray &historyJson() const { return m_content.historyJson(); }
    // The translated captions and titles by window key and control name, as
    // the windows hold them (the rank list's title as its last rebuild set it).
    const QHash<QString, QHash<QString, QString>> &texts() const { return m_texts; }
    // The broadcast pages' own captions in the operator's language, by name.
    const QHash<QString, QString> &broadcastTexts() const { return m_broadcastTexts; }
    static inline const QStringList BroadcastCaptions{QStringLiteral("lblFinal"), QStringLiteral("lblPlace"),
                                                      QStringLiteral("lblNeeds"), QStringLiteral("lblPredict"),
                                                      QStringLiteral("lblRoundOf"), QStringLiteral("lblHistory"),
                                                      QStringLiteral("lblHRound"),  QStringLiteral("lblHDive"),
                                                      QStringLiteral("lblHTariff"), QStringLiteral("lblHPoints"),
                                                      QStringLiteral("lblHTotal"),  QStringLiteral("lblHPlace")};

    // Something the pages show changed outside the display step (colours):
    // `changed` follows once the current event has been handled.
    void markChanged();

    void showDiveWindow(bool synchro) override;
    void updateSynchroPair() override;
    void refreshDiveVisibility(bool synchro) override;
    void refreshRankList() override;
    void refreshStartList() override;
    void refreshJudgePanel() override;
    void closeListQueries() override;
    void setNextPageEnabled(bool enabled) override;

signals:
    // Once per handled event that changed anything, however many parts it changed.
    void changed();

private:
    void bindTexts();
    void refreshBanner();

    PageContext &m_dm;
    bool m_changePending = false;
    DiveKind m_dive = DiveKind::None;
    QString m_pairLabel;
    QString m_bannerText;
    bool m_bannerShown = false;
    bool m_boardUnitShown = false;
    ListRows m_start;
    ListRows m_rank;
    ListRows m_judges;
    ListRows m_leaders;
    ListRows m_startAll;
    ListRows m_rankAll;
    // What the display step and the language refreshed since `changed` last went.
    GraphicContent::Fresh m_fresh;
    GraphicContent m_content;
    QHash<QString, QHash<QString, QString>> m_texts;
    QHash<QString, QString> m_broadcastTexts;
};
