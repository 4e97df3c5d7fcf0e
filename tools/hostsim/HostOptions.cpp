#include "HostOptions.h"

#include <QCommandLineParser>
#include <QHostInfo>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::invalid_argument(message.toStdString());
}

QHostAddress ipv4Address(const QString &text, const QString &option)
{
    QHostAddress address;
    if (address.setAddress(text))
        return address;
    const QHostInfo info = QHostInfo::fromName(text);
    for (const QHostAddress &found : info.addresses()) {
        if (found.protocol() == QAbstractSocket::IPv4Protocol)
            return found;
    }
    fail(u"--%1: '%2' is no IPv4 address and resolves to none"_s.arg(option, text));
}

quint16 port(const QCommandLineParser &parser, const QString &option, quint16 fallback)
{
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    const uint value = parser.value(option).toUInt(&ok);
    if (!ok || value == 0 || value > 65535)
        fail(u"--%1 wants a port from 1 to 65535, not '%2'"_s.arg(option, parser.value(option)));
    return static_cast<quint16>(value);
}

} // namespace

HostOptions HostOptions::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(u"A stand-in scoring host: answers discovery probes, sends update "
                                     u"notifications and serves the update file."_s);
    const auto helpOption = parser.addHelpOption();
    parser.addOptions({
        {u"name"_s, u"Host name in announcements and notifications."_s, u"NAME"_s, u"HOSTSIM"_s},
        {u"bind"_s, u"Local IPv4 address of every socket (default: all)."_s, u"ADDR"_s},
        {u"target"_s, u"Where notifications go (default: 127.0.0.1)."_s, u"ADDR"_s},
        {u"address"_s, u"Host address the notifications give (default: the bound address, else 127.0.0.1)."_s, u"TEXT"_s},
        {u"notify-port"_s, u"Port of notifications and probe answers (default 58091)."_s, u"PORT"_s},
        {u"probe-port"_s, u"Port the discovery probe arrives on (default 58092)."_s, u"PORT"_s},
        {u"xfer-port"_s, u"Port of the update-file server (default 58291)."_s, u"PORT"_s},
        {u"allow"_s, u"Also talk to peers in this subnet, e.g. 10.9.0.0/24 (repeatable)."_s, u"SUBNET"_s},
        {u"replay"_s, u"Records to play, one a line; '#' starts a comment line."_s, u"FILE"_s},
        {u"record"_s, u"Serve this one record."_s, u"TEXT"_s},
        {u"archive"_s, u"Play the records of a Quorvane archive day file (YYYY-MM-DD.sqlite) with their gaps."_s,
         u"FILE"_s},
        {u"from"_s, u"With --archive: start at this local time of the day."_s, u"HH:MM"_s},
        {u"to"_s, u"With --archive: stop before this local time of the day."_s, u"HH:MM"_s},
        {u"speed"_s, u"With --archive: play N times as fast (default 1)."_s, u"N"_s},
        {u"interval"_s, u"Advance and notify every MS milliseconds."_s, u"MS"_s},
        {u"loop"_s, u"After the last record start again with the first."_s},
        {u"once"_s, u"Quit one interval after the last record was notified."_s},
        {u"hold-first"_s, u"Announce the first record at every interval until a client fetches it."_s},
        {u"bypass"_s, u"Send the host-filter bypass \"0\" instead of \"1\"."_s},
        {u"encoding"_s, u"Update file encoding: %1 (default utf8bom)."_s.arg(UpdateFileEncoder::names().join(u", "_s)), u"ENC"_s},
        {u"fault"_s, u"Misbehave from the start: MODE or MODE:ARG."_s, u"MODE"_s},
        {u"stdin"_s, u"Take commands on stdin; quit at its end."_s},
        {u"write-sample"_s, u"Write the sample competition to FILE and quit."_s, u"FILE"_s},
    });
    if (!parser.parse(arguments))
        fail(parser.errorText());
    if (parser.isSet(helpOption)) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        std::exit(0);
    }
    if (!parser.positionalArguments().isEmpty())
        fail(u"unexpected argument '%1'"_s.arg(parser.positionalArguments().first()));

    HostOptions options;
    options.writeSample = parser.value(u"write-sample"_s);
    if (!options.writeSample.isEmpty())
        return options;

    options.name = parser.value(u"name"_s);
    if (options.name.contains(u'|') || options.name.contains(u'^'))
        fail(u"--name must not hold '|' or '^'"_s);
    if (parser.isSet(u"bind"_s))
        options.bind = ipv4Address(parser.value(u"bind"_s), u"bind"_s);
    if (parser.isSet(u"target"_s))
        options.target = ipv4Address(parser.value(u"target"_s), u"target"_s);
    if (parser.isSet(u"address"_s))
        options.address = parser.value(u"address"_s);
    else if (options.bind != QHostAddress(QHostAddress::AnyIPv4))
        options.address = options.bind.toString();
    else
        options.address = u"127.0.0.1"_s;
    options.notifyPort = port(parser, u"notify-port"_s, options.notifyPort);
    options.probePort = port(parser, u"probe-port"_s, options.probePort);
    options.xferPort = port(parser, u"xfer-port"_s, options.xferPort);
    for (const QString &text : parser.values(u"allow"_s)) {
        const PeerPolicy::Subnet subnet = QHostAddress::parseSubnet(text.contains(u'/') ? text : text + u"/32"_s);
        if (subnet.first.isNull())
            fail(u"--allow wants a subnet such as 10.9.0.0/24, not '%1'"_s.arg(text));
        options.allowed.append(subnet);
    }

    options.replayFile = parser.value(u"replay"_s);
    options.record = parser.value(u"record"_s);
    options.archiveFile = parser.value(u"archive"_s);
    const int sources = (parser.isSet(u"replay"_s) ? 1 : 0) + (parser.isSet(u"record"_s) ? 1 : 0)
        + (parser.isSet(u"archive"_s) ? 1 : 0);
    if (sources != 1)
        fail(u"give one of --replay FILE, --record TEXT and --archive FILE"_s);
    for (const QString &option : {u"from"_s, u"to"_s, u"speed"_s}) {
        if (parser.isSet(option) && options.archiveFile.isEmpty())
            fail(u"--%1 goes with --archive"_s.arg(option));
    }
    const auto timeOf = [&parser](const QString &option) -> std::optional<QTime> {
        if (!parser.isSet(option))
            return std::nullopt;
        const QTime time = QTime::fromString(parser.value(option), u"H:mm"_s);
        if (!time.isValid())
            fail(u"--%1 wants a time of day as HH:MM, not '%2'"_s.arg(option, parser.value(option)));
        return time;
    };
    options.archiveRange.from = timeOf(u"from"_s);
    options.archiveRange.to = timeOf(u"to"_s);
    if (options.archiveRange.from && options.archiveRange.to && *options.archiveRange.to <= *options.archiveRange.from)
        fail(u"--to must come after --from"_s);
    if (parser.isSet(u"speed"_s)) {
        bool ok = false;
        options.archiveRange.speed = parser.value(u"speed"_s).toDouble(&ok);
        if (!ok || !(options.archiveRange.speed > 0) || options.archiveRange.speed > 1000)
            fail(u"--speed wants a number above 0 and at most 1000, not '%1'"_s.arg(parser.value(u"speed"_s)));
    }
    if (parser.isSet(u"interval"_s)) {
        bool ok = false;
        options.intervalMs = parser.value(u"interval"_s).toInt(&ok);
        if (!ok || options.intervalMs <= 0)
            fail(u"--interval wants a positive number of milliseconds"_s);
    }
    options.loop = parser.isSet(u"loop"_s);
    options.once = parser.isSet(u"once"_s);
    if (options.loop && options.once)
        fail(u"--loop and --once exclude each other"_s);
    if (!options.archiveFile.isEmpty() && options.intervalMs > 0)
        fail(u"--archive plays the gaps the records came with; --interval does not go with it"_s);
    if (options.once && options.intervalMs == 0 && options.archiveFile.isEmpty())
        fail(u"--once needs --interval or --archive"_s);
    options.holdFirst = parser.isSet(u"hold-first"_s);
    if (options.holdFirst && options.intervalMs == 0)
        fail(u"--hold-first needs --interval"_s);

    if (parser.isSet(u"bypass"_s))
        options.bypassField = u"0"_s;
    if (parser.isSet(u"encoding"_s))
        options.encoding = UpdateFileEncoder::parse(parser.value(u"encoding"_s));
    if (parser.isSet(u"fault"_s))
        options.fault = FaultMode::parse(parser.value(u"fault"_s));
    options.controlChannel = parser.isSet(u"stdin"_s);
    return options;
}
