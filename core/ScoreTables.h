/*
 * Describes the columns of the ScoreB and TempResult tables as compile-time data. Each table has
 * an enum giving its columns' positions and an array of ColumnDef in the same order, so an enum
 * value cast to int is the index of its definition. The column() overloads go from enum to
 * definition, and scoreBIndex goes from a name to a ScoreB index. ScoreStore sizes its row arrays
 * from the two counts, so enum, count and array have to change together.
 */
#pragma once

#include <QLatin1StringView>

#include <array>

// Column kinds of the store's tables; every column may hold NULL.
enum class ColumnKind { Integer, Boolean, Text };

// An aggregate of literal members, which lets the tables below be built at compile time. The name
// is a view and owns no text, so it must point at storage that outlives it, as the string literals
// here do.
struct ColumnDef
{
    QLatin1StringView name;
    ColumnKind kind;
    int size; // characters, for text columns; 0 otherwise
};

// ScoreB's columns, in the fixed order the program reaches them by.
enum class ScoreBField : int {
    // Values run from 0 without gaps: DiverA is 4, J1 is 12 and TeamEvent is 68, one less than
    // ScoreBColumnCount. Inserting or moving a name shifts all those after it, so the ScoreB array
    // needs the same edit at the same place.
    NewEvent, ERound, EAttempt, EStart, DiverA, SurnameA, DiverB, SurnameB, DiveNo, Position,
    Tariff, Board, J1, J2, J3, J4, J5, J6, J7, J8, J9, J10, J11, JTot, Points, CumPoints,
    SBMode, Place, Needs, Predict, BackGrnd, AText, BText, Labels, M1, M2, M3, M4, M5, M6, M7,
    M8, Synch, Tots, ShowRank, Jdgs, Penalty, Station, Stations, FirstNameA, TeamA, TeamCodeA,
    FirstNameB, TeamB, TeamCodeB, EventTitle, DiveDescription, MeetTitle, NoOfRounds,
    NoOfDivers, ShortDiveName, ShortTitle, TeamA2, TeamCodeA2, TeamB2, TeamCodeB2, SecsPerDive,
    DoNotRank, TeamEvent
};

// TempResult's columns, in the fixed order rows are inserted in.
enum class TempResultField : int { Place, Score, StartOrder, Round, Name, TCode };

namespace ScoreTables {

inline constexpr QLatin1StringView ScoreBName{"ScoreB"};
inline constexpr QLatin1StringView TempResultName{"TempResult"};

// Must equal the number of names in ScoreBField. Nothing here ties the two together at compile
// time.
inline constexpr int ScoreBColumnCount = 69;
inline constexpr int TempResultColumnCount = 6;

using namespace Qt::Literals::StringLiterals;

// Entry n describes the ScoreBField whose value is n. Too many entries fail to compile, but too
// few do not: the rest are filled with an empty name, kind Integer and size 0. Swapped entries
// also compile, and column() would then give the wrong kind and size.
inline constexpr std::array<ColumnDef, ScoreBColumnCount> ScoreB{{
    {"NewEvent"_L1, ColumnKind::Boolean, 0},  {"ERound"_L1, ColumnKind::Integer, 0},
    {"EAttempt"_L1, ColumnKind::Integer, 0},  {"EStart"_L1, ColumnKind::Integer, 0},
    {"DiverA"_L1, ColumnKind::Text, 50},      {"SurnameA"_L1, ColumnKind::Text, 20},
    {"DiverB"_L1, ColumnKind::Text, 50},      {"SurnameB"_L1, ColumnKind::Text, 20},
    {"DiveNo"_L1, ColumnKind::Text, 4},       {"Position"_L1, ColumnKind::Text, 1},
    {"Tariff"_L1, ColumnKind::Text, 3},       {"Board"_L1, ColumnKind::Text, 3},
    {"J1"_L1, ColumnKind::Text, 3},           {"J2"_L1, ColumnKind::Text, 3},
    {"J3"_L1, ColumnKind::Text, 3},           {"J4"_L1, ColumnKind::Text, 3},
    {"J5"_L1, ColumnKind::Text, 3},           {"J6"_L1, ColumnKind::Text, 3},
    {"J7"_L1, ColumnKind::Text, 3},           {"J8"_L1, ColumnKind::Text, 3},
    {"J9"_L1, ColumnKind::Text, 3},           {"J10"_L1, ColumnKind::Text, 3},
    {"J11"_L1, ColumnKind::Text, 3},          {"JTot"_L1, ColumnKind::Text, 4},
    {"Points"_L1, ColumnKind::Text, 7},       {"CumPoints"_L1, ColumnKind::Text, 7},
    {"SBMode"_L1, ColumnKind::Integer, 0},    {"Place"_L1, ColumnKind::Text, 4},
    {"Needs"_L1, ColumnKind::Text, 20},       {"Predict"_L1, ColumnKind::Text, 20},
    {"BackGrnd"_L1, ColumnKind::Integer, 0},  {"AText"_L1, ColumnKind::Integer, 0},
    {"BText"_L1, ColumnKind::Integer, 0},     {"Labels"_L1, ColumnKind::Integer, 0},
    {"M1"_L1, ColumnKind::Text, 30},          {"M2"_L1, ColumnKind::Text, 30},
    {"M3"_L1, ColumnKind::Text, 30},          {"M4"_L1, ColumnKind::Text, 30},
    {"M5"_L1, ColumnKind::Text, 30},          {"M6"_L1, ColumnKind::Text, 30},
    {"M7"_L1, ColumnKind::Text, 30},          {"M8"_L1, ColumnKind::Text, 30},
    {"Synch"_L1, ColumnKind::Boolean, 0},     {"Tots"_L1, ColumnKind::Boolean, 0},
    {"ShowRank"_L1, ColumnKind::Boolean, 0},  {"Jdgs"_L1, ColumnKind::Integer, 0},
    {"Penalty"_L1, ColumnKind::Integer, 0},   {"Station"_L1, ColumnKind::Integer, 0},
    {"Stations"_L1, ColumnKind::Text, 1},     {"FirstNameA"_L1, ColumnKind::Text, 30},
    {"TeamA"_L1, ColumnKind::Text, 30},       {"TeamCodeA"_L1, ColumnKind::Text, 4},
    {"FirstNameB"_L1, ColumnKind::Text, 30},  {"TeamB"_L1, ColumnKind::Text, 30},
    {"TeamCodeB"_L1, ColumnKind::Text, 4},    {"EventTitle"_L1, ColumnKind::Text, 50},
    {"DiveDescription"_L1, ColumnKind::Text, 55}, {"MeetTitle"_L1, ColumnKind::Text, 50},
    {"NoOfRounds"_L1, ColumnKind::Integer, 0}, {"NoOfDivers"_L1, ColumnKind::Integer, 0},
    {"ShortDiveName"_L1, ColumnKind::Text, 30}, {"ShortTitle"_L1, ColumnKind::Text, 20},
    {"TeamA2"_L1, ColumnKind::Text, 30},      {"TeamCodeA2"_L1, ColumnKind::Text, 4},
    {"TeamB2"_L1, ColumnKind::Text, 30},      {"TeamCodeB2"_L1, ColumnKind::Text, 4},
    {"SecsPerDive"_L1, ColumnKind::Text, 4},  {"DoNotRank"_L1, ColumnKind::Boolean, 0},
    {"TeamEvent"_L1, ColumnKind::Integer, 0},
}};

// Follows TempResultField in the same way: Score is 1, so its entry is the second, text of up to 8
// characters.
inline constexpr std::array<ColumnDef, TempResultColumnCount> TempResult{{
    {"Place"_L1, ColumnKind::Integer, 0},
    {"Score"_L1, ColumnKind::Text, 8},
    {"StartOrder"_L1, ColumnKind::Integer, 0},
    {"Round"_L1, ColumnKind::Integer, 0},
    {"Name"_L1, ColumnKind::Text, 50},
    {"TCode"_L1, ColumnKind::Text, 9},
}};

// The enum type picks the table, which matters for names both enums have: ScoreBField::Place gives
// a text column of size 4, TempResultField::Place an integer one. The index is not range-checked,
// so a number cast to the enum must be checked first.
constexpr const ColumnDef &column(ScoreBField field) { return ScoreB[static_cast<int>(field)]; }
constexpr const ColumnDef &column(TempResultField field) { return TempResult[static_cast<int>(field)]; }

// The place of a ScoreB column by name, letter case ignored; -1 when there is none.
int scoreBIndex(QLatin1StringView name);
int scoreBIndex(const QString &name);

} // namespace ScoreTables
