#include "FaultMode.h"

#include "MalformedRecord.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

struct KindName
{
    FaultMode::Kind kind;
    QLatin1StringView name;
};

constexpr std::array<KindName, 13> KindNames{{
    {FaultMode::Kind::None, "none"_L1},
    {FaultMode::Kind::Refuse, "refuse"_L1},
    {FaultMode::Kind::DropConnect, "drop-connect"_L1},
    {FaultMode::Kind::Silent, "silent"_L1},
    {FaultMode::Kind::CloseBeforeLength, "close-before-length"_L1},
    {FaultMode::Kind::CloseMidContent, "close-mid-content"_L1},
    {FaultMode::Kind::ZeroLength, "zero-length"_L1},
    {FaultMode::Kind::NegativeLength, "negative-length"_L1},
    {FaultMode::Kind::ExtraBytes, "extra-bytes"_L1},
    {FaultMode::Kind::HugeLength, "huge-length"_L1},
    {FaultMode::Kind::Delay, "delay"_L1},
    {FaultMode::Kind::Drip, "drip"_L1},
    {FaultMode::Kind::BadRecord, "bad-record"_L1},
}};

[[noreturn]] void fail(const QString &message)
{
    throw std::invalid_argument(message.toStdString());
}

int wholeNumber(const QString &text, int low, int high, const QString &what)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        fail(u"%1 wants a whole number from %2 to %3, not '%4'"_s.arg(what).arg(low).arg(high).arg(text));
    return value;
}

} // namespace

FaultMode FaultMode::parse(const QString &text)
{
    static const QRegularExpression separators(u"[\\s:=]+"_s);
    const QStringList parts = text.trimmed().split(separators, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        fail(u"no fault mode given"_s);
    if (parts.size() > 2)
        fail(u"fault '%1' has more than one argument"_s.arg(text));

    FaultMode mode;
    const auto found = std::find_if(KindNames.begin(), KindNames.end(),
                                    [&](const KindName &k) { return parts[0] == k.name; });
    if (found == KindNames.end())
        fail(u"unknown fault mode '%1'"_s.arg(parts[0]));
    mode.m_kind = found->kind;
    const QString argument = parts.value(1);

    switch (mode.m_kind) {
    case Kind::Delay:
        if (argument.isEmpty())
            fail(u"fault delay needs milliseconds"_s);
        mode.m_number = wholeNumber(argument, 0, 3600000, u"fault delay"_s);
        break;
    case Kind::Drip:
        mode.m_number = argument.isEmpty() ? 100 : wholeNumber(argument, 1, 60000, u"fault drip"_s);
        break;
    case Kind::CloseBeforeLength:
        mode.m_number = argument.isEmpty() ? 2 : wholeNumber(argument, 0, 3, u"fault close-before-length"_s);
        break;
    case Kind::BadRecord:
        mode.m_word = argument.isEmpty() ? MalformedRecord::kinds().first() : argument;
        if (!MalformedRecord::kinds().contains(mode.m_word))
            fail(u"fault bad-record knows %1, not '%2'"_s.arg(MalformedRecord::kinds().join(u", "_s), argument));
        break;
    default:
        if (!argument.isEmpty())
            fail(u"fault %1 takes no argument"_s.arg(parts[0]));
        break;
    }
    return mode;
}

QString FaultMode::text() const
{
    const auto found = std::find_if(KindNames.begin(), KindNames.end(),
                                    [&](const KindName &k) { return k.kind == m_kind; });
    QString result = found->name;
    if (m_kind == Kind::Delay || m_kind == Kind::CloseBeforeLength || m_kind == Kind::Drip)
        result += u' ' + QString::number(m_number);
    else if (m_kind == Kind::BadRecord)
        result += u' ' + m_word;
    return result;
}
