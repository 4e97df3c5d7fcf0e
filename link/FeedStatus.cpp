#include "link/FeedStatus.h"

#include "core/LogCategories.h"

#include <QTimeZone>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

FeedStatus::FeedStatus(const QString &hostFilter, Clock clock, QObject *parent)
    : QObject(parent), m_hostFilter(hostFilter), m_clock(std::move(clock))
{
    if (!m_clock) {
        // The local time with its offset fixed, so that showing it later
        // needs no look-up; the zone is read once, since the C library reads
        // the system's zone file again at every conversion.
        m_clock = [] {
            static const QTimeZone zone = QTimeZone::systemTimeZone();
            const QDateTime utc = QDateTime::currentDateTimeUtc();
            return utc.toOffsetFromUtc(zone.offsetFromUtc(utc));
        };
    }
    m_silence.setSingleShot(true);
    // One second past the threshold, so that the strict "longer than" holds
    // when it fires.
    m_silence.setInterval((SilenceThresholdSeconds + 1) * 1000);
    connect(&m_silence, &QTimer::timeout, this, &FeedStatus::changed);
}

FeedStatus::Kind FeedStatus::kindOf(qint32 mode)
{
    switch (mode) {
    case 1: return Kind::Dive;
    case 2: return Kind::RankList;
    case 6: return Kind::StartList;
    case 7: return Kind::JudgePanel;
    default: return Kind::Other;
    }
}

QString FeedStatus::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Dive: return u"dive"_s;
    case Kind::RankList: return u"rankList"_s;
    case Kind::StartList: return u"startList"_s;
    case Kind::JudgePanel: return u"judgePanel"_s;
    case Kind::Other: break;
    }
    return u"other"_s;
}

void FeedStatus::hostFilterChanged()
{
    emit changed();
}

void FeedStatus::noteUpdate(const QString &host, qint32 mode)
{
    m_update = Update{host, now(), kindOf(mode), mode, false};
    m_silence.start();
    emit changed();
}

void FeedStatus::noteRestored(const QDateTime &fileTime, qint32 mode)
{
    m_update = Update{QString(), fileTime, kindOf(mode), mode, true};
    emit changed();
}

void FeedStatus::noteFailure(const QString &host, const QString &reason)
{
    m_failure = Failure{host, now(), reason};
    qCDebug(lcLink).nospace() << "update from " << host << " failed: " << reason;
    emit changed();
}

QDateTime FeedStatus::now() const
{
    return m_clock();
}

qint64 FeedStatus::secondsSinceUpdate() const
{
    if (!m_update)
        return -1;
    // A clock set back shows "just now" rather than a time to come.
    return std::max<qint64>(0, m_update->at.secsTo(now()));
}

bool FeedStatus::isSilent() const
{
    return m_update && !m_update->restored && secondsSinceUpdate() > SilenceThresholdSeconds;
}
