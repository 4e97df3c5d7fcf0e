#include "SampleCompetition.h"

#include "core/DiveDM.h"

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace SampleCompetition {

namespace {

ScoreBValues record(std::initializer_list<std::pair<ScoreBField, QVariant>> values)
{
    ScoreBValues result;
    for (const auto &[field, value] : values)
        result[static_cast<int>(field)] = value;
    return result;
}

const QString EventTitle = u"Sample Cup, Women 3m Springboard"_s;

} // namespace

QList<Entry> divers()
{
    const QList<std::pair<QString, QString>> people{
        {u"Ada Fictus"_s, u"DDC"_s},       {u"Bea Sampleton"_s, u"SCS"_s},  {u"Cleo Demoza"_s, u"MKV"_s},
        {u"Dora Placeholder"_s, u"DDC"_s}, {u"Edda Mockford"_s, u"TST"_s},  {u"Fay Exemplar"_s, u"SCS"_s},
        {u"Gina Notareal"_s, u"MKV"_s},    {u"Hana Lorem"_s, u"TST"_s},     {u"Iris Ipsum"_s, u"DDC"_s},
        {u"Juno Dummett"_s, u"SCS"_s},     {u"Kira Testova"_s, u"MKV"_s},   {u"Lena Madeup"_s, u"TST"_s},
        {u"Mira Inventa"_s, u"DDC"_s},     {u"Nora Fauxley"_s, u"SCS"_s},   {u"Olga Pretendo"_s, u"MKV"_s},
        {u"Pia Specimen"_s, u"TST"_s},     {u"Quin Nonesuch"_s, u"DDC"_s},  {u"Rhea Stand-In"_s, u"SCS"_s},
        {u"Sina Proxy"_s, u"MKV"_s},       {u"Tove Fakeworth"_s, u"TST"_s},
    };
    // Scores on both sides of 100, so a text order would show.
    const QStringList scores{u"98.50"_s,  u"312.45"_s, u"87.90"_s,  u"254.10"_s, u"101.25"_s,
                             u"276.80"_s, u"99.95"_s,  u"188.60"_s, u"230.05"_s, u"145.70"_s,
                             u"301.15"_s, u"120.40"_s, u"267.35"_s, u"176.20"_s, u"92.30"_s,
                             u"210.55"_s, u"159.85"_s, u"243.90"_s, u"134.65"_s, u"289.00"_s};
    QList<Entry> entries;
    for (int i = 0; i < people.size(); ++i) {
        int place = 1;
        for (const QString &other : scores)
            place += other.toDouble() > scores[i].toDouble() ? 1 : 0;
        entries.append({place, scores[i], i + 1, people[i].first, people[i].second});
    }
    return entries;
}

QList<Entry> panel()
{
    const QList<std::pair<QString, QString>> members{
        {u"Referee"_s, u"Vera Arbiter"_s}, {u"J1"_s, u"Wim Example"_s},    {u"J2"_s, u"Xena Sampleby"_s},
        {u"J3"_s, u"Yuri Testman"_s},      {u"J4"_s, u"Zoe Fictive"_s},    {u"J5"_s, u"Axel Placeholt"_s},
        {u"J6"_s, u"Bodil Demo"_s},        {u"J7"_s, u"Cato Mockridge"_s},
    };
    QList<Entry> entries;
    for (int i = 0; i < members.size(); ++i)
        entries.append({QVariant(), QVariant(), i + 1, members[i].second, members[i].first});
    return entries;
}

QList<Entry> pairs()
{
    const QList<std::pair<QString, QString>> teams{
        {u"Ada Fictus / Dora Placeholder"_s, u"DDC"_s},         {u"Bea Sampleton / Fay Exemplar"_s, u"SCS"_s},
        {u"Cleo Demoza / Gina Notareal"_s, u"MKV"_s},           {u"Edda Mockford / Hana Lorem"_s, u"TST"_s},
        {u"Iris Ipsum-Worthington / Mira Inventa"_s, u"DDC"_s}, {u"Juno Dummett / Nora Fauxley"_s, u"SCS"_s},
        {u"Kira Testova / Olga Pretendo"_s, u"MKV"_s},          {u"Lena Madeup / Pia Specimen"_s, u"TST"_s},
    };
    QList<Entry> entries;
    for (int i = 0; i < teams.size(); ++i)
        entries.append({QVariant(), QVariant(), i + 1, teams[i].first, teams[i].second});
    return entries;
}

ScoreBValues individualDive(int penalty)
{
    return record({{ScoreBField::SBMode, 1},           {ScoreBField::ERound, 3},
                   {ScoreBField::EStart, 7},           {ScoreBField::NoOfDivers, 20},
                   {ScoreBField::NoOfRounds, 5},       {ScoreBField::DiverA, u"Gina NOTAREAL"_s},
                   {ScoreBField::SurnameA, u"NOTAREAL"_s}, {ScoreBField::TeamA, u"Mock Valley Divers"_s},
                   {ScoreBField::TeamCodeA, u"MKV"_s}, {ScoreBField::DiveNo, u"405B"_s},
                   {ScoreBField::Position, u"B"_s},    {ScoreBField::Board, u"3"_s},
                   {ScoreBField::Tariff, u"3.0"_s},    {ScoreBField::J1, u"6.5"_s},
                   {ScoreBField::J2, u"7.0"_s},        {ScoreBField::J3, u"6.5"_s},
                   {ScoreBField::J4, u"6.0"_s},        {ScoreBField::J5, u"7.0"_s},
                   {ScoreBField::J6, u"6.5"_s},        {ScoreBField::J7, u"6.5"_s},
                   {ScoreBField::Points, u"58.50"_s},  {ScoreBField::CumPoints, u"158.45"_s},
                   {ScoreBField::Penalty, penalty},    {ScoreBField::Synch, false},
                   {ScoreBField::EventTitle, EventTitle}});
}

ScoreBValues synchroDive()
{
    return record({{ScoreBField::SBMode, 1},              {ScoreBField::ERound, 4},
                   {ScoreBField::EStart, 3},              {ScoreBField::NoOfDivers, 8},
                   {ScoreBField::NoOfRounds, 5},          {ScoreBField::DiverA, u"Ada FICTUS"_s},
                   {ScoreBField::SurnameA, u"FICTUS"_s},  {ScoreBField::DiverB, u"Dora PLACEHOLDER"_s},
                   {ScoreBField::SurnameB, u"PLACEHOLDER"_s}, {ScoreBField::TeamCodeA, u"DDC"_s},
                   {ScoreBField::DiveNo, u"5253B"_s},     {ScoreBField::Position, u"B"_s},
                   {ScoreBField::Board, u"3"_s},          {ScoreBField::Tariff, u"3.0"_s},
                   {ScoreBField::J1, u"7.0"_s},           {ScoreBField::J2, u"7.5"_s},
                   {ScoreBField::J3, u"7.0"_s},           {ScoreBField::J4, u"6.5"_s},
                   {ScoreBField::J5, u"7.0"_s},           {ScoreBField::J6, u"7.5"_s},
                   {ScoreBField::J7, u"8.0"_s},           {ScoreBField::J8, u"7.5"_s},
                   {ScoreBField::J9, u"8.0"_s},           {ScoreBField::J10, u"7.5"_s},
                   {ScoreBField::J11, u"8.0"_s},          {ScoreBField::Points, u"66.60"_s},
                   {ScoreBField::CumPoints, u"241.38"_s}, {ScoreBField::Penalty, 0},
                   {ScoreBField::Synch, true},            {ScoreBField::EventTitle, EventTitle}});
}

ScoreBValues listRecord(int mode)
{
    return record({{ScoreBField::SBMode, mode},        {ScoreBField::ERound, 3},
                   {ScoreBField::NoOfDivers, 20},      {ScoreBField::NoOfRounds, 5},
                   {ScoreBField::DoNotRank, false},    {ScoreBField::Synch, false},
                   {ScoreBField::EventTitle, EventTitle}});
}

void import(TDM &dm, const ScoreBValues &values, const QList<Entry> &entries, int round)
{
    ScoreStore &store = dm.store();
    {
        ScoreStore::Batch batch(store);
        store.saveScoreB(values);
        store.clearTempResult();
        for (const Entry &entry : entries)
            store.insertTempResult({entry.place, entry.score, entry.startOrder, round, entry.name, entry.code});
        batch.commit();
    }
    UpdateState update = dm.Update();
    update.CurrentMode = RecordMode{values[static_cast<int>(ScoreBField::SBMode)].toInt()};
    update.SynchFlag = values[static_cast<int>(ScoreBField::Synch)].toBool();
    update.EntryCount = store.tempResultCount();
    dm.import().setState(update);
    dm.dispatch().displayStep(entries.isEmpty() ? 0 : round);
}

} // namespace SampleCompetition
