// Renders every window with sample records to PNG files named after the
// window, so anyone can look at what goes on air and what the operator sees:
//   quorvane_screenshots FOLDER
#include "SampleCompetition.h"

#include "ShotSeams.h"
#include "core/CrashReporter.h"
#include "console/Main.h"
#include "link/Hosts.h"
#include "link/MultiNIC.h"
#include "link/RadioList.h"
#include "core/DiveDM.h"
#include "overlays/Individual.h"
#include "overlays/Judges.h"
#include "overlays/OverlayDisplay.h"
#include "overlays/Result.h"
#include "overlays/Start.h"
#include "overlays/Synchro.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

bool save(QWidget *window, const QDir &folder, const QString &name)
{
    window->show();
    QCoreApplication::processEvents();
    const QString path = folder.filePath(name);
    if (!window->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(QDir::toNativeSeparators(path)));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: quorvane_screenshots FOLDER\n");
        return 2;
    }
    QDir folder(args[1]);
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(args[1]));
        return 1;
    }

    ShotSeams::PrintingView view;
    CrashReporter reporter;
    reporter.setView(&view);
    CrashReporter::setGlobal(&reporter);

    QTemporaryDir data;
    ShotSeams::QuietDialogs dialogs;
    bool ok = true;
    {
        TDM dm(ShotSeams::forFolder(data.path(), dialogs));
        if (!dm.startedUp())
            return 1;
        dm.setShowRankList(true);
        dm.setShowStartList(true);
        dm.setShowJudgePanel(true);

        TfrmResult rankList(dm);
        TfrmStart startList(dm);
        TfrmJudges judgePanel(dm);
        {
            OverlayDisplay display(dm, nullptr, rankList, startList, judgePanel);
            dm.dispatch().setDisplay(&display);

            using namespace SampleCompetition;
            import(dm, individualDive(), divers(), 3);
            ok &= save(display.individual(), folder, QStringLiteral("dive-individual.png"));
            import(dm, listRecord(2), divers(), 3);
            ok &= save(&rankList, folder, QStringLiteral("rank-list.png"));
            import(dm, listRecord(6), divers(), 3);
            ok &= save(&startList, folder, QStringLiteral("start-list.png"));
            import(dm, listRecord(7), panel(), 3);
            ok &= save(&judgePanel, folder, QStringLiteral("judges.png"));
            import(dm, synchroDive(), {}, 4);
            ok &= save(display.synchro(), folder, QStringLiteral("dive-synchro.png"));

            TfrmMain main(dm);
            ok &= save(&main, folder, QStringLiteral("main.png"));

            // The host dialog after a scan that two hosts answered, the
            // operator having chosen one. Probes stay on loopback.
            DiscoveryProbe::Seams probe;
            probe.destination = QHostAddress::LocalHost;
            probe.pause = [](int, const std::function<void()> &resume) { resume(); };
            TfrmHosts hosts(dm, probe);
            hosts.show();
            hosts.ScanItem->trigger();
            dm.UDPServerUDPRead("TARNWELL|Scoring-Springboard|^");
            dm.UDPServerUDPRead("TARNWELL|SCORING-PLATFORM|^");
            hosts.ScanTimerTimer();
            if (auto *chosen = hosts.rgpHosts->findChildren<QAbstractButton *>().value(2))
                chosen->click();
            ok &= save(&hosts, folder, QStringLiteral("hosts.png"));
            hosts.hide();

            // As start-up asks on a machine with two addresses, in English.
            TfrmMultiNIC networks;
            networks.setAddressList({QStringLiteral("10.0.0.5:255.0.0.0"), QStringLiteral("192.168.1.20:255.255.255.0")});
            ok &= save(&networks, folder, QStringLiteral("network-selection.png"));
            networks.hide();

            // The console and the dive window in the languages whose scripts
            // differ most: right to left, Chinese, Cyrillic, and German's long words.
            import(dm, individualDive(), divers(), 3);
            const std::pair<int, const char *> languages[] = {{18, "fa"}, {13, "zh"}, {11, "ru"}, {4, "de"}};
            for (const auto &[number, code] : languages) {
                dm.setLanguageNumber(number);
                dm.languages().activate(number);
                QGuiApplication::setLayoutDirection(dm.readingOrder());
                ok &= save(&main, folder, QStringLiteral("main-%1.png").arg(QLatin1String(code)));
                ok &= save(display.individual(), folder, QStringLiteral("dive-individual-%1.png").arg(QLatin1String(code)));
                if (number == 18) {
                    ok &= save(&hosts, folder, QStringLiteral("hosts-fa.png"));
                    hosts.hide();
                }
            }

            dm.dispatch().setDisplay(nullptr);
        }
    }
    CrashReporter::setGlobal(nullptr);
    return ok && view.reports == 0 ? 0 : 1;
}
