// Shoots every overlay page in headless Chromium with the sample records the
// window screenshots use, transparent and with ?background=solid, and the
// broadcast pages at 1920 × 1080 over a dark, a bright and a checkered
// background, and
// the control page with its thumbnails:
//   quorvane_pageshots FOLDER [-- CHROMIUM [FLAGS...]]
// Without a browser command it starts Debian's chromium with its own flags.
// Run it inside a private network namespace: it serves the pages on
// 127.0.0.1 and the browser reaches nothing else.
#include "tools/screenshots/SampleCompetition.h"

#include "../screenshots/ShotSeams.h"
#include "core/CrashReporter.h"
#include "core/DiveDM.h"
#include "core/Fonts.h"
#include "overlays/Judges.h"
#include "overlays/OverlayDisplay.h"
#include "overlays/Result.h"
#include "overlays/Start.h"
#include "tools/browser/HeadlessChromium.h"
#include "update/OnAirModel.h"
#include "web/OverlayServer.h"
#include "web/OverlayState.h"
#include "web/ScoreDisplayFanOut.h"
#include "web/WebSettings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// One tab per page and background, kept open: each shot follows the state
// the server pushes, as a browser source would.
class Shooter
{
public:
    Shooter(HeadlessChromium &browser, quint16 port, const QDir &folder)
        : m_browser(browser), m_port(port), m_folder(folder)
    {
    }

    bool shoot(const QString &path, int width, int height, const QString &name)
    {
        bool ok = true;
        for (const bool solid : {false, true}) {
            const QString url = u"http://127.0.0.1:%1%2%3"_s.arg(m_port).arg(path, solid ? u"?background=solid"_s : QString());
            QString &session = m_tabs[url];
            if (session.isEmpty())
                session = m_browser.open(url, width, height);
            // Drawn from the state now on the server, with its fonts in.
            const QString ready = u"document.documentElement.dataset.updates >= 1 && document.fonts.status === 'loaded'"_s;
            if (session.isEmpty() || !m_browser.waitFor(session, ready, 20000)) {
                std::fprintf(stderr, "%s did not load\n", qPrintable(url));
                ok = false;
                continue;
            }
            m_browser.evaluate(session, u"new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))"_s);
            const QString file = m_folder.filePath(u"page-%1%2.png"_s.arg(name, solid ? u"-solid"_s : QString()));
            QFile out(file);
            const QByteArray png = m_browser.screenshot(session);
            if (png.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(png) != png.size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                ok = false;
                continue;
            }
            std::printf("%s\n", qPrintable(QDir::toNativeSeparators(file)));
        }
        return ok;
    }

    // A broadcast page once its panel is in and nothing moves, laid over a
    // dark, a bright (a sunlit pool) and a checkered background so its
    // transparency and its contrast show.
    bool shootBroadcast(const QString &path, const QString &name)
    {
        const QString url = u"http://127.0.0.1:%1%2"_s.arg(m_port).arg(path);
        QString &session = m_tabs[url];
        if (session.isEmpty())
            session = m_browser.open(url, 1920, 1080);
        const QString ready = u"document.documentElement.dataset.shown === '1' && document.fonts.status === 'loaded'"
                              " && document.getAnimations().length === 0"_s;
        if (session.isEmpty() || !m_browser.waitFor(session, ready, 20000)) {
            std::fprintf(stderr, "%s did not show\n", qPrintable(url));
            return false;
        }
        m_browser.evaluate(session, u"new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))"_s);
        const QImage page = QImage::fromData(m_browser.screenshot(session), "PNG");
        if (page.isNull()) {
            std::fprintf(stderr, "no picture of %s\n", qPrintable(url));
            return false;
        }
        bool ok = true;
        for (const QString &frame : {u"dark"_s, u"bright"_s, u"checker"_s}) {
            QImage picture(page.size(), QImage::Format_RGB32);
            QPainter painter(&picture);
            if (frame == u"checker") {
                constexpr int Square = 40;
                for (int y = 0; y < picture.height(); y += Square)
                    for (int x = 0; x < picture.width(); x += Square)
                        painter.fillRect(x, y, Square, Square, ((x + y) / Square) % 2 ? QColor(0x99, 0x99, 0x99) : QColor(0x66, 0x66, 0x66));
            } else {
                painter.fillRect(picture.rect(), frame == u"dark" ? QColor(0x16, 0x1b, 0x22) : QColor(0xe8, 0xf1, 0xf5));
            }
            painter.drawImage(0, 0, page);
            painter.end();
            const QString file = m_folder.filePath(u"broadcast-%1-%2.png"_s.arg(name, frame));
            if (!picture.save(file)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                ok = false;
                continue;
            }
            std::printf("%s\n", qPrintable(QDir::toNativeSeparators(file)));
        }
        return ok;
    }

    // The control page once every row shows its graphic's state and every
    // thumbnail is drawn and still.
    bool shootControl(const QString &path, int width, int height, const QString &name)
    {
        const QString url = u"http://127.0.0.1:%1%2"_s.arg(m_port).arg(path);
        const QString session = m_browser.open(url, width, height);
        const QString ready = u"document.fonts.status === 'loaded'"
                              " && [...document.querySelectorAll('.state')].every(s => s.textContent !== '')"
                              " && [...document.querySelectorAll('iframe')].every(f => f.contentDocument"
                              " && f.contentDocument.readyState === 'complete'"
                              " && f.contentDocument.fonts.status === 'loaded'"
                              " && f.contentDocument.getAnimations().length === 0)"_s;
        if (session.isEmpty() || !m_browser.waitFor(session, ready, 20000)) {
            std::fprintf(stderr, "%s did not show\n", qPrintable(url));
            return false;
        }
        // What the thumbnails' own feeds bring settles too.
        m_browser.evaluate(session, u"new Promise(r => setTimeout(r, 800))"_s);
        const QString file = m_folder.filePath(name + u".png"_s);
        QFile out(file);
        const QByteArray png = m_browser.screenshot(session);
        if (png.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(png) != png.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return false;
        }
        std::printf("%s\n", qPrintable(QDir::toNativeSeparators(file)));
        return true;
    }

private:
    HeadlessChromium &m_browser;
    quint16 m_port;
    QDir m_folder;
    QHash<QString, QString> m_tabs;
};

// What the broadcast card shows beyond the windows: the panel's total that
// marks the cancelled awards, the place labelled, the dive described.
ScoreBValues withFacts(ScoreBValues values, const QString &judgesTotal, const QString &description)
{
    values[int(ScoreBField::JTot)] = judgesTotal;
    values[int(ScoreBField::DiveDescription)] = description;
    values[int(ScoreBField::Place)] = u"3"_s;
    values[int(ScoreBField::ShowRank)] = true;
    values[int(ScoreBField::Needs)] = u"61.20"_s;
    return values;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    const qsizetype separator = args.indexOf(u"--"_s);
    const QStringList browserCommand = separator < 0 ? QStringList() : args.mid(separator + 1);
    if (separator >= 0)
        args = args.mid(0, separator);
    if (args.size() != 2 || (separator >= 0 && browserCommand.isEmpty())) {
        std::fprintf(stderr, "usage: quorvane_pageshots FOLDER [-- CHROMIUM [FLAGS...]]\n");
        return 2;
    }
    QDir folder(args[1]);
    if (!folder.mkpath(u"."_s)) {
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
        OverlayDisplay display(dm, nullptr, rankList, startList, judgePanel);
        OverlayState state(dm);
        ScoreDisplayFanOut displays({&display, &state});
        dm.dispatch().setDisplay(&displays);
        OverlayServer server(dm, state, 0);
        server.setFontFolders(Fonts::PageFontFolders);
        // The control page is served with the token only.
        const QString token = WebSettings::newToken();
        server.setAccess(QHostAddress::LocalHost, token);
        HeadlessChromium browser;
        if (!browserCommand.isEmpty())
            browser.setCommand(browserCommand.first(), browserCommand.mid(1));
        if (!server.start() || !browser.start()) {
            std::fprintf(stderr, "%s\n", qPrintable(browser.errorText()));
            dm.dispatch().setDisplay(nullptr);
            return 1;
        }
        Shooter shooter(browser, server.port(), folder);
        QSignalSpy changed(&state, &OverlayState::changed);
        const auto settle = [&changed] {
            // The state goes out once the import's event is over.
            changed.wait(200);
            QCoreApplication::processEvents();
        };

        using namespace SampleCompetition;
        import(dm, individualDive(), divers(), 3);
        settle();
        ok &= shooter.shoot(u"/dive"_s, 298, 153, u"dive-individual"_s);
        import(dm, listRecord(2), divers(), 3);
        settle();
        ok &= shooter.shoot(u"/rank"_s, 419, 430, u"rank-list"_s);
        import(dm, listRecord(6), divers(), 3);
        settle();
        ok &= shooter.shoot(u"/start"_s, 354, 430, u"start-list"_s);
        import(dm, listRecord(7), panel(), 3);
        settle();
        ok &= shooter.shoot(u"/judges"_s, 354, 430, u"judges"_s);
        import(dm, synchroDive(), {}, 4);
        settle();
        ok &= shooter.shoot(u"/dive"_s, 298, 153, u"dive-synchro"_s);
        // The window-exact pages drawn larger for a 1080p canvas.
        ok &= shooter.shoot(u"/dive?scale=2.5"_s, 745, 383, u"dive-synchro-scale-2.5"_s);

        // The broadcast pages.
        const QString inward = u"Inward 2½ Somersaults Pike"_s;
        import(dm, withFacts(individualDive(), u"19.5"_s, inward), divers(), 3);
        settle();
        ok &= shooter.shootBroadcast(u"/broadcast/dive"_s, u"dive-individual"_s);
        ok &= shooter.shootBroadcast(u"/broadcast/leaderboard"_s, u"leaderboard"_s);
        ScoreBValues synchroPenalty = withFacts(synchroDive(), u"37.5"_s, u"Back 2½ Somersaults 1½ Twists Pike"_s);
        synchroPenalty[int(ScoreBField::Penalty)] = 2;
        import(dm, synchroPenalty, divers(), 4);
        settle();
        ok &= shooter.shootBroadcast(u"/broadcast/dive"_s, u"dive-synchro"_s);
        import(dm, listRecord(2), divers(), 4);
        settle();
        // The broadcast lists page on their own.
        dm.onAir().apply(OnAirModel::Graphic::Rank, OnAirModel::Action::Next, u"screenshots"_s);
        settle();
        ok &= shooter.shootBroadcast(u"/broadcast/rank"_s, u"rank-list-page-2"_s);
        dm.onAir().apply(OnAirModel::Graphic::Rank, OnAirModel::Action::First, u"screenshots"_s);
        // The final results, from the podium.
        ScoreBValues finalResults = listRecord(2);
        finalResults[int(ScoreBField::ERound)] = 103;
        import(dm, finalResults, divers(), 103);
        settle();
        ok &= shooter.shootBroadcast(u"/broadcast/rank"_s, u"rank-list-final"_s);
        import(dm, listRecord(6), divers(), 4);
        settle();
        ok &= shooter.shootBroadcast(u"/broadcast/start"_s, u"start-list"_s);
        import(dm, listRecord(7), panel(), 4);
        settle();
        ok &= shooter.shootBroadcast(u"/broadcast/judges"_s, u"judges"_s);
        // The dives so far: a diver's three rounds among two others', her third on air.
        const auto diveOf = [](int start, const QString &diver, int round, const QString &dive, const QString &tariff,
                               const QString &points, const QString &total) {
            ScoreBValues values = individualDive(0);
            values[int(ScoreBField::EStart)] = start;
            values[int(ScoreBField::DiverA)] = diver;
            values[int(ScoreBField::ERound)] = round;
            values[int(ScoreBField::DiveNo)] = dive;
            values[int(ScoreBField::Position)] = dive.right(1);
            values[int(ScoreBField::Tariff)] = tariff;
            values[int(ScoreBField::Points)] = points;
            values[int(ScoreBField::CumPoints)] = total;
            return values;
        };
        const QList<ScoreBValues> dives{
            diveOf(5, u"Pia EXEMPLA"_s, 1, u"105B"_s, u"2.4"_s, u"52.80"_s, u"52.80"_s),
            diveOf(7, u"Gina NOTAREAL"_s, 1, u"203C"_s, u"2.0"_s, u"48.00"_s, u"48.00"_s),
            diveOf(9, u"Lou SPECIMEN"_s, 1, u"301B"_s, u"1.7"_s, u"45.90"_s, u"45.90"_s),
            diveOf(5, u"Pia EXEMPLA"_s, 2, u"5233D"_s, u"2.2"_s, u"49.50"_s, u"102.30"_s),
            diveOf(7, u"Gina NOTAREAL"_s, 2, u"403C"_s, u"2.2"_s, u"56.10"_s, u"104.10"_s),
            diveOf(9, u"Lou SPECIMEN"_s, 2, u"107C"_s, u"2.6"_s, u"54.60"_s, u"100.50"_s),
            diveOf(5, u"Pia EXEMPLA"_s, 3, u"305C"_s, u"2.8"_s, u"60.90"_s, u"163.20"_s),
            diveOf(7, u"Gina NOTAREAL"_s, 3, u"405B"_s, u"3.0"_s, u"58.50"_s, u"162.60"_s),
        };
        for (const ScoreBValues &values : dives)
            import(dm, values, divers(), 3);
        settle();
        ok &= shooter.shootBroadcast(u"/broadcast/history"_s, u"history"_s);

        // The control page: a dive on air by the data, the rank list taken on
        // its second page, the start list cleared, the panel held, the
        // leaderboard taken.
        import(dm, listRecord(6), divers(), 4);
        settle();
        import(dm, individualDive(), divers(), 4);
        settle();
        OnAirModel &onAir = dm.onAir();
        onAir.apply(OnAirModel::Graphic::Rank, OnAirModel::Action::Take, u"pageshots"_s);
        onAir.apply(OnAirModel::Graphic::Rank, OnAirModel::Action::Next, u"pageshots"_s);
        onAir.apply(OnAirModel::Graphic::Start, OnAirModel::Action::Clear, u"pageshots"_s);
        onAir.apply(OnAirModel::Graphic::Judges, OnAirModel::Action::Hold, u"pageshots"_s);
        onAir.apply(OnAirModel::Graphic::Leaderboard, OnAirModel::Action::Take, u"pageshots"_s);
        settle();
        ok &= shooter.shootControl(u"/control?token="_s + token, 1180, 1115, u"control"_s);
        onAir.clearAll(u"pageshots"_s);
        for (const OnAirModel::Graphic graphic : OnAirModel::Graphics)
            onAir.apply(graphic, OnAirModel::Action::Auto, u"pageshots"_s);
        settle();

        // Right to left: the windows flip their alignments, and so do the pages.
        import(dm, individualDive(), divers(), 3);
        dm.languages().activate(18);
        QGuiApplication::setLayoutDirection(dm.readingOrder());
        settle();
        ok &= shooter.shoot(u"/dive"_s, 298, 153, u"dive-individual-fa"_s);
        import(dm, withFacts(individualDive(), u"19.5"_s, inward), divers(), 3);
        settle();
        ok &= shooter.shootBroadcast(u"/broadcast/dive"_s, u"dive-individual-fa"_s);
        import(dm, listRecord(6), divers(), 3);
        settle();
        ok &= shooter.shoot(u"/start"_s, 354, 430, u"start-list-fa"_s);
        import(dm, listRecord(2), divers(), 3);
        settle();
        ok &= shooter.shootBroadcast(u"/broadcast/rank"_s, u"rank-list-fa"_s);
        // Chinese with every fact the card shows, so its captions are seen to fit.
        ScoreBValues chinese = withFacts(individualDive(), u"19.5"_s, u"向内翻腾两周半屈体"_s);
        chinese[int(ScoreBField::Predict)] = u"2"_s;
        import(dm, chinese, divers(), 3);
        dm.languages().activate(13);
        QGuiApplication::setLayoutDirection(dm.readingOrder());
        settle();
        ok &= shooter.shootBroadcast(u"/broadcast/dive"_s, u"dive-individual-zh"_s);

        browser.stop();
        server.stop();
        dm.dispatch().setDisplay(nullptr);
    }
    CrashReporter::setGlobal(nullptr);
    return ok && view.reports == 0 ? 0 : 1;
}
