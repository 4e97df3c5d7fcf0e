#pragma once

#include <QLocale>

// Chooses the interface language from the user's locale when none was chosen yet.
class LocaleLanguage
{
public:
    // The Windows primary language identifier (low ten bits of a language
    // identifier) of a locale language; English for the C locale, 0 for a
    // language Windows has no identifier for.
    static int primaryLanguageId(QLocale::Language language);
    // The interface language number for a primary language identifier.
    static int languageNumberForPrimary(int primaryLanguageId);
    static int languageNumber(const QLocale &locale);
};
