#include "console/LocaleLanguage.h"

#include <QHash>

namespace {

const QHash<QLocale::Language, int> &primaryIds()
{
    // Windows LANG_* values; Qt has several languages where Windows has one
    // (Serbian, Bosnian and Croatian share 26; both Norwegians share 20).
    static const QHash<QLocale::Language, int> ids = {
        {QLocale::C, 9}, // no locale set: English
        {QLocale::Arabic, 1}, {QLocale::Bulgarian, 2}, {QLocale::Catalan, 3},
        {QLocale::Chinese, 4}, {QLocale::Czech, 5}, {QLocale::Danish, 6},
        {QLocale::German, 7}, {QLocale::Greek, 8}, {QLocale::English, 9},
        {QLocale::Spanish, 10}, {QLocale::Finnish, 11}, {QLocale::French, 12},
        {QLocale::Hebrew, 13}, {QLocale::Hungarian, 14}, {QLocale::Icelandic, 15},
        {QLocale::Italian, 16}, {QLocale::Japanese, 17}, {QLocale::Korean, 18},
        {QLocale::Dutch, 19}, {QLocale::NorwegianBokmal, 20}, {QLocale::NorwegianNynorsk, 20},
        {QLocale::Polish, 21}, {QLocale::Portuguese, 22}, {QLocale::Romansh, 23},
        {QLocale::Romanian, 24}, {QLocale::Russian, 25}, {QLocale::Croatian, 26},
        {QLocale::Serbian, 26}, {QLocale::Bosnian, 26}, {QLocale::Slovak, 27},
        {QLocale::Albanian, 28}, {QLocale::Swedish, 29}, {QLocale::Thai, 30},
        {QLocale::Turkish, 31}, {QLocale::Urdu, 32}, {QLocale::Indonesian, 33},
        {QLocale::Ukrainian, 34}, {QLocale::Belarusian, 35}, {QLocale::Slovenian, 36},
        {QLocale::Estonian, 37}, {QLocale::Latvian, 38}, {QLocale::Lithuanian, 39},
        {QLocale::Tajik, 40}, {QLocale::Persian, 41}, {QLocale::Vietnamese, 42},
        {QLocale::Armenian, 43}, {QLocale::Azerbaijani, 44}, {QLocale::Basque, 45},
        {QLocale::UpperSorbian, 46}, {QLocale::LowerSorbian, 46}, {QLocale::Macedonian, 47},
        {QLocale::Tswana, 50}, {QLocale::Xhosa, 52}, {QLocale::Zulu, 53},
        {QLocale::Afrikaans, 54}, {QLocale::Georgian, 55}, {QLocale::Faroese, 56},
        {QLocale::Hindi, 57}, {QLocale::Maltese, 58}, {QLocale::NorthernSami, 59},
        {QLocale::Irish, 60}, {QLocale::Malay, 62}, {QLocale::Kazakh, 63},
        {QLocale::Kyrgyz, 64}, {QLocale::Swahili, 65}, {QLocale::Turkmen, 66},
        {QLocale::Uzbek, 67}, {QLocale::Tatar, 68}, {QLocale::Bangla, 69},
        {QLocale::Punjabi, 70}, {QLocale::Gujarati, 71}, {QLocale::Odia, 72},
        {QLocale::Tamil, 73}, {QLocale::Telugu, 74}, {QLocale::Kannada, 75},
        {QLocale::Malayalam, 76}, {QLocale::Assamese, 77}, {QLocale::Marathi, 78},
        {QLocale::Sanskrit, 79}, {QLocale::Mongolian, 80}, {QLocale::Tibetan, 81},
        {QLocale::Welsh, 82}, {QLocale::Khmer, 83}, {QLocale::Lao, 84},
        {QLocale::Galician, 86}, {QLocale::Konkani, 87}, {QLocale::Syriac, 90},
        {QLocale::Sinhala, 91}, {QLocale::Inuktitut, 93}, {QLocale::Amharic, 94},
        {QLocale::Nepali, 97}, {QLocale::WesternFrisian, 98}, {QLocale::Pashto, 99},
        {QLocale::Filipino, 100}, {QLocale::Divehi, 101}, {QLocale::Hausa, 104},
        {QLocale::Yoruba, 106}, {QLocale::Quechua, 107}, {QLocale::NorthernSotho, 108},
        {QLocale::Bashkir, 109}, {QLocale::Luxembourgish, 110}, {QLocale::Kalaallisut, 111},
        {QLocale::Igbo, 112}, {QLocale::Tigrinya, 115}, {QLocale::Mapuche, 122},
        {QLocale::Mohawk, 124}, {QLocale::Breton, 126}, {QLocale::Uyghur, 128},
        {QLocale::Maori, 129}, {QLocale::Occitan, 130}, {QLocale::Corsican, 131},
        {QLocale::Sakha, 133}, {QLocale::Kinyarwanda, 135}, {QLocale::Wolof, 136},
        {QLocale::Gaelic, 145}, {QLocale::CentralKurdish, 146},
    };
    return ids;
}

} // namespace

int LocaleLanguage::primaryLanguageId(QLocale::Language language)
{
    return primaryIds().value(language, 0);
}

int LocaleLanguage::languageNumberForPrimary(int primaryLanguageId)
{
    switch (primaryLanguageId) {
    case 4: return 13;  // Chinese
    case 5: return 19;  // Czech
    case 6: return 9;   // Danish
    case 7: return 4;   // German
    case 10: return 5;  // Spanish
    case 12: return 3;  // French
    case 16: return 6;  // Italian
    case 19: return 2;  // Dutch
    case 20: return 14; // Norwegian
    case 21: return 12; // Polish
    case 25: return 11; // Russian
    case 26: return 7;  // Croatian
    case 29: return 10; // Swedish
    case 31: return 8;  // Turkish
    default: return 1;  // English
    }
}

int LocaleLanguage::languageNumber(const QLocale &locale)
{
    return languageNumberForPrimary(primaryLanguageId(locale.language()));
}
