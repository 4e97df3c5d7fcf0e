#pragma once

#include <QString>

#include <cstdint>

class SettingsFile;

// The three colours every overlay is drawn in.
enum class OverlayColour { Back, Text, Penalty };

// The general settings the program reads at start-up and writes back at exit.
struct OperatorSettings
{
    static constexpr std::int32_t DefaultColourBack = 12639424; // 0xC0DCC0, pale green
    static constexpr std::int32_t DefaultColourText = 0;        // black
    static constexpr std::int32_t DefaultColourPenalty = 255;   // red
    static inline const QString DefaultLanguages = QStringLiteral("1110111100111100001");

    // Colours are Windows colour values: red in the lowest byte, then green, then blue.
    std::int32_t ColourBack = DefaultColourBack;
    std::int32_t ColourText = DefaultColourText;
    std::int32_t ColourPenalty = DefaultColourPenalty;
    bool ShowStartList = false;
    bool ShowRankList = false;
    bool ShowJudgePanel = false;
    std::int32_t LanguageNumber = 0; // 0: choose from the user's locale
    QString EnabledLanguages = DefaultLanguages;

    // Reads every key in the order the program has always read them, then
    // brings EnabledLanguages to 19 flags.
    void readFrom(const SettingsFile &file);
    // Writes every key back, then removes the colours' former place in [General].
    void writeTo(SettingsFile &file) const;

    static QString normalisedLanguages(QString flags);

    std::int32_t colour(OverlayColour which) const;
    std::int32_t &colour(OverlayColour which);
};

// The top and left edge of an overlay window, kept in its own section.
struct WindowPosition
{
    int top = 100;
    int left = 100;

    static WindowPosition readFrom(const SettingsFile &file, const QString &section);
    void writeTo(SettingsFile &file, const QString &section) const;
};
