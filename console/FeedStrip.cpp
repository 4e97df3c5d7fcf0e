#include "console/FeedStrip.h"

#include "link/FeedStatus.h"
#include "relay/RelayStatus.h"

#include <QLabel>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int LineLeft = 8;
constexpr int LineWidth = 204;
constexpr int LineHeight = 15;

QString kindText(FeedStatus::Kind kind, const FeedStrip::Text &text)
{
    switch (kind) {
    case FeedStatus::Kind::Dive: return text(u"IDS_16"_s);
    case FeedStatus::Kind::RankList: return text(u"IDS_17"_s);
    case FeedStatus::Kind::StartList: return text(u"IDS_18"_s);
    case FeedStatus::Kind::JudgePanel: return text(u"IDS_19"_s);
    case FeedStatus::Kind::Other: break;
    }
    return text(u"IDS_20"_s);
}

QString clockText(const QDateTime &at)
{
    return at.toString(u"HH:mm:ss"_s);
}
} // namespace

const QColor &FeedStrip::warningColour()
{
    static const QColor amber(255, 204, 92);
    return amber;
}

const QColor &FeedStrip::failureColour()
{
    static const QColor darkRed(176, 0, 0);
    return darkRed;
}

FeedStrip::FeedStrip(const FeedStatus &feed, Text text, QWidget *parent, const RelayStatus *relay)
    : QFrame(parent), m_feed(feed), m_relay(relay), m_text(std::move(text))
{
    setObjectName(u"pnlFeed"_s);
    setAutoFillBackground(true);
    auto *rule = new QFrame(this);
    rule->setObjectName(u"pnlFeedRule"_s);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(0, 0, parent ? parent->width() : 220, 2);
    lblFeedHost = makeLine("lblFeedHost", 6);
    lblFeedUpdate = makeLine("lblFeedUpdate", 22);
    lblFeedAge = makeLine("lblFeedAge", 38);
    lblFeedFailure = makeLine("lblFeedFailure", 54);
    lblFeedReason = makeLine("lblFeedReason", 70);
}

QLabel *FeedStrip::makeLine(const char *name, int top)
{
    auto *line = new QLabel(this);
    line->setObjectName(QLatin1String(name));
    line->setTextFormat(Qt::PlainText);
    line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter | Qt::AlignAbsolute);
    line->setGeometry(LineLeft, top, LineWidth, LineHeight);
    return line;
}

QString FeedStrip::duration(qint64 seconds, const Text &text)
{
    if (seconds < 60)
        return text(u"IDS_23"_s).arg(seconds);
    if (seconds < 3600)
        return text(u"IDS_24"_s).arg(seconds / 60).arg(seconds % 60);
    return text(u"IDS_25"_s).arg(seconds / 3600).arg(seconds / 60 % 60);
}

FeedStrip::Lines FeedStrip::lines(const FeedStatus &feed, const Text &text, const RelayStatus *relay)
{
    Lines lines;
    const bool relayOn = relay && relay->role() != RelaySettings::Role::Off;
    if (relayOn && relay->role() == RelaySettings::Role::Follow)
        lines.host = text(relay->isConnected() ? u"IDS_31"_s : u"IDS_32"_s).arg(relay->topicUrl());
    else
        lines.host = text(u"IDS_10"_s).arg(feed.hostFilter().isEmpty() ? text(u"IDS_11"_s) : feed.hostFilter());
    if (const auto &update = feed.lastUpdate()) {
        const QString kind = kindText(update->kind, text);
        if (update->restored)
            lines.update = text(u"IDS_30"_s).arg(kind);
        else
            lines.update = update->host.isEmpty() ? kind : text(u"IDS_13"_s).arg(kind, update->host);
        const qint64 seconds = feed.secondsSinceUpdate();
        lines.silent = feed.isSilent();
        const QString ago = duration(seconds, text);
        lines.age = text(lines.silent ? u"IDS_15"_s : u"IDS_14"_s).arg(clockText(update->at), ago);
    } else {
        lines.update = text(u"IDS_12"_s);
    }
    if (const auto &failure = feed.lastFailure()) {
        lines.failure = text(u"IDS_22"_s).arg(clockText(failure->at), failure->host.isEmpty() ? u"?"_s : failure->host);
        lines.reason = failure->reason;
        lines.failing = !feed.lastUpdate() || feed.lastUpdate()->at <= failure->at;
    } else {
        lines.failure = text(u"IDS_21"_s);
    }
    // A relay that cannot reach its broker is the failure that matters now.
    if (relayOn && !relay->isConnected() && relay->lastProblem() != RelayClient::Problem::None) {
        lines.failure = text(u"IDS_33"_s).arg(clockText(relay->since()));
        lines.reason = relay->lastError();
        lines.failing = true;
    } else if (relayOn && relay->role() == RelaySettings::Role::Publish && relay->isConnected()
               && lines.reason.isEmpty()) {
        lines.reason = text(u"IDS_34"_s).arg(relay->topicUrl());
    }
    return lines;
}

void FeedStrip::setLine(QLabel *label, const QString &text)
{
    Cut cut{text, label->font(), label->width()};
    Cut &last = m_cuts[label];
    if (last == cut)
        return;
    last = std::move(cut);
    // Host names and the networking layer's reasons can be long: cut to the
    // line, the whole text in the tooltip.
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, label->width());
    if (label->text() != shown)
        label->setText(shown);
    label->setToolTip(shown != text ? text : QString());
}

void FeedStrip::refresh()
{
    const Lines now = lines(m_feed, m_text, m_relay);
    setLine(lblFeedHost, now.host);
    setLine(lblFeedUpdate, now.update);
    setLine(lblFeedAge, now.age);
    setLine(lblFeedFailure, now.failure);
    setLine(lblFeedReason, now.reason);

    // The strip ticks once a second: a palette set again, even unchanged,
    // would repaint the lines each time.
    const QColor lineColour = now.failing ? failureColour() : palette().color(QPalette::WindowText);
    for (QLabel *line : {lblFeedFailure, lblFeedReason}) {
        if (line->palette().color(QPalette::WindowText) == lineColour)
            continue;
        QPalette colours = line->palette();
        colours.setColor(QPalette::WindowText, lineColour);
        line->setPalette(colours);
    }
    if (now.silent != m_warning) {
        m_warning = now.silent;
        QPalette colours = palette();
        colours.setColor(QPalette::Window, m_warning ? warningColour() : parentWidget()->palette().color(QPalette::Window));
        setPalette(colours);
    }
}
