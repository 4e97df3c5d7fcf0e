#pragma once

#include <QFont>
#include <QFrame>
#include <QHash>
#include <QString>

#include <functional>

class FeedStatus;
class RelayStatus;
class QLabel;

// The main window's status strip: what the feed status knows, as five lines
// in the active language, on a warning colour while the feed is silent. With
// a relay, a follower's first line names what it follows and whether the
// broker is reachable, a relay that is down takes the failure lines, and a
// publisher's connection shows on the reason line while it is free.
class FeedStrip : public QFrame
{
    Q_OBJECT
public:
    // A text of the main window's table by identifier, in the active language.
    using Text = std::function<QString(const QString &id)>;

    static constexpr int Height = 88;
    static const QColor &warningColour();
    static const QColor &failureColour();

    struct Lines
    {
        QString host;
        QString update;
        QString age;
        QString failure; // when and from which host
        QString reason;  // the networking layer's or the import's words
        bool silent = false;
        // The last failure came after the last update: the feed is failing now.
        bool failing = false;
    };
    static Lines lines(const FeedStatus &feed, const Text &text, const RelayStatus *relay = nullptr);
    // "12 s", "2 min 5 s", "1 h 4 min".
    static QString duration(qint64 seconds, const Text &text);

    FeedStrip(const FeedStatus &feed, Text text, QWidget *parent, const RelayStatus *relay = nullptr);

    // Sets every line from the feed status and the clock.
    void refresh();
    bool showsWarning() const { return m_warning; }

    QLabel *lblFeedHost;
    QLabel *lblFeedUpdate;
    QLabel *lblFeedAge;
    QLabel *lblFeedFailure;
    QLabel *lblFeedReason;

private:
    QLabel *makeLine(const char *name, int top);
    void setLine(QLabel *label, const QString &text);

    const FeedStatus &m_feed;
    const RelayStatus *m_relay;
    Text m_text;
    bool m_warning = false;
    // What each line was last cut from, and for which font and width: most
    // refreshes change one line, and cutting a text to fit lays it out.
    struct Cut
    {
        QString text;
        QFont font;
        int width = -1;
        friend bool operator==(const Cut &, const Cut &) = default;
    };
    QHash<const QLabel *, Cut> m_cuts;
};
