#pragma once

#include <QString>
#include <QStringList>

// Breaks a good update record in one of a few named ways, each of which a
// client's import must stop on.
class MalformedRecord
{
public:
    // place: an entry's place is not a number (DoNotRank forced false so it counts)
    // mode: the mode item is not a number
    // synch: the Synch item is empty
    // short: the record ends long before its entries would begin
    static const QStringList &kinds();
    static QString make(const QString &record, const QString &kind);
};
