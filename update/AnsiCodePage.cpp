/*
 * Finds a locale's code page by walking a constant table from top to bottom, and turns the number
 * into the name that iconv_open() is given. The two steps are separate: AnsiDecoder keeps the
 * number and asks for the name on each decode. Nothing is cached or changed between calls, so they
 * can come in any order.
 */
#include "update/AnsiCodePage.h"

#include <array>

namespace {

// One rule of the table. Language and script decide a match; the locale's territory is not
// compared, so it counts only through the script QLocale reports.
struct Row
{
    QLocale::Language language;
    QLocale::Script script; // AnyScript: every script of the language
    int codePage;
};

// Rows with a script come before the language's catch-all row.
constexpr std::array rows{
    Row{QLocale::Serbian, QLocale::LatinScript, 1250},
    Row{QLocale::Serbian, QLocale::AnyScript, 1251},
    Row{QLocale::Bosnian, QLocale::CyrillicScript, 1251},
    Row{QLocale::Bosnian, QLocale::AnyScript, 1250},
    Row{QLocale::Azerbaijani, QLocale::CyrillicScript, 1251},
    Row{QLocale::Azerbaijani, QLocale::LatinScript, 1254},
    Row{QLocale::Uzbek, QLocale::CyrillicScript, 1251},
    Row{QLocale::Uzbek, QLocale::LatinScript, 1254},
    Row{QLocale::Mongolian, QLocale::MongolianScript, 936},
    Row{QLocale::Mongolian, QLocale::AnyScript, 1251},
    Row{QLocale::Chinese, QLocale::TraditionalHanScript, 950},
    Row{QLocale::Chinese, QLocale::AnyScript, 936},
    Row{QLocale::Punjabi, QLocale::ArabicScript, 1256},
    Row{QLocale::Sindhi, QLocale::ArabicScript, 1256},

    Row{QLocale::Albanian, QLocale::AnyScript, 1250},
    Row{QLocale::Croatian, QLocale::AnyScript, 1250},
    Row{QLocale::Czech, QLocale::AnyScript, 1250},
    Row{QLocale::Hungarian, QLocale::AnyScript, 1250},
    Row{QLocale::Polish, QLocale::AnyScript, 1250},
    Row{QLocale::Romanian, QLocale::AnyScript, 1250},
    Row{QLocale::Slovak, QLocale::AnyScript, 1250},
    Row{QLocale::Slovenian, QLocale::AnyScript, 1250},
    Row{QLocale::Turkmen, QLocale::AnyScript, 1250},

    Row{QLocale::Russian, QLocale::AnyScript, 1251},
    Row{QLocale::Ukrainian, QLocale::AnyScript, 1251},
    Row{QLocale::Belarusian, QLocale::AnyScript, 1251},
    Row{QLocale::Bulgarian, QLocale::AnyScript, 1251},
    Row{QLocale::Macedonian, QLocale::AnyScript, 1251},
    Row{QLocale::Kazakh, QLocale::AnyScript, 1251},
    Row{QLocale::Kyrgyz, QLocale::AnyScript, 1251},
    Row{QLocale::Tatar, QLocale::AnyScript, 1251},
    Row{QLocale::Bashkir, QLocale::AnyScript, 1251},
    Row{QLocale::Sakha, QLocale::AnyScript, 1251},
    Row{QLocale::Tajik, QLocale::AnyScript, 1251},

    Row{QLocale::Greek, QLocale::AnyScript, 1253},
    Row{QLocale::Turkish, QLocale::AnyScript, 1254},
    Row{QLocale::Hebrew, QLocale::AnyScript, 1255},

    Row{QLocale::Arabic, QLocale::AnyScript, 1256},
    Row{QLocale::Persian, QLocale::AnyScript, 1256},
    Row{QLocale::Urdu, QLocale::AnyScript, 1256},
    Row{QLocale::Uyghur, QLocale::AnyScript, 1256},
    Row{QLocale::Pashto, QLocale::AnyScript, 1256},
    Row{QLocale::CentralKurdish, QLocale::AnyScript, 1256},

    Row{QLocale::Estonian, QLocale::AnyScript, 1257},
    Row{QLocale::Latvian, QLocale::AnyScript, 1257},
    Row{QLocale::Lithuanian, QLocale::AnyScript, 1257},

    Row{QLocale::Vietnamese, QLocale::AnyScript, 1258},
    Row{QLocale::Thai, QLocale::AnyScript, 874},
    Row{QLocale::Japanese, QLocale::AnyScript, 932},
    Row{QLocale::Korean, QLocale::AnyScript, 949},
};

} // namespace

// The first matching row wins, which is why the row order matters. Serbian in Latin script stops
// at its own row with 1250; Serbian in Cyrillic fails that row's script test and takes 1251 from
// the next. With the two rows swapped, both would get 1251.
int AnsiCodePage::forLocale(const QLocale &locale)
{
    for (const Row &row : rows) {
        if (row.language == locale.language()
            && (row.script == QLocale::AnyScript || row.script == locale.script()))
            return row.codePage;
    }
    // Also reached by a listed language in a script that has no row: Punjabi is listed for Arabic
    // script only, so in Gurmukhi it ends here.
    return Western;
}

// The number is not checked against the table. A name the C library does not know shows up later,
// when decode() cannot open the converter and throws AppError.
QByteArray AnsiCodePage::converterName(int codePage)
{
    return "CP" + QByteArray::number(codePage);
}
