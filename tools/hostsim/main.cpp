// hostsim: a stand-in scoring host for tests, benchmarks and the demo.
#include "ArchivePlayback.h"
#include "HostOptions.h"
#include "HostSimulator.h"
#include "RecordReplay.h"
#include "SampleCompetition.h"
#include "SignalWatcher.h"
#include "StatusOutput.h"

#include <QCoreApplication>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"hostsim"_s);

    HostOptions options;
    try {
        options = HostOptions::parse(QCoreApplication::arguments());
    } catch (const std::exception &error) {
        StatusOutput::note(QString::fromStdString(error.what()) + u" (see --help)"_s);
        return 2;
    }

    try {
        if (!options.writeSample.isEmpty()) {
            SampleCompetition::write(options.writeSample);
            return 0;
        }
        RecordReplay replay = !options.archiveFile.isEmpty() ? ArchivePlayback::load(options.archiveFile, options.archiveRange)
            : options.replayFile.isEmpty()                   ? RecordReplay::single(options.record)
                                                             : RecordReplay::fromFile(options.replayFile);
        HostSimulator simulator(options, std::move(replay));
        SignalWatcher signalWatcher;
        QObject::connect(&signalWatcher, &SignalWatcher::stopRequested, &simulator, &HostSimulator::stop);
        simulator.start();
        return QCoreApplication::exec();
    } catch (const std::exception &error) {
        StatusOutput::note(QString::fromStdString(error.what()));
        return 1;
    }
}
