#pragma once

// What both screenshot tools give the program: no dialog, errors printed
// (and counted, so a tool that hit one fails), and a data folder of their own.
#include "core/CrashReporter.h"
#include "core/DiveDM.h"

#include <QLocale>
#include <QStringList>

#include <cstdio>

namespace ShotSeams {

struct QuietDialogs : StartupDialogs
{
    void showCriticalError(const QString &text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    int chooseNetworkAddress(const QStringList &) override { return -1; }
};

struct PrintingView : CrashView
{
    int reports = 0;
    void showReport(const CrashReport &report) override
    {
        ++reports;
        std::fprintf(stderr, "%s: %s\n", qPrintable(report.where), qPrintable(report.text));
    }
};

inline TDM::Seams forFolder(const QString &root, StartupDialogs &dialogs)
{
    TDM::Seams seams;
    seams.commonDataFolder = [root] { return root; };
    seams.dialogs = &dialogs;
    seams.localAddresses = [] { return QStringList(); };
    // The sample scores are written with a point.
    seams.systemLocale = [] { return QLocale::c(); };
    seams.listenPort = 0; // any free port: several run side by side
    return seams;
}

} // namespace ShotSeams
