/*
 * Turns dive records into one map of rounds per diver or pair, and works out places from those
 * maps whenever it is asked. Bytes are parsed and converted first, then filtered by event and
 * round, and only then stored, so a record that fails to parse changes nothing. startEvent() has
 * to come before the records, since a dive whose title differs from the current event is dropped.
 * Places and standings are computed afresh on each call, so a corrected dive shows in the next
 * answer.
 */
#include "archive/DiveHistory.h"

#include "core/AppError.h"
#include "core/LogCategories.h"
#include "update/RecordValues.h"
#include "update/UpdateFileText.h"
#include "update/UpdateRecord.h"
#include "update/UpdateState.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

QString textOf(const ScoreBValues &values, ScoreBField field)
{
    return values[static_cast<int>(field)].toString();
}

// A total in either decimal separator; an empty or unreadable one ranks last.
double numberOf(const QString &total)
{
    // Works on a copy, as replace() edits in place. "312,45" and "312.45" both give 312.45; a text
    // with both separators, such as "1,234.50", turns into "1.234.50" and fails, giving -1.
    bool ok = false;
    const double value = QString(total).replace(u',', u'.').trimmed().toDouble(&ok);
    return ok ? value : -1.0;
}

} // namespace

DiveHistory::DiveHistory(QString decimalSeparator, int ansiCodePage)
    : m_decimalSeparator(std::move(decimalSeparator)), m_ansiCodePage(ansiCodePage)
{
}

// Clears the divers even when the title is unchanged, so the event's records must be added again
// afterwards.
void DiveHistory::startEvent(const QString &title)
{
    m_event = title;
    m_divers.clear();
}

void DiveHistory::addBytes(QByteArrayView bytes)
{
    try {
        const UpdateRecord record = UpdateRecord::fromLine(UpdateFileText(m_ansiCodePage).firstLineOf(bytes));
        // Tested before checkComplete(), so an incomplete record of another mode is passed over
        // without a warning.
        if (RecordMode{record.mode()} != RecordMode::Dive)
            return;
        record.checkComplete();
        const RecordValues convert(m_decimalSeparator);
        ScoreBValues values = convert.scoreB(record);
        const QVariant &doNotRank = values[static_cast<int>(ScoreBField::DoNotRank)];
        convert.adjust(values, !doNotRank.isNull() && doNotRank.toBool());
        add(values);
    } catch (const AppError &error) {
        qCWarning(lcOnAir).noquote() << "An archived record of" << m_event
                                     << "is left out of the dives so far:" << error.message();
    }
}

// The start number and both names together are the identity: a change in any of them makes a
// separate diver in the history.
DiveHistory::Who DiveHistory::whoOf(const ScoreBValues &values)
{
    return {values[static_cast<int>(ScoreBField::EStart)].toInt(), textOf(values, ScoreBField::DiverA),
            textOf(values, ScoreBField::DiverB)};
}

void DiveHistory::add(const ScoreBValues &values)
{
    if (textOf(values, ScoreBField::EventTitle) != m_event)
        return;
    const QVariant &round = values[static_cast<int>(ScoreBField::ERound)];
    // A round that is no number converts to 0 and leaves here too, without a log line.
    if (round.isNull() || round.toInt() < 1)
        return;
    // No event has more; a round past it would make every standing's loop a host's to set.
    if (round.toInt() > MostRounds) {
        qCWarning(lcOnAir).noquote() << "A dive of round" << round.toInt() << "in" << m_event
                                     << "is left out of the dives so far: no event has more than" << MostRounds;
        return;
    }
    const Who who = whoOf(values);
    auto diver = std::find_if(m_divers.begin(), m_divers.end(), [&who](const Diver &d) { return d.who == who; });
    // Name and team code are taken from the diver's first record only; later ones change just the
    // dives. A pair from GBR and USA gets "GBR/USA", a pair both from GBR stays "GBR".
    if (diver == m_divers.end()) {
        QString teamCode = textOf(values, ScoreBField::TeamCodeA);
        const QString teamCodeB = textOf(values, ScoreBField::TeamCodeB);
        if (!who.diverB.isEmpty() && !teamCodeB.isEmpty() && teamCodeB != teamCode)
            teamCode += u'/' + teamCodeB;
        m_divers.append({who, who.diverB.isEmpty() ? who.diverA : who.diverA + u" / "_s + who.diverB, teamCode, {}});
        // append() may move the list's storage, so the earlier iterator can't be used again.
        diver = m_divers.end() - 1;
    }
    diver->dives.insert(round.toInt(), Dive{round.toInt(), textOf(values, ScoreBField::DiveNo),
                                            textOf(values, ScoreBField::Position), textOf(values, ScoreBField::Tariff),
                                            textOf(values, ScoreBField::Points),
                                            textOf(values, ScoreBField::CumPoints),
                                            textOf(values, ScoreBField::Place),
                                            !values[static_cast<int>(ScoreBField::DoNotRank)].toBool()});
}

QList<DiveHistory::Dive> DiveHistory::dives(const Who &who) const
{
    const auto diver = std::find_if(m_divers.cbegin(), m_divers.cend(), [&who](const Diver &d) { return d.who == who; });
    if (diver == m_divers.cend())
        return {};
    // A copy in ascending round order: the places written below never reach the stored dives.
    QList<Dive> dives = diver->dives.values();
    // The place after each round from every diver's totals then, which a
    // dive record's own place (the standing at that dive) is not; an
    // unranked event has none. Equal totals share a place: one more than
    // the number of divers ahead.
    for (Dive &dive : dives) {
        dive.place.clear();
        if (!dive.ranked)
            continue;
        const double own = numberOf(dive.total);
        qint32 ahead = 0;
        for (const Diver &other : m_divers) {
            // upperBound() finds the first round past this one, so the entry before it is the
            // diver's latest dive by then. With dives in rounds 1 and 3, round 2 uses the total of
            // round 1. The diver's own entry is compared too, but being equal it never counts as
            // ahead.
            const auto last = other.dives.upperBound(dive.round);
            if (last != other.dives.cbegin() && numberOf(std::prev(last)->total) > own)
                ++ahead;
        }
        dive.place = QString::number(ahead + 1);
    }
    return dives;
}

qint32 DiveHistory::lastRound() const
{
    qint32 last = 0;
    for (const Diver &diver : m_divers) {
        // lastKey() needs a map that isn't empty.
        if (!diver.dives.isEmpty())
            last = std::max(last, diver.dives.lastKey());
    }
    return last;
}

QList<DiveHistory::Standing> DiveHistory::standingAfter(qint32 round) const
{
    // Each total read once: the sort compares numbers, not texts.
    std::vector<std::pair<double, const Diver *>> totals;
    totals.reserve(std::size_t(m_divers.size()));
    for (const Diver &diver : m_divers) {
        const auto last = diver.dives.upperBound(round);
        // Keeps pointers into m_divers, which hold because nothing here changes the list. A diver
        // with no dive up to `round` is left out.
        if (last != diver.dives.cbegin())
            totals.emplace_back(numberOf(std::prev(last)->total), &diver);
    }
    // Stable: equal totals keep the order the divers first came in.
    std::stable_sort(totals.begin(), totals.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<Standing> standing;
    standing.reserve(qsizetype(totals.size()));
    for (std::size_t i = 0; i < totals.size(); ++i) {
        const Diver &diver = *totals[i].second;
        // Compares the parsed numbers, so "300.5" and "300,50" tie. Totals of 310, 300, 300 and
        // 290 get places 1, 2, 2 and 4.
        const bool tied = i > 0 && totals[i].first == totals[i - 1].first;
        standing.append({tied ? standing.last().place : qint32(i + 1),
                         std::prev(diver.dives.upperBound(round))->total, diver.name, diver.teamCode, diver.who});
    }
    return standing;
}
