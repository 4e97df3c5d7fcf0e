#include "SampleCompetition.h"

#include <QFile>
#include <QList>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// Where each scoreboard value stands in a record, as this host writes it.
enum Item : int {
    Tag, LayoutVersion, RecordNumber, TimeOfDay,
    NewEvent, ERound, EAttempt, EStart, DiverA, SurnameA, DiverB, SurnameB, DiveNo, Position,
    Tariff, Board, J1, JTot = J1 + 11, Points, CumPoints, SBMode, Place, Needs, Predict,
    BackGrnd, AText, BText, Labels, M1, Synch = M1 + 8, Tots, ShowRank, Jdgs, Penalty,
    Station, Stations, FirstNameA, TeamA, TeamCodeA, FirstNameB, TeamB, TeamCodeB, EventTitle,
    DiveDescription, MeetTitle, NoOfRounds, NoOfDivers, ShortDiveName, ShortTitle, TeamA2,
    TeamCodeA2, TeamB2, TeamCodeB2, SecsPerDive, DoNotRank, TeamEvent, ItemCount
};
static_assert(SBMode == 30 && Synch == 46 && Penalty == 50 && DoNotRank == 71 && ItemCount == 73);

enum Mode { DiveMode = 1, RankMode = 2, StartMode = 6, JudgeMode = 7 };
constexpr int FinalRound = 103;

const QString MeetName = u"Brackwater Spring Diving Invitational"_s;

struct Club
{
    QString name;
    QString code;
};

const std::array<Club, 10> Clubs{{
    {u"Harbour Dolphins"_s, u"HBD"_s},
    {u"Millbrook Otters"_s, u"MBO"_s},
    {u"Kestrel Bay Divers"_s, u"KBD"_s},
    {u"Northgate Aquatics"_s, u"NGA"_s},
    {u"Riverside Plungers"_s, u"RSP"_s},
    {u"Elmstead Swim & Dive"_s, u"ESD"_s},
    {u"Cobalt Coast Club"_s, u"CCC"_s},
    {u"Fernhill Falcons"_s, u"FHF"_s},
    {u"Saltmarsh Seals"_s, u"SMS"_s},
    {u"Vesper Point Divers"_s, u"VPD"_s},
}};

struct Person
{
    QString first;
    QString surname;
    int club;
    QString shownName; // when the host shows more than the name
    QString fullName() const { return shownName.isEmpty() ? first + u' ' + surname : shownName; }
};

struct Dive
{
    QString number;
    QString position;
    int tariffTenths;
    QString description;
    QString shortName;
};

struct Judge
{
    QString code;
    QString name;
};

struct Penalised
{
    int competitor; // index in start order
    int round;
    int penalty;
};

struct EventPlan
{
    QString title;
    QString shortTitle;
    QString board;
    bool synchro = false;
    bool doNotRank = false;
    int rounds = 3;
    int judges = 7;
    QList<QList<Person>> competitors; // start order; one person, or a pair
    QList<Judge> panel;
    QList<Dive> dives;
    QList<Penalised> penalties;
};

// A fixed sequence, so the file comes out the same on every machine.
class Dice
{
public:
    explicit Dice(quint32 seed) : m_state(seed) {}
    int below(int n)
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return static_cast<int>(m_state % static_cast<quint32>(n));
    }

private:
    quint32 m_state;
};

QString halves(int h) // awards and judges' totals are kept in half points
{
    return h == 20 ? u"10"_s : u"%1.%2"_s.arg(h / 2).arg(h % 2 * 5);
}

QString hundredths(int h)
{
    return u"%1.%2"_s.arg(h / 100).arg(h % 100, 2, 10, QChar(u'0'));
}

QString tenths(int t)
{
    return u"%1.%2"_s.arg(t / 10).arg(t % 10);
}

QString flag(bool value)
{
    return value ? u"T"_s : u"F"_s;
}

struct Entry
{
    QString place;
    QString score;
    int round;
    QString name;
    int startOrder;
    QString code;
};

class Writer
{
public:
    QStringList lines;
    int recordCount = 0;

    void comment(const QString &text) { lines.append(u"# "_s + text); }

    void record(std::array<QString, ItemCount> items, const QList<Entry> &entries)
    {
        ++recordCount;
        const int seconds = 10 * 3600 + recordCount * 40;
        items[Tag] = u"HOSTSIM"_s;
        items[LayoutVersion] = u"1"_s;
        items[RecordNumber] = QString::number(recordCount);
        items[TimeOfDay] =
            u"%1:%2:%3"_s.arg(seconds / 3600, 2, 10, QChar(u'0')).arg(seconds / 60 % 60, 2, 10, QChar(u'0')).arg(seconds % 60, 2, 10, QChar(u'0'));
        QStringList all(items.begin(), items.end());
        for (const Entry &e : entries)
            all << e.place << e.score << QString::number(e.round) << e.name << QString::number(e.startOrder) << e.code;
        lines.append(all.join(u'|') + u"|^"_s);
    }
};

// Plays one event through and writes the records a host sends on the way.
class EventRun
{
public:
    EventRun(const EventPlan &plan, Writer &writer, quint32 seed)
        : m_plan(plan), m_writer(writer), m_dice(seed), m_totals(plan.competitors.size(), 0),
          m_dived(plan.competitors.size(), false)
    {
        for (qsizetype i = 0; i < plan.competitors.size(); ++i)
            m_quality.append(11 + m_dice.below(6)); // 5.5 to 8.0
    }

    void run()
    {
        m_first = true;
        listRecord(StartMode, 1, u"Start list"_s);
        listRecord(JudgeMode, 1, u"Judging panel"_s);
        for (int round = 1; round <= m_plan.rounds; ++round) {
            for (qsizetype c = 0; c < m_plan.competitors.size(); ++c)
                diveRecord(static_cast<int>(c), round);
            if (round < m_plan.rounds)
                listRecord(RankMode, round, u"After round %1 of %2"_s.arg(round).arg(m_plan.rounds));
        }
        listRecord(RankMode, FinalRound, u"Final results"_s);
    }

private:
    std::array<QString, ItemCount> eventItems(Mode mode, int round)
    {
        std::array<QString, ItemCount> items;
        items[NewEvent] = flag(m_first);
        m_first = false;
        items[ERound] = QString::number(std::min(round, m_plan.rounds));
        items[SBMode] = QString::number(mode);
        items[BackGrnd] = u"0"_s;
        items[AText] = u"16777215"_s;
        items[BText] = u"65535"_s;
        items[Labels] = u"12632256"_s;
        items[Synch] = flag(m_plan.synchro);
        const bool scoring = mode == DiveMode || mode == RankMode;
        items[Tots] = flag(scoring);
        items[ShowRank] = flag(scoring && !m_plan.doNotRank);
        items[Jdgs] = QString::number(m_plan.judges);
        items[Penalty] = u"0"_s;
        items[Station] = u"1"_s;
        items[Stations] = u"1"_s;
        items[EventTitle] = m_plan.title;
        items[MeetTitle] = MeetName;
        items[NoOfRounds] = QString::number(m_plan.rounds);
        items[NoOfDivers] = QString::number(m_plan.competitors.size());
        items[ShortTitle] = m_plan.shortTitle;
        items[SecsPerDive] = m_plan.synchro ? u"60"_s : u"45"_s;
        items[DoNotRank] = flag(m_plan.doNotRank);
        items[TeamEvent] = u"0"_s;
        return items;
    }

    QString competitorName(int c) const
    {
        QStringList names;
        for (const Person &p : m_plan.competitors[c])
            names.append(p.first + u' ' + p.surname);
        return names.join(u" / "_s);
    }

    QString competitorCode(int c) const
    {
        QStringList codes;
        for (const Person &p : m_plan.competitors[c]) {
            if (!codes.contains(Clubs[p.club].code))
                codes.append(Clubs[p.club].code);
        }
        return codes.join(u'/');
    }

    // Places by running total among those who have dived; ties go by start order.
    QList<int> places() const
    {
        QList<int> order;
        for (qsizetype c = 0; c < m_totals.size(); ++c) {
            if (m_dived[c])
                order.append(static_cast<int>(c));
        }
        std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return m_totals[a] > m_totals[b]; });
        QList<int> place(m_totals.size(), 0);
        for (qsizetype i = 0; i < order.size(); ++i)
            place[order[i]] = static_cast<int>(i + 1);
        return place;
    }

    QList<Entry> entries(int round) const
    {
        const QList<int> place = places();
        QList<Entry> list;
        for (qsizetype c = 0; c < m_plan.competitors.size(); ++c) {
            const int i = static_cast<int>(c);
            list.append({m_dived[c] ? QString::number(place[c]) : QString(),
                         m_dived[c] ? hundredths(m_totals[c]) : QString(), round, competitorName(i), i + 1,
                         competitorCode(i)});
        }
        return list;
    }

    void listRecord(Mode mode, int round, const QString &caption)
    {
        std::array<QString, ItemCount> items = eventItems(mode, round);
        items[M1] = caption;
        if (mode == JudgeMode) {
            QList<Entry> panel;
            for (qsizetype j = 0; j < m_plan.panel.size(); ++j)
                panel.append({QString(), QString(), round, m_plan.panel[j].name, static_cast<int>(j + 1),
                              m_plan.panel[j].code});
            m_writer.record(items, panel);
        } else {
            m_writer.record(items, entries(round));
        }
    }

    QList<int> awards(int c, int penalty)
    {
        const int form = m_dice.below(5) - 2;
        QList<int> list;
        for (int j = 0; j < m_plan.judges; ++j) {
            int h = std::clamp(m_quality[c] + form + m_dice.below(3) - 1, 0, 20);
            switch (penalty) {
            case 1: h = 0; break;                  // failed dive
            case 2: h = std::max(0, h - 4); break; // restarted: two points off
            case 3: h = std::min(h, 4); break;     // flight or danger: at most 2
            case 4: h = std::min(h, 9); break;     // arm position: at most 4.5
            default: break;
            }
            list.append(h);
        }
        return list;
    }

    // The awards that count: the highest and lowest are dropped.
    static int middleSum(QList<int> awards, int dropEachEnd)
    {
        std::sort(awards.begin(), awards.end());
        int sum = 0;
        for (qsizetype i = dropEachEnd; i < awards.size() - dropEachEnd; ++i)
            sum += awards[i];
        return sum;
    }

    int countedHalves(const QList<int> &list) const
    {
        if (m_plan.synchro) // six execution judges, then five for synchronisation
            return middleSum(list.mid(0, 6), 2) + middleSum(list.mid(6), 1);
        return middleSum(list, m_plan.judges == 7 ? 2 : 1);
    }

    int penaltyFor(int c, int round) const
    {
        for (const Penalised &p : m_plan.penalties) {
            if (p.competitor == c && p.round == round)
                return p.penalty;
        }
        return 0;
    }

    void diveRecord(int c, int round)
    {
        const QList<Person> &people = m_plan.competitors[c];
        const Dive &dive = m_plan.dives[(c + round * 3) % m_plan.dives.size()];
        const int penalty = penaltyFor(c, round);
        const QList<int> list = awards(c, penalty);
        const int counted = countedHalves(list);
        // Three counted awards' worth: synchro counts five at 0.6 each.
        const int points = counted * dive.tariffTenths * (m_plan.synchro ? 3 : 5);

        QString needs;
        if (round == m_plan.rounds && !m_plan.doNotRank) {
            const int best = *std::max_element(m_totals.begin(), m_totals.end());
            if (best > m_totals[c])
                needs = u"Needs %1 to lead"_s.arg(hundredths(best - m_totals[c] + 1));
        }
        m_totals[c] += points;
        m_dived[c] = true;

        std::array<QString, ItemCount> items = eventItems(DiveMode, round);
        items[EAttempt] = penalty == 2 ? u"2"_s : u"1"_s;
        items[EStart] = QString::number(c + 1);
        const Person &a = people[0];
        items[DiverA] = a.fullName();
        items[SurnameA] = a.surname;
        items[FirstNameA] = a.first;
        items[TeamA] = Clubs[a.club].name;
        items[TeamCodeA] = Clubs[a.club].code;
        if (people.size() > 1) {
            const Person &b = people[1];
            items[DiverB] = b.fullName();
            items[SurnameB] = b.surname;
            items[FirstNameB] = b.first;
            items[TeamB] = Clubs[b.club].name;
            items[TeamCodeB] = Clubs[b.club].code;
        }
        items[DiveNo] = dive.number;
        items[Position] = dive.position;
        items[Tariff] = tenths(dive.tariffTenths);
        items[Board] = m_plan.board;
        for (qsizetype j = 0; j < list.size(); ++j)
            items[J1 + j] = halves(list[j]);
        items[JTot] = halves(counted);
        items[Points] = hundredths(points);
        items[CumPoints] = hundredths(m_totals[c]);
        const int place = places()[c];
        items[Place] = m_plan.synchro ? QString::number(place) : u"P%1"_s.arg(place);
        items[Needs] = needs;
        items[Penalty] = QString::number(penalty);
        items[DiveDescription] = dive.description;
        items[ShortDiveName] = dive.shortName;
        m_writer.record(items, entries(round));
    }

    const EventPlan &m_plan;
    Writer &m_writer;
    Dice m_dice;
    QList<int> m_quality;
    QList<int> m_totals; // hundredths
    QList<bool> m_dived;
    bool m_first = true;
};

EventPlan womensSpringboard()
{
    EventPlan plan;
    plan.title = u"Women's 1 m Springboard Final"_s;
    plan.shortTitle = u"W 1m Springboard"_s;
    plan.board = u"1"_s;
    plan.judges = 7;
    const QList<Person> divers{
        {u"Maren"_s, u"Holtby"_s, 0, {}},       {u"Isolde"_s, u"Varga"_s, 1, {}},
        {u"Priya"_s, u"Castellane"_s, 2, {}},   {u"Zoë"_s, u"Ashworth"_s, 3, {}},
        {u"Léa"_s, u"Morrow"_s, 4, {}},         {u"Ingrid"_s, u"Falk-Ramsey"_s, 5, {}},
        {u"Tamsin"_s, u"Oduya"_s, 6, {}},       {u"Noor"_s, u"Halvorsen"_s, 7, {}},
        {u"Clementine"_s, u"Brisk"_s, 8, {}},   {u"Ayla"_s, u"Pemberton"_s, 9, {}},
        {u"Rosalind"_s, u"Quist"_s, 0, {}},     {u"Sunniva"_s, u"Dalgleish"_s, 1, {}},
        {u"Mireille"_s, u"Tanaka-Roe"_s, 2, {}}, {u"Hattie"_s, u"Venn"_s, 3, {}},
        {u"Beatrix"_s, u"Sølvberg"_s, 4, {}},   {u"Delphine"_s, u"Arkwright"_s, 5, {}},
        {u"Esme"_s, u"Nakamura-Bell"_s, 6, {}}, {u"Greta"_s, u"Wollstead"_s, 7, {}},
        {u"Juno"_s, u"Farrant"_s, 8, {}},       {u"Kalinda"_s, u"Moss"_s, 9, {}},
        {u"Petra"_s, u"Ilves"_s, 0, {}},        {u"Yara"_s, u"Blackwood"_s, 3, {}},
    };
    for (const Person &p : divers)
        plan.competitors.append({p});
    plan.panel = {
        {u"Ref"_s, u"Cordelia Marsh"_s},   {u"J1"_s, u"Barnaby Thorne"_s}, {u"J2"_s, u"Ottilie Graves"_s},
        {u"J3"_s, u"Henrik Solano"_s},     {u"J4"_s, u"Marguerite Pell"_s}, {u"J5"_s, u"Desmond Achterberg"_s},
        {u"J6"_s, u"Yusra Callander"_s},   {u"J7"_s, u"Florian Weatherby"_s},
    };
    plan.dives = {
        {u"103"_s, u"B"_s, 17, u"Forward 1½ Somersaults Pike"_s, u"Fwd 1½ Som Pike"_s},
        {u"105"_s, u"C"_s, 24, u"Forward 2½ Somersaults Tuck"_s, u"Fwd 2½ Som Tuck"_s},
        {u"201"_s, u"A"_s, 16, u"Back Dive Straight"_s, u"Back Dive Str"_s},
        {u"203"_s, u"C"_s, 20, u"Back 1½ Somersaults Tuck"_s, u"Back 1½ Som Tuck"_s},
        {u"301"_s, u"B"_s, 17, u"Reverse Dive Pike"_s, u"Rev Dive Pike"_s},
        {u"303"_s, u"C"_s, 21, u"Reverse 1½ Somersaults Tuck"_s, u"Rev 1½ Som Tuck"_s},
        {u"401"_s, u"B"_s, 15, u"Inward Dive Pike"_s, u"Inw Dive Pike"_s},
        {u"403"_s, u"C"_s, 22, u"Inward 1½ Somersaults Tuck"_s, u"Inw 1½ Som Tuck"_s},
        {u"5132"_s, u"D"_s, 22, u"Forward 1½ Somersaults 1 Twist Free"_s, u"Fwd 1½ Som 1 Tw Free"_s},
        {u"5231"_s, u"D"_s, 21, u"Back 1½ Somersaults ½ Twist Free"_s, u"Back 1½ Som ½ Tw Free"_s},
    };
    plan.penalties = {{4, 1, 2}, {10, 2, 1}, {16, 2, 3}, {7, 3, 4}};
    return plan;
}

EventPlan mensSynchro()
{
    EventPlan plan;
    plan.title = u"Men's 3 m Synchronised Springboard"_s;
    plan.shortTitle = u"M 3m Synchro"_s;
    plan.board = u"3"_s;
    plan.synchro = true;
    plan.judges = 11;
    plan.competitors = {
        {{u"Anton"_s, u"Hallberg"_s, 0, {}}, {u"Rufus"_s, u"Penhale"_s, 0, {}}},
        {{u"Caspian"_s, u"Drury"_s, 1, {}}, {u"Matteo"_s, u"Renwick"_s, 1, {}}},
        {{u"Emil"_s, u"Strand-Ito"_s, 2, {}}, {u"Felix"_s, u"Gorran"_s, 2, {}}},
        {{u"Hugo"_s, u"Marchetti"_s, 3, {}}, {u"Ivo"_s, u"Ashdown"_s, 3, {}}},
        {{u"Jasper"_s, u"Klee"_s, 4, {}}, {u"Lorcan"_s, u"Whitby"_s, 4, {}}},
        {{u"Mads"_s, u"Okafor"_s, 5, {}}, {u"Nils"_s, u"Ferreira"_s, 5, {}}},
        {{u"Oskar"_s, u"Bellweather"_s, 6, {}}, {u"Piet"_s, u"Lomax"_s, 6, {}}},
        {{u"Quentin"_s, u"Auberon"_s, 7, {}}, {u"Rafael"_s, u"Tiernan"_s, 7, {}}},
        {{u"Søren"_s, u"Haddow"_s, 8, {}}, {u"Tobias"_s, u"Quill"_s, 9, {}}},
    };
    plan.panel = {
        {u"Ref"_s, u"Wilhelmina Crane"_s}, {u"E1"_s, u"Augustin Fairlie"_s}, {u"E2"_s, u"Seraphine Okoro"_s},
        {u"E3"_s, u"Lennart Voss"_s},      {u"E4"_s, u"Imogen Castleton"_s}, {u"E5"_s, u"Rashid Penrose"_s},
        {u"E6"_s, u"Viveka Hartigan"_s},   {u"S1"_s, u"Cosmo Ardleigh"_s},   {u"S2"_s, u"Honor Blythe"_s},
        {u"S3"_s, u"Tomasz Ellery"_s},     {u"S4"_s, u"Ninette Rooke"_s},    {u"S5"_s, u"Ambrose Quenby"_s},
    };
    plan.dives = {
        {u"107"_s, u"B"_s, 33, u"Forward 3½ Somersaults Pike"_s, u"Fwd 3½ Som Pike"_s},
        {u"205"_s, u"B"_s, 30, u"Back 2½ Somersaults Pike"_s, u"Back 2½ Som Pike"_s},
        {u"305"_s, u"C"_s, 30, u"Reverse 2½ Somersaults Tuck"_s, u"Rev 2½ Som Tuck"_s},
        {u"407"_s, u"C"_s, 32, u"Inward 3½ Somersaults Tuck"_s, u"Inw 3½ Som Tuck"_s},
        {u"5154"_s, u"B"_s, 32, u"Forward 2½ Somersaults 2 Twists Pike"_s, u"Fwd 2½ Som 2 Tw Pike"_s},
        {u"5255"_s, u"B"_s, 36, u"Back 2½ Somersaults 2½ Twists Pike"_s, u"Back 2½ Som 2½ Tw Pike"_s},
        {u"109"_s, u"C"_s, 38, u"Forward 4½ Somersaults Tuck"_s, u"Fwd 4½ Som Tuck"_s},
    };
    plan.penalties = {{3, 2, 3}, {6, 3, 2}};
    return plan;
}

EventPlan mastersExhibition()
{
    EventPlan plan;
    plan.title = u"Masters 1 m Springboard Exhibition"_s;
    plan.shortTitle = u"Masters 1m Exhib."_s;
    plan.board = u"1"_s;
    plan.doNotRank = true;
    plan.rounds = 1;
    plan.judges = 5;
    plan.competitors = {
        {{u"Gwendolyn"_s, u"Parrish"_s, 0, {}}},
        {{u"Hal"_s, u"Moberly"_s, 5, u"Hal Moberly -- guest diver"_s}},
        {{u"Inès"_s, u"Cardew"_s, 2, {}}},
        {{u"Otto"_s, u"Brayfield"_s, 7, {}}},
        {{u"Winifred"_s, u"Ashcombe"_s, 9, {}}},
    };
    plan.panel = {
        {u"Ref"_s, u"Cordelia Marsh"_s}, {u"J1"_s, u"Henrik Solano"_s}, {u"J2"_s, u"Honor Blythe"_s},
        {u"J3"_s, u"Lennart Voss"_s},    {u"J4"_s, u"Yusra Callander"_s}, {u"J5"_s, u"Tomasz Ellery"_s},
    };
    plan.dives = {
        {u"101"_s, u"A"_s, 14, u"Forward Dive Straight"_s, u"Fwd Dive Str"_s},
        {u"201"_s, u"A"_s, 16, u"Back Dive Straight"_s, u"Back Dive Str"_s},
        {u"302"_s, u"C"_s, 19, u"Reverse Somersault Tuck"_s, u"Rev Som Tuck"_s},
    };
    return plan;
}

} // namespace

QString SampleCompetition::fileText()
{
    Writer writer;
    writer.comment(u"Sample competition for hostsim: one update record a line, exactly as line 0"_s);
    writer.comment(u"of a host's update file. Every person, club and meet in it is invented."_s);
    writer.comment(u"Written by `hostsim --write-sample FILE`: change the generator, not this file."_s);
    writer.comment(u"Items 0-3: HOSTSIM, layout version 1, record number, time of day."_s);
    writer.comment(u"Items 4-72: one per scoreboard column; item 30 the mode (1 dive, 2 rank list,"_s);
    writer.comment(u"6 start list, 7 judge panel). From item 73 six items an entry: place, score,"_s);
    writer.comment(u"round, name, start order, team code. Round 103 marks the final results."_s);

    const std::array<std::pair<EventPlan, QString>, 3> events{{
        {womensSpringboard(), u"22 divers, 7 judges, 3 rounds; penalties 1-4"_s},
        {mensSynchro(), u"9 pairs, 11 judges (E1-E6 execution, S1-S5 synchronisation), 3 rounds"_s},
        {mastersExhibition(), u"not ranked (DoNotRank): scores only, in name order"_s},
    }};
    quint32 seed = 20310417;
    for (const auto &[plan, summary] : events) {
        writer.lines.append(QString());
        writer.comment(plan.title + u": "_s + summary);
        writer.comment(u"start list, judging panel, dives with a rank list after each round, final results"_s);
        EventRun(plan, writer, seed++).run();
    }
    return writer.lines.join(u'\n') + u'\n';
}

QStringList SampleCompetition::records()
{
    QStringList records;
    for (const QString &line : fileText().split(u'\n')) {
        if (!line.isEmpty() && !line.startsWith(u'#'))
            records.append(line);
    }
    return records;
}

void SampleCompetition::write(const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(fileText().toUtf8()) < 0 || !file.commit())
        throw std::runtime_error(u"cannot write %1: %2"_s.arg(path, file.errorString()).toStdString());
}
