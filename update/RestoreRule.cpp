#include "update/RestoreRule.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

RestoreRule::Verdict RestoreRule::verdict(const QDateTime &modified, const QDateTime &now)
{
    if (!modified.isValid())
        return Verdict::Missing;
    const qint64 ageMs = modified.msecsTo(now);
    if (ageMs < 0)
        return Verdict::AheadOfClock;
    return ageMs <= MostAgeSeconds * 1000 ? Verdict::Recent : Verdict::TooOld;
}

RestoreRule::Finding RestoreRule::check(const QString &path, const QDateTime &now)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    Finding finding;
    finding.modified = info.lastModified();
    finding.verdict = verdict(finding.modified, now);
    finding.ageSeconds = finding.modified.secsTo(now);
    return finding;
}

QString RestoreRule::describe(const Finding &finding)
{
    switch (finding.verdict) {
    case Verdict::Missing: return u"there is no update file"_s;
    case Verdict::Recent: return u"%1 s old"_s.arg(finding.ageSeconds);
    case Verdict::TooOld:
        return u"%1 s old, more than %2 s"_s.arg(finding.ageSeconds).arg(MostAgeSeconds);
    case Verdict::AheadOfClock:
        return u"%1 s ahead of the clock (its time %2)"_s.arg(-finding.ageSeconds)
            .arg(finding.modified.toString(Qt::ISODate));
    }
    return {};
}
