#pragma once

// The feed scenarios the status strip and the pages' state are both tried
// on: a clock the test moves by hand, and steps that tell the data module's
// feed status what happened, as the transfer and the host dialog would.
#include "core/DiveDM.h"

#include <QDateTime>
#include <QStringList>

#include <functional>

class FeedClock
{
public:
    static QDateTime start() { return QDateTime(QDate(2025, 6, 14), QTime(14, 3, 34)); }
    QDateTime now = start();
    std::function<QDateTime()> function()
    {
        return [this] { return now; };
    }
};

// Steps, applied in order:
//   "update HOST MODE"      an update record of MODE imported from HOST
//   "restore SECONDS MODE"  a record of MODE restored at start from a file SECONDS old
//   "fail HOST REASON..."   a transfer from HOST failed for REASON
//   "wait SECONDS"          time passes
//   "filter HOST", "all"    the host dialog's selection
inline void applyFeedSteps(TDM &dm, FeedClock &clock, const QStringList &steps)
{
    for (const QString &step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString &verb = words.at(0);
        if (verb == QLatin1String("update"))
            dm.feed().noteUpdate(words.at(1), words.at(2).toInt());
        else if (verb == QLatin1String("restore"))
            dm.feed().noteRestored(clock.now.addSecs(-words.at(1).toInt()), words.at(2).toInt());
        else if (verb == QLatin1String("fail"))
            dm.feed().noteFailure(words.at(1), words.mid(2).join(QLatin1Char(' ')));
        else if (verb == QLatin1String("wait"))
            clock.now = clock.now.addSecs(words.at(1).toInt());
        else if (verb == QLatin1String("filter"))
            dm.setHostFilter(words.at(1));
        else if (verb == QLatin1String("all"))
            dm.setHostFilter(QString());
        else
            qFatal("unknown feed step %s", qPrintable(step));
    }
}
