#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

// What the operator needs to know about the feed from the scoring hosts: the
// host followed, the last update shown (host, time, record kind), the last
// failed one, and whether the feed has gone quiet. The data module tells it
// each fact as it happens; the main window's status strip and the pages'
// state only read it.
class FeedStatus : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    enum class Kind { Dive, RankList, StartList, JudgePanel, Other };

    // A running competition sends an update every 20 to 60 s. Twice the
    // longest of those gaps: a slow dive, or one lost notification, stays
    // below it, and a feed that stopped shows within two minutes.
    static constexpr int SilenceThresholdSeconds = 120;

    struct Update
    {
        QString host; // as the notification named it; empty when not known
        QDateTime at;
        Kind kind = Kind::Other;
        qint32 mode = 0; // the record's mode item
        // Taken at start from the update file the last run left; `at` is the
        // file's time. The next live update replaces it.
        bool restored = false;
    };
    struct Failure
    {
        QString host;
        QDateTime at;
        QString reason;
    };

    // `hostFilter` is the data module's HostFilter, read whenever asked;
    // `clock` gives the time (the system's when empty).
    explicit FeedStatus(const QString &hostFilter, Clock clock = {}, QObject *parent = nullptr);

    // The record kind of an update record's mode.
    static Kind kindOf(qint32 mode);
    // The kind as the pages' state names it: "dive", "rankList", ...
    static QString kindName(Kind kind);

    // The data module's news.
    void hostFilterChanged();
    void noteUpdate(const QString &host, qint32 mode);
    // The record restored at start, from the file written at `fileTime`.
    void noteRestored(const QDateTime &fileTime, qint32 mode);
    void noteFailure(const QString &host, const QString &reason);

    const QString &hostFilter() const { return m_hostFilter; }
    const std::optional<Update> &lastUpdate() const { return m_update; }
    const std::optional<Failure> &lastFailure() const { return m_failure; }

    QDateTime now() const;
    // Whole seconds since the last update (never below 0), or -1 before the first.
    qint64 secondsSinceUpdate() const;
    // Nothing has come for longer than the threshold since a live update.
    // A restored record is not the feed speaking: until the first live one
    // the feed is waiting, not silent.
    bool isSilent() const;

    // Fires once when the feed turns silent, so a reader that does not tick
    // hears of it.
    const QTimer &silenceTimer() const { return m_silence; }

signals:
    void changed();

private:
    const QString &m_hostFilter;
    Clock m_clock;
    std::optional<Update> m_update;
    std::optional<Failure> m_failure;
    QTimer m_silence;
};
