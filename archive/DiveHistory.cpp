#include "archive/DiveHistory.h"

#include "core/AppError.h"
#include "core/LogCategories.h"
#include "update/RecordValues.h"
#include "update/UpdateFileText.h"
#include "update/UpdateRecord.h"
#include "update/UpdateState.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

QString textOf(const ScoreBValues &values, ScoreBField field)
{
    return values[static_cast<int>(field)].toString();
}

// A total in either decimal separator; an empty or unreadable one ranks last.
double numberOf(const QString &total)
{
    bool ok = false;
    const double value = QString(total).replace(u',', u'.').trimmed().toDouble(&ok);
    return ok ? value : -1.0;
}

} // namespace

DiveHistory::DiveHistory(QString decimalSeparator, int ansiCodePage)
    : m_decimalSeparator(std::move(decimalSeparator)), m_ansiCodePage(ansiCodePage)
{
}

void DiveHistory::startEvent(const QString &title)
{
    m_event = title;
    m_divers.clear();
}

void DiveHistory::addBytes(QByteArrayView bytes)
{
    try {
        const UpdateRecord record = UpdateRecord::fromLine(UpdateFileText(m_ansiCodePage).firstLineOf(bytes));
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
    if (round.isNull() || round.toInt() < 1)
        return;
    const Who who = whoOf(values);
    auto diver = std::find_if(m_divers.begin(), m_divers.end(), [&who](const Diver &d) { return d.who == who; });
    if (diver == m_divers.end()) {
        QString teamCode = textOf(values, ScoreBField::TeamCodeA);
        const QString teamCodeB = textOf(values, ScoreBField::TeamCodeB);
        if (!who.diverB.isEmpty() && !teamCodeB.isEmpty() && teamCodeB != teamCode)
            teamCode += u'/' + teamCodeB;
        m_divers.append({who, who.diverB.isEmpty() ? who.diverA : who.diverA + u" / "_s + who.diverB, teamCode, {}});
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
    QList<Dive> dives = diver->dives.values();
    // The place after each round from every diver's totals then, which a
    // dive record's own place (the standing at that dive) is not; an
    // unranked event has none.
    for (Dive &dive : dives) {
        dive.place.clear();
        if (!dive.ranked)
            continue;
        const QList<Standing> standing = standingAfter(dive.round);
        for (const Standing &line : standing) {
            if (line.who == who)
                dive.place = QString::number(line.place);
        }
    }
    return dives;
}

qint32 DiveHistory::lastRound() const
{
    qint32 last = 0;
    for (const Diver &diver : m_divers) {
        if (!diver.dives.isEmpty())
            last = std::max(last, diver.dives.lastKey());
    }
    return last;
}

QList<DiveHistory::Standing> DiveHistory::standingAfter(qint32 round) const
{
    QList<Standing> standing;
    for (const Diver &diver : m_divers) {
        auto last = diver.dives.upperBound(round);
        if (last == diver.dives.begin())
            continue;
        --last;
        standing.append({0, last->total, diver.name, diver.teamCode, diver.who});
    }
    // Stable: equal totals keep the order the divers first came in.
    std::stable_sort(standing.begin(), standing.end(),
                     [](const Standing &a, const Standing &b) { return numberOf(a.total) > numberOf(b.total); });
    for (qsizetype i = 0; i < standing.size(); ++i) {
        const bool tied = i > 0 && numberOf(standing[i].total) == numberOf(standing[i - 1].total);
        standing[i].place = tied ? standing[i - 1].place : qint32(i + 1);
    }
    return standing;
}
