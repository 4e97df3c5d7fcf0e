#pragma once

#include "core/CrashReporter.h"
#include "core/DiveDM.h"

// The modal boxes start-up shows, before the event loop runs.
class OperatorDialogs : public StartupDialogs
{
public:
    void showCriticalError(const QString &text) override;
    int chooseNetworkAddress(const QStringList &entries) override;
    // Why the program cannot start, when the data module stopped early.
    void showStartupFailure(const QList<CrashReport> &reports);
};
