#pragma once

#include "support/TestData.h"

#include <QFile>
#include <QString>
#include <QStringList>

// The host simulator's sample competition as a replay file, and its records.
namespace SampleReplay {

inline QString path()
{
    return TestData::sourceDir() + QStringLiteral("/tools/hostsim/sample-competition.txt");
}

// Its records in order, without comments and blank lines: record n is the
// simulator's goto n + 1.
inline QStringList records()
{
    QFile file(path());
    QStringList records;
    if (!file.open(QIODevice::ReadOnly))
        return records;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString &line : lines)
        if (!line.trimmed().isEmpty() && !line.startsWith(u'#'))
            records.append(line.trimmed());
    return records;
}

} // namespace SampleReplay
