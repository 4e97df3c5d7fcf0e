// The feed status: what it makes of the data module's news, the silence
// threshold, the hooks in the data module (a real transfer from a fake host,
// a refused one, the host filter), and the feed object of the pages' state.
#include "core/AppError.h"
#include "support/FakeTransferHost.h"
#include "support/FeedScenario.h"
#include "support/RecordBuilder.h"
#include "support/TestSeams.h"
#include "web/OverlayState.h"
#include "web/StateDocument.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace Qt::Literals::StringLiterals;

namespace {

HostScript replyingWith(const QByteArray &content)
{
    HostScript script;
    QByteArray length(4, '\0');
    qToBigEndian<qint32>(qint32(content.size()), length.data());
    script.reply = length + content;
    return script;
}

// A port on loopback that nothing listens on.
quint16 refusingPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class tst_FeedStatus : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void kinds_data();
    void kinds();
    void silence_data();
    void silence();
    void silenceIsAnnounced();
    void transferHooks();
    void refusedTransferIsRecordedAndStillRaised();
    void hostFilterHook();
    void stateDocument_data();
    void stateDocument();

private:
    TDM &start(quint16 transferPort = 0);

    std::optional<QTemporaryDir> m_dir;
    TestSeams::QuietDialogs m_dialogs;
    TestSeams::RecordingView m_view;
    CrashReporter m_reporter;
    FeedClock m_clock;
    std::unique_ptr<TDM> m_dm;
};

void tst_FeedStatus::init()
{
    m_dir.emplace();
    m_view.reports.clear();
    m_reporter = CrashReporter();
    m_reporter.setView(&m_view);
    CrashReporter::setGlobal(&m_reporter);
    m_clock.now = FeedClock::start();
}

void tst_FeedStatus::cleanup()
{
    m_dm.reset();
    CrashReporter::setGlobal(nullptr);
    QVERIFY(m_view.reports.isEmpty());
}

TDM &tst_FeedStatus::start(quint16 transferPort)
{
    TDM::Seams seams = TestSeams::forFolder(m_dir->path(), m_dialogs);
    seams.clock = m_clock.function();
    if (transferPort)
        seams.transferPort = transferPort;
    m_dm = std::make_unique<TDM>(std::move(seams));
    return *m_dm;
}

void tst_FeedStatus::kinds_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<FeedStatus::Kind>("kind");
    QTest::addColumn<QString>("name");
    QTest::newRow("1 dive") << 1 << FeedStatus::Kind::Dive << u"dive"_s;
    QTest::newRow("2 rank list") << 2 << FeedStatus::Kind::RankList << u"rankList"_s;
    QTest::newRow("6 start list") << 6 << FeedStatus::Kind::StartList << u"startList"_s;
    QTest::newRow("7 judge panel") << 7 << FeedStatus::Kind::JudgePanel << u"judgePanel"_s;
    QTest::newRow("3 not acted on") << 3 << FeedStatus::Kind::Other << u"other"_s;
    QTest::newRow("0 no mode") << 0 << FeedStatus::Kind::Other << u"other"_s;
}

void tst_FeedStatus::kinds()
{
    QFETCH(int, mode);
    QFETCH(FeedStatus::Kind, kind);
    QFETCH(QString, name);
    QCOMPARE(FeedStatus::kindOf(mode), kind);
    QCOMPARE(FeedStatus::kindName(kind), name);
}

void tst_FeedStatus::silence_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<bool>("silent");
    QTest::newRow("no update yet: waiting, not silent") << QStringList{u"wait 600"_s} << qint64(-1) << false;
    QTest::newRow("just now") << QStringList{u"update A 1"_s} << qint64(0) << false;
    QTest::newRow("at the threshold") << QStringList{u"update A 1"_s, u"wait 120"_s} << qint64(120) << false;
    QTest::newRow("past the threshold") << QStringList{u"update A 1"_s, u"wait 121"_s} << qint64(121) << true;
    QTest::newRow("a failure is no update")
        << QStringList{u"update A 1"_s, u"wait 100"_s, u"fail A Connection refused"_s, u"wait 30"_s} << qint64(130)
        << true;
    QTest::newRow("a new update ends the silence")
        << QStringList{u"update A 1"_s, u"wait 300"_s, u"update A 2"_s, u"wait 5"_s} << qint64(5) << false;
    QTest::newRow("clock set back: just now, not a time to come")
        << QStringList{u"update A 1"_s, u"wait -3600"_s} << qint64(0) << false;
    // Its age counts from the file's time, but no host has spoken yet.
    QTest::newRow("restored at start: waiting, not silent") << QStringList{u"restore 600 1"_s, u"wait 300"_s}
                                                            << qint64(900) << false;
    QTest::newRow("a live update after a restore")
        << QStringList{u"restore 600 1"_s, u"wait 20"_s, u"update A 2"_s, u"wait 121"_s} << qint64(121) << true;
}

void tst_FeedStatus::silence()
{
    QFETCH(QStringList, steps);
    QFETCH(qint64, seconds);
    QFETCH(bool, silent);
    TDM &dm = start();
    applyFeedSteps(dm, m_clock, steps);
    QCOMPARE(dm.feed().secondsSinceUpdate(), seconds);
    QCOMPARE(dm.feed().isSilent(), silent);
}

void tst_FeedStatus::silenceIsAnnounced()
{
    // Readers that do not tick (the pages' state) hear of the silence from
    // a timer each update restarts, one second past the threshold.
    TDM &dm = start();
    QVERIFY(!dm.feed().silenceTimer().isActive());
    applyFeedSteps(dm, m_clock, {u"update A 1"_s});
    QVERIFY(dm.feed().silenceTimer().isActive());
    QVERIFY(dm.feed().silenceTimer().isSingleShot());
    QCOMPARE(dm.feed().silenceTimer().interval(), (FeedStatus::SilenceThresholdSeconds + 1) * 1000);
}

void tst_FeedStatus::transferHooks()
{
    FakeTransferHost host(replyingWith(RecordBuilder().set(u"SBMode"_s, u"2"_s).utf8()));
    const quint16 port = host.listen();
    QVERIFY(port);
    TDM &dm = start(port);
    QVERIFY(dm.startedUp());
    QSignalSpy changed(&dm.feed(), &FeedStatus::changed);

    m_clock.now = m_clock.now.addSecs(7);
    dm.GetUpdateFile(u"UPDATE|17|HOSTA|1|127.0.0.1"_s);
    QTRY_VERIFY(!dm.TransferBusy());

    QCOMPARE(changed.size(), 1);
    QVERIFY(dm.feed().lastUpdate());
    QCOMPARE(dm.feed().lastUpdate()->host, u"HOSTA"_s);
    QCOMPARE(dm.feed().lastUpdate()->kind, FeedStatus::Kind::RankList);
    QCOMPARE(dm.feed().lastUpdate()->mode, 2);
    QCOMPARE(dm.feed().lastUpdate()->at, FeedClock::start().addSecs(7));
    QVERIFY(!dm.feed().lastFailure());

    // An import without a transfer names no host.
    dm.DoUpdate();
    QCOMPARE(dm.feed().lastUpdate()->host, QString());
}

void tst_FeedStatus::refusedTransferIsRecordedAndStillRaised()
{
    TDM &dm = start(refusingPort());
    QVERIFY(dm.startedUp());
    QSignalSpy changed(&dm.feed(), &FeedStatus::changed);
    m_clock.now = m_clock.now.addSecs(3);
    dm.GetUpdateFile(u"UPDATE|17|HOSTB|1|127.0.0.1"_s);
    QTRY_VERIFY(!dm.TransferBusy());
    // The crash reporter's boundary still gets the error.
    QCOMPARE(m_view.reports.size(), 1);
    QCOMPARE(m_view.reports.first().where, u"UpdateTimerTimer"_s);
    QCOMPARE(m_view.reports.first().text, u"Connection refused"_s);
    m_view.reports.clear();
    QCOMPARE(changed.size(), 1);
    QVERIFY(dm.feed().lastFailure());
    QCOMPARE(dm.feed().lastFailure()->host, u"HOSTB"_s);
    QCOMPARE(dm.feed().lastFailure()->reason, u"Connection refused"_s);
    QCOMPARE(dm.feed().lastFailure()->at, FeedClock::start().addSecs(3));
    QVERIFY(!dm.feed().lastUpdate());
    QVERIFY(!dm.TransferBusy());
}

void tst_FeedStatus::hostFilterHook()
{
    TDM &dm = start();
    QSignalSpy changed(&dm.feed(), &FeedStatus::changed);
    dm.setHostFilter(u"HOSTA"_s);
    QCOMPARE(dm.HostFilter(), u"HOSTA"_s);
    QCOMPARE(dm.feed().hostFilter(), u"HOSTA"_s);
    QCOMPARE(changed.size(), 1);
    dm.setHostFilter(u"HOSTA"_s); // no change, no news
    QCOMPARE(changed.size(), 1);
    dm.setHostFilter(QString());
    QCOMPARE(dm.feed().hostFilter(), QString());
    QCOMPARE(changed.size(), 2);
}

void tst_FeedStatus::stateDocument_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QByteArray>("feed");
    QTest::newRow("no host yet") << QStringList{} << QByteArray(R"({"hostFilter": "", "lastUpdate": null,
        "lastFailure": null, "silent": false, "silenceThresholdSeconds": 120})");
    QTest::newRow("a dive from HOSTA") << QStringList{u"update HOSTA 1"_s, u"wait 12"_s} << QByteArray(R"({
        "hostFilter": "", "lastUpdate": {"host": "HOSTA", "at": "2025-06-14T14:03:34.000Z", "kind": "dive",
        "mode": 1, "restored": false}, "lastFailure": null, "silent": false, "silenceThresholdSeconds": 120})");
    QTest::newRow("a rank list") << QStringList{u"update HOSTA 1"_s, u"wait 20"_s, u"update HOSTA 2"_s}
                                 << QByteArray(R"({"hostFilter": "", "lastUpdate": {"host": "HOSTA",
        "at": "2025-06-14T14:03:54.000Z", "kind": "rankList", "mode": 2, "restored": false}, "lastFailure": null, "silent": false,
        "silenceThresholdSeconds": 120})");
    QTest::newRow("a transfer failure")
        << QStringList{u"update HOSTA 1"_s, u"wait 30"_s, u"fail HOSTA Connection refused"_s}
        << QByteArray(R"({"hostFilter": "", "lastUpdate": {"host": "HOSTA", "at": "2025-06-14T14:03:34.000Z",
        "kind": "dive", "mode": 1, "restored": false}, "lastFailure": {"host": "HOSTA", "at": "2025-06-14T14:04:04.000Z",
        "reason": "Connection refused"}, "silent": false, "silenceThresholdSeconds": 120})");
    QTest::newRow("silence past the threshold") << QStringList{u"update HOSTA 6"_s, u"wait 121"_s}
                                                << QByteArray(R"({"hostFilter": "", "lastUpdate": {"host": "HOSTA",
        "at": "2025-06-14T14:03:34.000Z", "kind": "startList", "mode": 6, "restored": false}, "lastFailure": null, "silent": true,
        "silenceThresholdSeconds": 120})");
    QTest::newRow("a filtered host") << QStringList{u"filter HOSTB"_s, u"update HOSTB 7"_s}
                                     << QByteArray(R"({"hostFilter": "HOSTB", "lastUpdate": {"host": "HOSTB",
        "at": "2025-06-14T14:03:34.000Z", "kind": "judgePanel", "mode": 7, "restored": false}, "lastFailure": null,
        "silent": false, "silenceThresholdSeconds": 120})");
    QTest::newRow("restored at start") << QStringList{u"restore 754 2"_s, u"wait 200"_s}
                                       << QByteArray(R"({"hostFilter": "", "lastUpdate": {"host": "",
        "at": "2025-06-14T13:51:00.000Z", "kind": "rankList", "mode": 2, "restored": true}, "lastFailure": null,
        "silent": false, "silenceThresholdSeconds": 120})");
    QTest::newRow("a live update replaces the restored one")
        << QStringList{u"restore 754 2"_s, u"wait 30"_s, u"update HOSTA 1"_s}
        << QByteArray(R"({"hostFilter": "", "lastUpdate": {"host": "HOSTA", "at": "2025-06-14T14:04:04.000Z",
        "kind": "dive", "mode": 1, "restored": false}, "lastFailure": null, "silent": false,
        "silenceThresholdSeconds": 120})");
}

void tst_FeedStatus::stateDocument()
{
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, feed);
    TDM &dm = start();
    // The times carry their offset from UTC: a clock in UTC, so the row's offset holds anywhere.
    m_clock.now = QDateTime(FeedClock::start().date(), FeedClock::start().time(), Qt::UTC);
    OverlayState state(dm);
    QSignalSpy pagesTold(&state, &OverlayState::changed);
    applyFeedSteps(dm, m_clock, steps);
    const QJsonObject document = QJsonDocument::fromJson(StateDocument::write(dm, state)).object();
    QJsonParseError error;
    QJsonObject expected = QJsonDocument::fromJson(feed, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    // No relay is set up here: it says so, and nothing else.
    expected.insert(u"relay"_s, QJsonObject{{u"role"_s, u"off"_s}, {u"broker"_s, QString()}, {u"topic"_s, QString()},
                                            {u"connected"_s, false}, {u"since"_s, QJsonValue::Null},
                                            {u"lastError"_s, QJsonValue::Null}});
    QCOMPARE(document.value(u"feed"_s).toObject(), expected);
    // Every news reaches the pages (coalesced into one change per event).
    if (!steps.isEmpty())
        QTRY_COMPARE(pagesTold.size(), 1);
}

QTEST_GUILESS_MAIN(tst_FeedStatus)
#include "tst_feedstatus.moc"
