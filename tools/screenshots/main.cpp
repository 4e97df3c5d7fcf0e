// Renders every window with sample records to PNG files named after the
// window, so anyone can look at what goes on air and what the operator sees:
//   quorvane_screenshots FOLDER
#include "SampleCompetition.h"

#include "ShotSeams.h"
#include "core/CrashReporter.h"
#include "console/FeedStrip.h"
#include "console/Main.h"
#include "console/OnAir.h"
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
#include "update/OnAirModel.h"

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

// The time every window is shown at: fixed, so the pictures do not change
// from one run to the next.
QDateTime g_now = QDateTime(QDate(2025, 6, 14), QTime(14, 3, 34));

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

// The main window's status strip in each state the feed can be in, from a
// data module of its own so that the first picture waits for a first update.
bool saveFeedStatuses(const QDir &folder, int language, const QString &suffix)
{
    QTemporaryDir data;
    ShotSeams::QuietDialogs dialogs;
    TDM::Seams seams = ShotSeams::forFolder(data.path(), dialogs);
    seams.clock = [] { return g_now; };
    TDM dm(std::move(seams));
    if (!dm.startedUp())
        return false;
    dm.setLanguageNumber(language);
    dm.languages().activate(language);
    QGuiApplication::setLayoutDirection(dm.readingOrder());
    TfrmMain main(dm);
    const auto shot = [&](const char *status) {
        main.refreshFeed(); // as the next second's tick would
        return save(&main, folder, QStringLiteral("main-status-%1%2.png").arg(QLatin1String(status), suffix));
    };
    const QDateTime start = g_now;
    bool ok = shot("waiting");
    dm.feed().noteUpdate(QStringLiteral("HOSTA"), 1);
    g_now = g_now.addSecs(12);
    ok &= shot("dive");
    dm.feed().noteUpdate(QStringLiteral("HOSTA"), 2);
    g_now = g_now.addSecs(3);
    ok &= shot("ranklist");
    g_now = g_now.addSecs(20);
    dm.feed().noteFailure(QStringLiteral("HOSTA"), QStringLiteral("Connection refused"));
    g_now = g_now.addSecs(4);
    ok &= shot("failure");
    g_now = g_now.addSecs(FeedStatus::SilenceThresholdSeconds + 15);
    ok &= shot("silent");
    dm.setHostFilter(QStringLiteral("HOSTB"));
    dm.feed().noteUpdate(QStringLiteral("HOSTB"), 6);
    g_now = g_now.addSecs(7);
    ok &= shot("filtered");
    main.hide();
    g_now = start;
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    return ok;
}

// What each graphic's content looks like to the On-air window: only its
// rows and whether the data would put it on air count there.
OnAirModel::Content sampleContent(qint32 rows, bool live)
{
    OnAirModel::Content content;
    content.json = "{\"rows\":" + QByteArray::number(rows) + '}';
    content.live = live;
    content.rows = rows;
    content.listKey = QStringLiteral("1 Women 1m");
    return content;
}

void showOnAirSample(OnAirModel &model, TfrmOnAir &window)
{
    using Graphic = OnAirModel::Graphic;
    model.offer(Graphic::Dive, sampleContent(0, true));
    model.offer(Graphic::Rank, sampleContent(40, true));
    model.offer(Graphic::Start, sampleContent(10, true));
    model.offer(Graphic::Judges, sampleContent(7, true));
    model.offer(Graphic::Leaderboard, sampleContent(16, false));
    window.act(Graphic::Dive, OnAirModel::Action::Take);
    window.act(Graphic::Start, OnAirModel::Action::Clear);
    window.act(Graphic::Judges, OnAirModel::Action::Hold);
    window.act(Graphic::Rank, OnAirModel::Action::Next);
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
    bool ok = saveFeedStatuses(folder, 1, QString());
    ok &= saveFeedStatuses(folder, 18, QStringLiteral("-fa"));
    {
        TDM::Seams seams = ShotSeams::forFolder(data.path(), dialogs);
        seams.clock = [] { return g_now; };
        TDM dm(std::move(seams));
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
            // A pair's two names in the start list's Name column.
            ScoreBValues pairsList = listRecord(6);
            pairsList[static_cast<int>(ScoreBField::Synch)] = true;
            import(dm, pairsList, pairs(), 4);
            ok &= save(&startList, folder, QStringLiteral("start-list-pairs.png"));

            TfrmMain main(dm);
            // A dive that came in from a host twelve seconds ago.
            dm.feed().noteUpdate(QStringLiteral("Scoring-Springboard"), 1);
            g_now = g_now.addSecs(12);
            main.refreshFeed();
            ok &= save(&main, folder, QStringLiteral("main.png"));

            // The host dialog after a scan that two hosts answered, the
            // operator having chosen one. Probes stay on loopback.
            DiscoveryProbe::Seams probe;
            probe.destination = QHostAddress::LocalHost;
            probe.pause = [](int, const std::function<void()> &resume) { resume(); };
            TfrmHosts hosts(dm, probe);
            hosts.show();
            // First a scan that no host answered: the line says what to check.
            hosts.ScanItem->trigger();
            hosts.ScanTimerTimer();
            ok &= save(&hosts, folder, QStringLiteral("hosts-none.png"));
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
            dm.feed().noteUpdate(QStringLiteral("Scoring-Springboard"), 1);
            // The On-air window in the middle of a show: the dive card taken,
            // the rank list on its second page by itself, the start list
            // cleared, the judging panel held, the leaderboard waiting.
            TfrmOnAir onAir(dm, &main);
            showOnAirSample(dm.onAir(), onAir);
            ok &= save(&onAir, folder, QStringLiteral("onair.png"));
            const std::pair<int, const char *> languages[] = {{18, "fa"}, {13, "zh"}, {11, "ru"}, {4, "de"}};
            for (const auto &[number, code] : languages) {
                dm.setLanguageNumber(number);
                dm.languages().activate(number);
                QGuiApplication::setLayoutDirection(dm.readingOrder());
                ok &= save(&main, folder, QStringLiteral("main-%1.png").arg(QLatin1String(code)));
                ok &= save(display.individual(), folder, QStringLiteral("dive-individual-%1.png").arg(QLatin1String(code)));
                if (number == 18) {
                    ok &= save(&onAir, folder, QStringLiteral("onair-fa.png"));
                    onAir.hide();
                    ok &= save(&hosts, folder, QStringLiteral("hosts-fa.png"));
                    hosts.hide();
                    // The dive row, which the banner covers above: the board
                    // and its unit read as one right to left too.
                    import(dm, individualDive(0), divers(), 3);
                    ok &= save(display.individual(), folder, QStringLiteral("dive-individual-row-fa.png"));
                    import(dm, individualDive(), divers(), 3);
                }
            }

            dm.dispatch().setDisplay(nullptr);
        }
    }
    CrashReporter::setGlobal(nullptr);
    return ok && view.reports == 0 ? 0 : 1;
}
