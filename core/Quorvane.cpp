#include "core/CrashReporter.h"
#include "core/ErrorWindow.h"
#include "core/Fonts.h"
#include "core/InstanceChannel.h"
#include "core/LogCategories.h"
#include "core/OperatorDialogs.h"
#include "core/QuorvaneApplication.h"
#include "core/QuorvaneProgram.h"
#include "core/StartupMessages.h"
#include "core/TerminationSignals.h"

namespace {
// Another program holds the data folder: ask it to come forward and end,
// having touched nothing. 0 when it came forward.
int secondStart(const DataFolderLock &lock, OperatorDialogs &dialogs, TerminationSignals &termination)
{
    InstanceChannel channel(lock.dataDir());
    bool shown = false;
    QObject::connect(&channel, &InstanceChannel::answered, qApp, [&shown](bool answer) {
        shown = answer;
        QCoreApplication::quit();
    });
    QObject::connect(&termination, &TerminationSignals::terminationRequested, qApp, &QCoreApplication::quit);
    if (termination.requested())
        return 1;
    channel.askToShow();
    QCoreApplication::exec();
    if (shown) {
        qCInfo(lcUi) << "Quorvane is already running with" << lock.dataDir() << "and came to the front";
        return 0;
    }
    dialogs.showAlreadyRunning(StartupMessages::alreadyRunning(lock));
    return 1;
}
} // namespace

int main(int argc, char *argv[])
{
    TerminationSignals::install();
    QuorvaneApplication app(argc, argv);
    // The main window ends the program, whatever else is still open.
    QApplication::setQuitOnLastWindowClosed(false);
    Fonts::ensureLoaded();

    CrashReporter reporter;
    ErrorWindow errors;
    reporter.setView(&errors);
    CrashReporter::setGlobal(&reporter);
    TerminationSignals termination;
    OperatorDialogs dialogs(&termination);

    int exitCode = 0;
    {
        TDM::Seams seams;
        seams.dialogs = &dialogs;
        QuorvaneProgram program(seams);
        switch (program.start()) {
        case QuorvaneProgram::Start::StartedUp:
            // A signal during a start-up dialog ends the program before it runs.
            if (!termination.requested()) {
                QObject::connect(&termination, &TerminationSignals::terminationRequested, &app,
                                 [&program] { program.close(); });
                exitCode = QCoreApplication::exec();
            }
            break;
        case QuorvaneProgram::Start::AlreadyRunning:
            exitCode = secondStart(*program.lock(), dialogs, termination);
            break;
        case QuorvaneProgram::Start::LockFailed:
            dialogs.showStartupFailure(StartupMessages::lockFailed(*program.lock()));
            exitCode = 1;
            break;
        case QuorvaneProgram::Start::StartupFailed:
            // Nothing can work without the data folder, settings and store: say why and end.
            if (!errors.reports().isEmpty())
                dialogs.showStartupFailure(StartupMessages::startupFailed(program.dm(), errors.reports()));
            exitCode = 1;
            break;
        }
    }
    CrashReporter::setGlobal(nullptr);
    return exitCode;
}
