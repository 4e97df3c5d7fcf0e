#pragma once

#include "core/CrashReporter.h"
#include "core/DiveDM.h"

class QDialog;
class TerminationSignals;

// The modal boxes start-up shows, before the event loop runs. SIGTERM and
// SIGINT close any of them at once, and after one came none opens.
class OperatorDialogs : public StartupDialogs
{
public:
    explicit OperatorDialogs(const TerminationSignals *termination = nullptr) : m_termination(termination) {}

    void showCriticalError(const QString &text) override;
    int chooseNetworkAddress(const QStringList &entries) override;
    // Why the program cannot start (StartupMessages gives the text).
    void showStartupFailure(const QString &text);
    // Another program holds the data folder and did not come forward.
    void showAlreadyRunning(const QString &text);

private:
    // Shows `dialog` modally unless termination was asked for; false when it was.
    bool run(QDialog &dialog);

    const TerminationSignals *m_termination;
};
