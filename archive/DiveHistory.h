#pragma once

#include "core/ScoreStore.h"

#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>

// The dives of one event so far, from its dive records as they came (the
// archive's first, then each one that goes in): per diver or pair, the last
// record of each round counts, as the host corrects a dive by sending it
// again. Knows nothing of files or pages.
class DiveHistory
{
public:
    // Rounds past this are not diving's: their dives are left out.
    static constexpr qint32 MostRounds = 20;

    // A diver or a pair, as the records name them.
    struct Who
    {
        qint32 start = 0;
        QString diverA;
        QString diverB;
        bool operator==(const Who &) const = default;
    };
    // One dive as its last record showed it; texts as the import stores them.
    struct Dive
    {
        qint32 round = 0;
        QString diveNo;
        QString position;
        QString tariff;
        QString points;
        QString total;
        QString place;
        // Not an event of DoNotRank: the dive has a place after its round.
        bool ranked = true;
    };
    // One line of a standing: the place shared by equal totals.
    struct Standing
    {
        qint32 place = 0;
        QString total;
        QString name;
        QString teamCode;
        Who who;
    };

    // The import's locale, so archived records read as the live ones do.
    DiveHistory(QString decimalSeparator, int ansiCodePage);

    const QString &event() const { return m_event; }
    // Forgets every dive: the records of `title` follow.
    void startEvent(const QString &title);

    // One update file's bytes as they were imported; a record of another
    // mode or event is passed over, one that does not read is logged and passed over.
    void addBytes(QByteArrayView bytes);
    // A dive record's values, adjusted as the import stores them.
    void add(const ScoreBValues &values);

    // `who`'s dives by round, each with the place after its round (so far,
    // for the round under way).
    QList<Dive> dives(const Who &who) const;
    // The highest round any dive was in; 0 before the first.
    qint32 lastRound() const;
    // Every diver with a dive in rounds 1 to `round`, by their last total
    // in those rounds, the highest first; equal totals share a place.
    QList<Standing> standingAfter(qint32 round) const;

    static Who whoOf(const ScoreBValues &values);

private:
    struct Diver
    {
        Who who;
        QString name;
        QString teamCode;
        QMap<qint32, Dive> dives;
    };

    QString m_decimalSeparator;
    int m_ansiCodePage;
    QString m_event;
    QList<Diver> m_divers;
};
