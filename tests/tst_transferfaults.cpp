// The data module's whole road of one update against the scoring-host
// simulator's fault modes: notification, queue, transfer, import. After each
// fault the program must go on with the next notification.
#include "core/CrashReporter.h"
#include "core/DiveDM.h"
#include "core/ReportAdvice.h"
#include "link/HostStanding.h"
#include "support/HostSimProcess.h"
#include "support/RecordBuilder.h"
#include "support/TestSeams.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

using namespace Qt::Literals::StringLiterals;

namespace {
quint16 freeUdpPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

quint16 freeTcpPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

QString diverOf(const TDM &dm)
{
    return dm.store().scoreBValue(ScoreBField::DiverA).toString();
}
} // namespace

class tst_TransferFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void faultModes_data();
    void faultModes();
    void notificationDuringATransferIsFetchedAfter();

private:
    bool runUntilIdle(int timeoutMs);

    QTemporaryDir m_dir;
    TestSeams::QuietDialogs m_dialogs;
    TestSeams::RecordingView m_view;
    CrashReporter m_reporter;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<HostSimProcess> m_host;
};

void tst_TransferFaults::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("QUORVANE_PRIVATE_NETWORK"))
        QSKIP("needs the suite's private network namespace (scripts/test)");
}

void tst_TransferFaults::init()
{
    m_view.reports.clear();
    m_reporter = CrashReporter();
    m_reporter.setView(&m_view);
    m_reporter.setAdvisor([this](const QString &where, const QString &text) {
        return ReportAdvice::lead(where, text, ReportAdvice::contextOf(m_dir.path() + u"/Orvik/TWUtils/"_s, m_dm.get()));
    });
    CrashReporter::setGlobal(&m_reporter);

    const quint16 listen = freeUdpPort();
    const quint16 transfer = freeTcpPort();
    TDM::Seams seams = TestSeams::forFolder(m_dir.path(), m_dialogs);
    seams.listenPort = listen;
    seams.transferPort = transfer;
    m_dm = std::make_unique<TDM>(std::move(seams));
    QVERIFY(m_dm->startedUp());

    m_host = std::make_unique<HostSimProcess>();
    m_host->process().setProgram(HostSimProcess::binary());
    m_host->process().setArguments({u"--name"_s, u"FAULTY"_s, u"--bind"_s, u"127.0.0.1"_s, u"--notify-port"_s,
                                    QString::number(listen), u"--xfer-port"_s, QString::number(transfer),
                                    u"--probe-port"_s, QString::number(freeUdpPort()), u"--record"_s,
                                    RecordBuilder().set(u"DiverA"_s, u"Before"_s).line()});
    QVERIFY(m_host->startPrepared());
    m_host->command(u"notify"_s);
    QVERIFY(runUntilIdle(5000));
    QCOMPARE(diverOf(*m_dm), u"Before"_s);
}

void tst_TransferFaults::cleanup()
{
    m_host.reset();
    m_dm.reset();
    CrashReporter::setGlobal(nullptr);
}

// Runs the event loop until the last notification was taken and its transfer ended.
bool tst_TransferFaults::runUntilIdle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QTest::qWait(100); // the notification's way over loopback and the first tick
    while (m_dm->updateTimer().isActive() || m_dm->TransferBusy() || !m_dm->PendingUpdates().isEmpty()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

void tst_TransferFaults::faultModes_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("fileKept");  // an UpdateFile afterwards
    QTest::addColumn<bool>("imported");  // the new record reached the store
    QTest::addColumn<QString>("error");  // part of the reported text; empty for none
    QTest::addColumn<QString>("advice"); // part of what the operator reads first
    QTest::newRow("none") << u"none"_s << true << true << QString() << QString();
    QTest::newRow("length 0") << u"zero-length"_s << true << false << u"List index out of bounds (0)"_s
                              << u"Update.txt that the scoring host 127.0.0.1 sent is empty"_s;
    QTest::newRow("negative length, read to the close") << u"negative-length"_s << true << true << QString() << QString();
    QTest::newRow("more bytes than announced") << u"extra-bytes"_s << true << true << QString() << QString();
    QTest::newRow("refused") << u"refuse"_s << false << false << u"refused"_s
        << u"Check that the scoring program runs there"_s;
    QTest::newRow("closed before the length") << u"close-before-length"_s << false << false << u"closed"_s
        << u"Check that the scoring program runs there"_s;
    QTest::newRow("closed mid-content") << u"close-mid-content"_s << false << false << u"closed"_s
        << u"Check that the scoring program runs there"_s;
    QTest::newRow("huge announced length") << u"huge-length"_s << false << false << u"16777216"_s
        << u"Check that the scoring program runs there"_s;
    QTest::newRow("accepts and stays silent") << u"silent"_s << false << false << u"timed out"_s
        << u"Check that the scoring program runs there"_s;
    QTest::newRow("connect never answered") << u"drop-connect"_s << false << false << u"timed out"_s
        << u"Check that the scoring program runs there"_s;
    QTest::newRow("reply dripping in past the bound") << u"drip 300"_s << false << false << u"timed out"_s
        << u"Check that the scoring program runs there"_s;
    QTest::newRow("a delay within the bound") << u"delay 400"_s << true << true << QString() << QString();
    QTest::newRow("a bad record") << u"bad-record mode"_s << true << false << u"not a valid integer value"_s
                                  << u"holds an item Quorvane cannot read"_s;
}

void tst_TransferFaults::faultModes()
{
    QFETCH(QString, fault);
    QFETCH(bool, fileKept);
    QFETCH(bool, imported);
    QFETCH(QString, error);
    QFETCH(QString, advice);

    m_host->command(u"fault "_s + fault);
    QVERIFY(!m_host->waitFor(u"ok fault"_s).isEmpty());
    m_host->command(u"record "_s + RecordBuilder().set(u"DiverA"_s, u"During"_s).line());
    QVERIFY(runUntilIdle(10000));

    QVERIFY(!m_dm->TransferBusy());
    QCOMPARE(QFile::exists(m_dm->UpdateFile()), fileKept);
    QCOMPARE(diverOf(*m_dm), imported ? u"During"_s : u"Before"_s);
    if (error.isEmpty()) {
        QVERIFY2(m_view.reports.isEmpty(), qPrintable(m_view.reports.value(0).text));
    } else {
        QCOMPARE(m_view.reports.size(), 1);
        QCOMPARE(m_view.reports[0].where, u"UpdateTimerTimer"_s);
        QVERIFY2(m_view.reports[0].text.contains(error, Qt::CaseInsensitive), qPrintable(m_view.reports[0].text));
        if (!advice.isEmpty())
            QVERIFY2(m_view.reports[0].advice.contains(advice), qPrintable(m_view.reports[0].advice));
    }

    // The program goes on with the next notification; from a host whose
    // transfer failed, once its back-off is over.
    m_host->command(u"fault none"_s);
    QVERIFY(!m_host->waitFor(u"ok fault"_s).isEmpty());
    m_host->command(u"record "_s + RecordBuilder().set(u"DiverA"_s, u"After"_s).line());
    QVERIFY(runUntilIdle(int(HostStanding::FirstBackOffMs) + 5000));
    QCOMPARE(diverOf(*m_dm), u"After"_s);
    QVERIFY(QFile::exists(m_dm->UpdateFile()));
}

void tst_TransferFaults::notificationDuringATransferIsFetchedAfter()
{
    m_host->command(u"fault silent"_s);
    QVERIFY(!m_host->waitFor(u"ok fault"_s).isEmpty());
    m_host->command(u"record "_s + RecordBuilder().set(u"DiverA"_s, u"Lost"_s).line());
    QTRY_VERIFY(m_dm->TransferBusy());
    QVERIFY(m_dm->PendingUpdates().isEmpty());

    // The listener hands the next notification over while the host is silent.
    m_host->command(u"fault none"_s);
    QVERIFY(!m_host->waitFor(u"ok fault"_s).isEmpty());
    m_host->command(u"record "_s + RecordBuilder().set(u"DiverA"_s, u"Queued"_s).line());
    QTRY_COMPARE(m_dm->PendingUpdates().count(), 1);
    QVERIFY(m_dm->TransferBusy());
    QVERIFY(m_dm->updateTimer().isActive());
    QTest::qWait(3 * UpdateQueue::IntervalMs); // ticks that find the transfer busy
    QCOMPARE(m_dm->PendingUpdates().count(), 1);
    QCOMPARE(diverOf(*m_dm), u"Before"_s);

    QVERIFY(runUntilIdle(10000));
    QCOMPARE(diverOf(*m_dm), u"Queued"_s);
    QCOMPARE(m_view.reports.size(), 1);
    QCOMPARE(m_view.reports[0].where, u"UpdateTimerTimer"_s);
    QVERIFY2(m_view.reports[0].text.contains(u"Network operation timed out"_s), qPrintable(m_view.reports[0].text));
}

QTEST_GUILESS_MAIN(tst_TransferFaults)
#include "tst_transferfaults.moc"
