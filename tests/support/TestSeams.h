#pragma once

// What tests give the program in place of the operator and the machine: no
// dialog, a recorded crash report, a data folder and locale of their own, and
// ports chosen by the system so suites can run side by side.
#include "core/CrashReporter.h"
#include "core/DiveDM.h"

#include <QList>
#include <QLocale>
#include <QStringList>

namespace TestSeams {

struct QuietDialogs : StartupDialogs
{
    void showCriticalError(const QString &) override {}
    int chooseNetworkAddress(const QStringList &) override { return -1; }
};

struct RecordingView : CrashView
{
    QList<CrashReport> reports;
    void showReport(const CrashReport &report) override { reports.append(report); }
};

inline TDM::Seams forFolder(const QString &root, StartupDialogs &dialogs, const QLocale &locale = QLocale::c())
{
    TDM::Seams seams;
    seams.commonDataFolder = [root] { return root; };
    seams.dialogs = &dialogs;
    seams.localAddresses = [] { return QStringList(); };
    seams.systemLocale = [locale] { return locale; };
    seams.listenPort = 0;
    return seams;
}

} // namespace TestSeams
