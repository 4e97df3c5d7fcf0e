// A restart restores what was on air: the update file the last run left is
// taken as the first record while it is recent by the feed status's clock,
// shown by the windows and the pages at once; an older or damaged one is
// left as it is and only logged.
#include "support/TestSeams.h"
#include "support/UpdateRecordFixture.h"
#include "support/WindowControls.h"

#include "console/FeedStrip.h"
#include "console/Main.h"
#include "core/DataFolder.h"
#include "core/QuorvaneProgram.h"
#include "overlays/Individual.h"
#include "overlays/ListGrid.h"
#include "overlays/OverlayDisplay.h"
#include "overlays/Result.h"
#include "update/RestoreRule.h"
#include "web/OverlayState.h"
#include "web/StateDocument.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

const QDateTime Now(QDate(2025, 6, 14), QTime(14, 3, 34));

// A dive of "Restored Diver" with three entries of round 2.
QByteArray diveRecord()
{
    UpdateRecordFixture record;
    record.set(ScoreBField::SBMode, u"1"_s).set(ScoreBField::DiverA, u"Restored Diver"_s)
        .set(ScoreBField::EventTitle, u"Women 3m"_s);
    for (int i = 1; i <= 3; ++i)
        record.addEntry(QString::number(i), u"%1.50"_s.arg(300 - i), u"2"_s, u"Diver %1"_s.arg(i), QString::number(i),
                        u"C%1"_s.arg(i));
    return record.line().toUtf8() + "\r\n";
}

bool writeFile(const QString &path, const QByteArray &content, const QDateTime &modified)
{
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(content) != content.size())
        return false;
    file.close();
    return file.open(QIODevice::ReadWrite) && file.setFileTime(modified, QFileDevice::FileModificationTime);
}

QDateTime modifiedOf(const QString &path)
{
    return QFileInfo(path).lastModified();
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject at(const QJsonObject &object, const QString &path)
{
    QJsonObject current = object;
    for (const QString &key : path.split(u'.'))
        current = current.value(key).toObject();
    return current;
}

} // namespace

Q_DECLARE_METATYPE(RestoreRule::Verdict)

class tst_RestoreAtStart : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void verdict_data();
    void verdict();
    void ageRule_data();
    void ageRule();
    void restoredRecordIsOnAirAtOnce();

private:
    std::optional<QTemporaryDir> m_dir;
    TestSeams::QuietDialogs m_dialogs;
    TestSeams::RecordingView m_view;
    CrashReporter m_reporter;
};

void tst_RestoreAtStart::init()
{
    m_dir.emplace();
    m_view.reports.clear();
    m_reporter = CrashReporter();
    m_reporter.setView(&m_view);
    CrashReporter::setGlobal(&m_reporter);
}

void tst_RestoreAtStart::cleanup()
{
    CrashReporter::setGlobal(nullptr);
    // No dialog, whatever the file was.
    QVERIFY2(m_view.reports.isEmpty(), m_view.reports.isEmpty() ? "" : qPrintable(m_view.reports[0].text));
}

void tst_RestoreAtStart::verdict_data()
{
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<RestoreRule::Verdict>("verdict");
    QTest::newRow("written just now") << qint64(0) << RestoreRule::Verdict::Recent;
    QTest::newRow("29 min 59.999 s") << qint64(1800 * 1000 - 1) << RestoreRule::Verdict::Recent;
    QTest::newRow("exactly 30 min") << qint64(1800 * 1000) << RestoreRule::Verdict::Recent;
    QTest::newRow("30 min and a millisecond") << qint64(1800 * 1000 + 1) << RestoreRule::Verdict::TooOld;
    QTest::newRow("yesterday") << qint64(86400) * 1000 << RestoreRule::Verdict::TooOld;
    QTest::newRow("a millisecond ahead of the clock") << qint64(-1) << RestoreRule::Verdict::AheadOfClock;
}

void tst_RestoreAtStart::verdict()
{
    QFETCH(qint64, ageMs);
    QFETCH(RestoreRule::Verdict, verdict);
    QCOMPARE(RestoreRule::verdict(Now.addMSecs(-ageMs), Now), verdict);
    // The same in another offset from UTC: an instant is an instant.
    QCOMPARE(RestoreRule::verdict(Now.addMSecs(-ageMs).toUTC(), Now.toOffsetFromUtc(3600)), verdict);
    QCOMPARE(RestoreRule::verdict(QDateTime(), Now), RestoreRule::Verdict::Missing);
}

void tst_RestoreAtStart::ageRule_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<qint64>("ageSeconds");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("restored");
    QTest::addColumn<QString>("logged"); // the warning's pattern; empty: none

    QTest::newRow("recent") << true << qint64(600) << diveRecord() << true << QString();
    QTest::newRow("exactly 30 min") << true << qint64(1800) << diveRecord() << true << QString();
    QTest::newRow("older") << true << qint64(1801) << diveRecord() << false
                           << u"^not restored at start: .*Update.txt is 1801 s old, more than 1800 s$"_s;
    QTest::newRow("from yesterday") << true << qint64(86400) << diveRecord() << false
                                    << u"is 86400 s old, more than 1800 s$"_s;
    QTest::newRow("ahead of the clock") << true << qint64(-300) << diveRecord() << false
                                        << u"Update.txt is 300 s ahead of the clock \\(its time 2025-06-14T14:08:34"_s;
    QTest::newRow("missing") << false << qint64(0) << QByteArray() << false << QString();
    QByteArray badPlace = diveRecord();
    const qsizetype firstEntry = badPlace.indexOf("|1|299.50|");
    badPlace.replace(firstEntry, 3, "|x1|");
    QTest::newRow("damaged: a bad place") << true << qint64(60) << badPlace << false
                                          << u"\\(60 s old\\) failed: 'x1' is not a valid integer value$"_s;
    QTest::newRow("damaged: cut short") << true << qint64(60) << diveRecord().left(200) << false
                                        << u"\\(60 s old\\) failed: List index out of bounds \\(30\\)$"_s;
    QTest::newRow("damaged: empty") << true << qint64(60) << QByteArray() << false
                                    << u"\\(60 s old\\) failed: List index out of bounds \\(0\\)$"_s;
}

void tst_RestoreAtStart::ageRule()
{
    QFETCH(bool, present);
    QFETCH(qint64, ageSeconds);
    QFETCH(QByteArray, content);
    QFETCH(bool, restored);
    QFETCH(QString, logged);

    TDM::Seams seams = TestSeams::forFolder(m_dir->path(), m_dialogs);
    seams.clock = [] { return Now; };
    TDM dm(std::move(seams));
    QVERIFY(dm.startedUp());
    const QString path = dm.UpdateFile();
    const QDateTime written = Now.addSecs(-ageSeconds);
    if (present)
        QVERIFY(writeFile(path, content, written));

    if (!logged.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));
    dm.RestoreLastUpdate();

    QCOMPARE(dm.store().hasScoreB(), restored);
    QCOMPARE(dm.store().tempResultCount(), restored ? 3 : 0);
    QCOMPARE(dm.Update().CurrentMode, restored ? RecordMode::Dive : RecordMode::None);
    QCOMPARE(dm.Update().EntryCount, restored ? 3 : 0);
    QCOMPARE(dm.Page().LastRound, restored ? 2 : 0);
    QCOMPARE(bool(dm.feed().lastUpdate()), restored);
    if (restored) {
        QCOMPARE(dm.store().scoreBValue(ScoreBField::DiverA).toString(), u"Restored Diver"_s);
        QVERIFY(dm.feed().lastUpdate()->restored);
        QCOMPARE(dm.feed().lastUpdate()->at, written);
        QCOMPARE(dm.feed().lastUpdate()->host, QString());
        QCOMPARE(dm.feed().lastUpdate()->kind, FeedStatus::Kind::Dive);
        QVERIFY(!dm.feed().isSilent());
    }
    // The file is left as it was, whatever became of it.
    QCOMPARE(QFile::exists(path), present);
    if (present) {
        QCOMPARE(bytesOf(path), content);
        QCOMPARE(modifiedOf(path), written);
    }
    // A failed restore is no failed update of the feed.
    QVERIFY(!dm.feed().lastFailure());
}

void tst_RestoreAtStart::restoredRecordIsOnAirAtOnce()
{
    const QString file = DataFolder::in(m_dir->path()) + u"Xfer/Update.txt"_s;
    const QDateTime written = Now.addSecs(-754);
    QVERIFY(writeFile(file, diveRecord(), written));
    QDateTime now = Now;
    TDM::Seams seams = TestSeams::forFolder(m_dir->path(), m_dialogs);
    seams.clock = [&now] { return now; };
    QuorvaneProgram program(std::move(seams), 0);
    QVERIFY(program.startedUp());

    // Before the event loop has run once: the windows show it...
    TfrmIndividual *dive = program.display()->individual();
    QVERIFY(dive);
    QVERIFY(dive->isVisible());
    QStringList texts;
    for (const QLabel *label : dive->findChildren<QLabel *>())
        texts << label->text();
    QVERIFY2(texts.contains(u"Restored Diver"_s), qPrintable(texts.join(u" | "_s)));
    QCOMPARE(program.rankList()->grid()->model()->rowCount(), 3);

    // ...and so does the state the pages are sent.
    const QJsonObject document =
        QJsonDocument::fromJson(StateDocument::write(program.dm(), *program.overlayState())).object();
    QCOMPARE(at(document, u"scoreBText"_s).value(u"DiverA").toString(), u"Restored Diver"_s);
    QCOMPARE(at(document, u"dive"_s).value(u"window").toString(), u"individual"_s);
    QCOMPARE(at(document, u"lists.rank"_s).value(u"rows").toVariant().toList().size(), 3);
    const QJsonObject last = at(document, u"feed.lastUpdate"_s);
    QVERIFY(last.value(u"restored").toBool());
    QCOMPARE(QDateTime::fromString(last.value(u"at").toString(), Qt::ISODateWithMs), written);

    // The strip says so in the operator's language.
    FeedStrip *strip = controlOf<FeedStrip>(*program.mainWindow(), u"pnlFeed"_s);
    strip->refresh();
    QCOMPARE(strip->lblFeedUpdate->text(), u"Restored at start: Dive"_s);
    QCOMPARE(strip->lblFeedAge->text(), u"13:51:00, 12 min 34 s ago"_s);
    QVERIFY(!strip->showsWarning());

    // The first live update replaces it.
    now = now.addSecs(40);
    UpdateRecordFixture live;
    live.set(ScoreBField::SBMode, u"1"_s).set(ScoreBField::DiverA, u"Live Diver"_s);
    program.dm().DoUpdate(QByteArray(live.line().toUtf8() + "\r\n"));
    strip->refresh();
    QCOMPARE(strip->lblFeedUpdate->text(), u"Dive"_s);
    QCOMPARE(strip->lblFeedAge->text(), u"14:04:14, 0 s ago"_s);
    QVERIFY(!program.dm().feed().lastUpdate()->restored);
    const QJsonObject after =
        QJsonDocument::fromJson(StateDocument::write(program.dm(), *program.overlayState())).object();
    QVERIFY(!at(after, u"feed.lastUpdate"_s).value(u"restored").toBool());
    QCOMPARE(at(after, u"scoreBText"_s).value(u"DiverA").toString(), u"Live Diver"_s);
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Quorvane"_s);
    QApplication::setQuitOnLastWindowClosed(false);
    tst_RestoreAtStart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_restoreatstart.moc"
