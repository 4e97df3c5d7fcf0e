#pragma once

#include <QByteArray>
#include <QLocale>

// The ANSI code page that Windows sets for a system locale: what an update
// file without a byte-order mark is written in.
class AnsiCodePage
{
public:
    // 1252 for every locale that has no code page of its own, as for the
    // Unicode-only locales, whose text a host would not write without a mark.
    static constexpr int Western = 1252;

    static int forLocale(const QLocale &locale);
    // The C library converter's name for a code page, e.g. "CP1252".
    static QByteArray converterName(int codePage);
};
