#include "HostSimulator.h"

#include "MalformedRecord.h"
#include "StatusOutput.h"

#include <QCoreApplication>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int FinalGapMs = 1000;
} // namespace

HostSimulator::HostSimulator(const HostOptions &options, RecordReplay replay, QObject *parent)
    : QObject(parent),
      m_options(options),
      m_replay(std::move(replay)),
      m_record(m_replay.current()),
      m_file(m_replay.hasFiles() ? 0 : -1),
      m_policy(options.target, options.allowed),
      m_notifier(options.name, options.target, options.notifyPort),
      m_probes(options.name, options.notifyPort, m_policy),
      m_server(m_policy, [this] { return updateFile(); })
{
    m_notifier.setAddress(options.address);
    m_notifier.setBypassField(options.bypassField);
    m_server.setFault(options.fault);

    connect(&m_probes, &ProbeResponder::answered, this, [] { StatusOutput::line(u"probe"_s); });
    connect(&m_server, &UpdateFileServer::served, this, [this](qint64 bytes) {
        StatusOutput::line(u"served %1"_s.arg(bytes));
        fetched();
    });
    connect(&m_server, &UpdateFileServer::rejected, this,
            [](const QString &line) { StatusOutput::line(u"bad-request %1"_s.arg(line)); });
    connect(&m_control, &ControlChannel::lineReceived, this, &HostSimulator::handleCommand);
    connect(&m_control, &ControlChannel::inputEnded, this, &HostSimulator::stop);
    connect(&m_interval, &QTimer::timeout, this, &HostSimulator::tick);
    // An archive's gaps are played as they came, each once.
    if (m_replay.hasFiles()) {
        m_interval.setSingleShot(true);
        m_interval.setTimerType(Qt::PreciseTimer);
    }
}

void HostSimulator::start()
{
    m_probes.bind(m_options.bind, m_options.probePort);
    m_notifier.bind(m_options.bind);
    m_server.start(m_options.bind, m_options.xferPort);
    StatusOutput::line(u"ready"_s);

    if (m_options.controlChannel)
        m_control.start();
    // A test that drives the host by hand decides when the first datagram goes.
    const bool timed = m_options.intervalMs > 0 || m_replay.hasFiles();
    if (timed || !m_options.controlChannel)
        notify();
    if (timed)
        scheduleNext();
    // A client started beside us may not listen yet: what it missed is the
    // first record, so that is what waits for it.
    m_holding = m_options.holdFirst;
}

void HostSimulator::stop()
{
    if (m_stopping)
        return;
    m_stopping = true;
    m_interval.stop();
    StatusOutput::line(u"stopped"_s);
    QCoreApplication::quit();
}

QByteArray HostSimulator::updateFile() const
{
    const FaultMode &fault = m_server.fault();
    if (m_file >= 0 && fault.kind() != FaultMode::Kind::BadRecord)
        return m_replay.file(m_file).bytes;
    const QString record =
        fault.kind() == FaultMode::Kind::BadRecord ? MalformedRecord::make(m_record, fault.word()) : m_record;
    return UpdateFileEncoder::updateFile(record, m_options.encoding);
}

void HostSimulator::showRecord(const QString &record, int file)
{
    m_record = record;
    m_file = file;
    ++m_sequence;
    notify();
}

void HostSimulator::notify()
{
    try {
        m_notifier.notify(m_sequence);
        StatusOutput::line(u"notified %1"_s.arg(m_sequence));
    } catch (const std::exception &error) {
        StatusOutput::line(u"error "_s + QString::fromStdString(error.what()));
    }
}

void HostSimulator::next()
{
    if (m_replay.advance(m_options.loop))
        showRecord(m_replay.current(), m_replay.hasFiles() ? m_replay.position() : -1);
    else
        StatusOutput::line(u"end"_s);
}

void HostSimulator::fetched()
{
    if (!m_holding)
        return;
    m_holding = false;
    // The next record one whole interval after the client has this one.
    scheduleNext();
}

void HostSimulator::scheduleNext()
{
    if (!m_replay.hasFiles()) {
        m_interval.start(m_options.intervalMs);
        return;
    }
    // After the last record, a second for the client to fetch it.
    const bool last = m_replay.atEnd();
    m_interval.start(last ? FinalGapMs : m_replay.file(m_replay.position() + 1).gapMs);
}

void HostSimulator::tick()
{
    if (m_holding) {
        notify();
        return;
    }
    if (m_replay.atEnd() && !m_options.loop) {
        m_interval.stop();
        if (m_options.once)
            stop();
        else
            StatusOutput::line(u"end"_s);
        return;
    }
    next();
    if (m_replay.hasFiles())
        scheduleNext();
}

void HostSimulator::handleCommand(const QString &line)
{
    qsizetype start = 0;
    while (start < line.size() && line.at(start).isSpace())
        ++start;
    const qsizetype space = line.indexOf(u' ', start);
    const QString command = line.mid(start, space < 0 ? -1 : space - start).trimmed();
    // A record is taken exactly as given; other arguments are words.
    const QString rawArgument = space < 0 ? QString() : line.mid(space + 1);
    const QString argument = rawArgument.trimmed();
    const auto refuseArgument = [&] {
        if (!argument.isEmpty())
            throw std::invalid_argument(u"%1 takes no argument"_s.arg(command).toStdString());
    };

    try {
        if (command == u"next"_s) {
            refuseArgument();
            next();
        } else if (command == u"goto"_s) {
            bool ok = false;
            const int number = argument.toInt(&ok);
            if (!ok)
                throw std::invalid_argument("goto wants a record number, counted from 1");
            m_replay.moveTo(number - 1);
            showRecord(m_replay.current(), m_replay.hasFiles() ? m_replay.position() : -1);
        } else if (command == u"notify"_s) {
            refuseArgument();
            notify();
        } else if (command == u"record"_s) {
            if (argument.isEmpty())
                throw std::invalid_argument("record wants the record's text");
            showRecord(rawArgument);
        } else if (command == u"fault"_s) {
            const FaultMode fault = FaultMode::parse(argument);
            m_server.setFault(fault);
            StatusOutput::line(u"ok fault "_s + fault.text());
        } else if (command == u"bypass"_s) {
            if (argument != u"0"_s && argument != u"1"_s)
                throw std::invalid_argument("bypass wants 0 or 1");
            m_notifier.setBypassField(argument);
            StatusOutput::line(u"ok bypass "_s + argument);
        } else if (command == u"encoding"_s) {
            m_options.encoding = UpdateFileEncoder::parse(argument);
            StatusOutput::line(u"ok encoding "_s + UpdateFileEncoder::name(m_options.encoding));
        } else if (command == u"quit"_s) {
            stop();
        } else {
            throw std::invalid_argument(u"unknown command '%1'"_s.arg(command).toStdString());
        }
    } catch (const std::exception &error) {
        StatusOutput::line(u"error "_s + QString::fromStdString(error.what()));
    }
}
