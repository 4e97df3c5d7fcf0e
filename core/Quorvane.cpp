#include "core/CrashReporter.h"
#include "core/ErrorWindow.h"
#include "core/Fonts.h"
#include "core/OperatorDialogs.h"
#include "core/QuorvaneApplication.h"
#include "core/QuorvaneProgram.h"
#include "core/TerminationSignals.h"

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
    OperatorDialogs dialogs;
    TerminationSignals termination;

    int exitCode = 0;
    {
        TDM::Seams seams;
        seams.dialogs = &dialogs;
        QuorvaneProgram program(seams);
        if (program.startedUp()) {
            QObject::connect(&termination, &TerminationSignals::terminationRequested, &app, [&program] { program.close(); });
            exitCode = QCoreApplication::exec();
        } else {
            // Nothing can work without the data folder, settings and store: say why and end.
            if (!errors.reports().isEmpty())
                dialogs.showStartupFailure(errors.reports());
            exitCode = 1;
        }
    }
    CrashReporter::setGlobal(nullptr);
    return exitCode;
}
