#pragma once

#include <QString>
#include <QStringList>

// The bundled sample meet: a made-up women's 1 m springboard, men's 3 m
// synchro and a masters exhibition that is not ranked, as the records a host
// sends while they run. Everyone and everything in it is invented.
class SampleCompetition
{
public:
    static QStringList records();
    // The replay file: a comment block, then one record a line.
    static QString fileText();
    static void write(const QString &path); // throws std::runtime_error
};
