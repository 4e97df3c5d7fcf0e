/*
 * Moves the operator's general settings and the overlay windows' positions between plain structs
 * and a SettingsFile the caller passes in. Reading hands over a default with each key and ends by
 * filling up the language flags. Writing puts the colours under [Colours] first and only then
 * clears their former keys. The colour lookup gives callers one way to reach the three colour
 * members by kind.
 */
#include "core/OperatorSettings.h"

#include "core/SettingsFile.h"

namespace {
// Section and key names as stored in the settings file. Renaming one would leave values already
// saved under the old name unread.
const QString General = QStringLiteral("General");
const QString Colours = QStringLiteral("Colours");
const QString ClBack = QStringLiteral("ClBack");
const QString ClTextA = QStringLiteral("ClTextA");
const QString ClPenalty = QStringLiteral("ClPenalty");
const QString TWStart = QStringLiteral("TWStart");
const QString TWRank = QStringLiteral("TWRank");
const QString TWJudges = QStringLiteral("TWJudges");
const QString Language = QStringLiteral("Language");
const QString Languages = QStringLiteral("Languages");
const QString Top = QStringLiteral("Top");
const QString Left = QStringLiteral("Left");

constexpr qsizetype LanguageCount = 19;
} // namespace

void OperatorSettings::readFrom(const SettingsFile &file)
{
    ColourBack = file.readInteger(Colours, ClBack, DefaultColourBack);
    ColourText = file.readInteger(Colours, ClTextA, DefaultColourText);
    ColourPenalty = file.readInteger(Colours, ClPenalty, DefaultColourPenalty);
    ShowStartList = file.readBool(General, TWStart, false);
    ShowRankList = file.readBool(General, TWRank, false);
    ShowJudgePanel = file.readBool(General, TWJudges, false);
    LanguageNumber = file.readInteger(General, Language, 0);
    EnabledLanguages = normalisedLanguages(file.readString(General, Languages, DefaultLanguages));
}

void OperatorSettings::writeTo(SettingsFile &file) const
{
    file.writeInteger(General, Language, LanguageNumber);
    file.writeString(General, Languages, EnabledLanguages);
    file.writeInteger(Colours, ClBack, ColourBack);
    file.writeInteger(Colours, ClTextA, ColourText);
    file.writeInteger(Colours, ClPenalty, ColourPenalty);
    file.writeBool(General, TWStart, ShowStartList);
    file.writeBool(General, TWRank, ShowRankList);
    file.writeBool(General, TWJudges, ShowJudgePanel);
    // Older versions kept the colours in [General].
    if (file.valueExists(General, ClBack)) {
        // ClBack alone decides for all three keys. They go only after the current colours were
        // written above.
        file.deleteKey(General, ClBack);
        file.deleteKey(General, ClTextA);
        file.deleteKey(General, ClPenalty);
    }
}

QString OperatorSettings::normalisedLanguages(QString flags)
{
    // Missing flags leave their languages off, except the 19th, which a
    // short text leaves on.
    while (flags.size() < LanguageCount - 1)
        flags += u'0';
    // At most one flag is added here: "111" first grows by fifteen zeros to 18 flags, then gets a
    // final 1. Texts of 19 or more flags pass both loops unchanged.
    while (flags.size() < LanguageCount)
        flags += u'1';
    return flags;
}

WindowPosition WindowPosition::readFrom(const SettingsFile &file, const QString &section)
{
    WindowPosition position;
    // The fresh struct supplies the default, 100 for each edge, so the header stays the one place
    // that sets it.
    position.top = file.readInteger(section, Top, position.top);
    position.left = file.readInteger(section, Left, position.left);
    return position;
}

void WindowPosition::writeTo(SettingsFile &file, const QString &section) const
{
    file.writeInteger(section, Top, top);
    file.writeInteger(section, Left, left);
}

std::int32_t OperatorSettings::colour(OverlayColour which) const
{
    // The cast lets both overloads share one switch. The other overload must go on writing
    // nothing, since this object may be const.
    return const_cast<OperatorSettings *>(this)->colour(which);
}

std::int32_t &OperatorSettings::colour(OverlayColour which)
{
    switch (which) {
    case OverlayColour::Back: return ColourBack;
    case OverlayColour::Text: return ColourText;
    // Penalty leaves the switch so that every path ends in a return.
    case OverlayColour::Penalty: break;
    }
    return ColourPenalty;
}
