#include "core/CrashReporter.h"
#include "core/ReportAdvice.h"
#include "support/TestSeams.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// What the operator reads first about a report: the folder, host or port
// concerned and what to do, in words of their own.
class tst_ReportAdvice : public QObject
{
    Q_OBJECT
private slots:
    void namesWhatIsWrong_data();
    void namesWhatIsWrong();
    void reporterAddsAdviceAndKeepsTheText();
};

void tst_ReportAdvice::namesWhatIsWrong_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("named");

    const QString data = u"/srv/q/Orvik/TWUtils/"_s;
    QTest::newRow("read-only data folder")
        << u"DataModuleCreate"_s
        << u"Unable to use write-ahead logging on %1TWUData/TWUDatabase.sqlite: Unable to execute statement"_s.arg(data)
        << QStringList{u"may not write to its data folder"_s, data, u"start Quorvane again"_s};
    QTest::newRow("table script missing")
        << u"DataModuleCreate"_s << u"Unable to open script /opt/q/SQL/NewTabTVScoreB.SQL: No such file"_s
        << QStringList{u"not installed completely"_s, u"/opt/q/SQL"_s, u"Install Quorvane again"_s};
    QTest::newRow("second program on the UDP port")
        << u"DataModuleCreate"_s << u"The bound address is already in use"_s
        << QStringList{u"UDP port 58091"_s, u"another Quorvane"_s};
    QTest::newRow("settings not written, disk full")
        << u"DataModuleDestroy"_s << u"Unable to write to %1Quorvane.ini\nNo space left on device"_s.arg(data)
        << QStringList{u"settings"_s, data + u"Quorvane.ini"_s, u"is full"_s, u"Make room"_s};
    QTest::newRow("settings not written, read-only")
        << u"DataModuleDestroy"_s << u"Unable to write to %1Quorvane.ini\nPermission denied"_s.arg(data)
        << QStringList{u"may not write its settings file"_s, data + u"Quorvane.ini"_s, u"right to write"_s};
    QTest::newRow("window place not written, disk full")
        << u"TfrmResult"_s << u"Unable to write to %1Quorvane.ini\nNo space left on device"_s.arg(data)
        << QStringList{data + u"Quorvane.ini"_s, u"is full"_s, u"Make room"_s};
    QTest::newRow("host does not answer")
        << u"UpdateTimerTimer"_s << u"Network operation timed out"_s
        << QStringList{u"10.1.2.3"_s, u"TCP port 58291"_s, u"firewall"_s, u"keep the last record"_s};
    // The raw texts of the import, the store and the file system, as they come.
    const QString updateFile = data + u"Xfer/Update.txt"_s;
    QTest::newRow("empty update file")
        << u"UpdateTimerTimer"_s << u"List index out of bounds (0)"_s
        << QStringList{updateFile, u"10.1.2.3"_s, u"is empty"_s, u"Check the scoring program"_s};
    QTest::newRow("record cut short")
        << u"UpdateTimerTimer"_s << u"List index out of bounds (40)"_s
        << QStringList{updateFile, u"10.1.2.3"_s, u"cut short"_s};
    QTest::newRow("empty yes-or-no item")
        << u"UpdateTimerTimer"_s << u"Could not convert variant of type (Null) into type (Boolean)"_s
        << QStringList{updateFile, u"10.1.2.3"_s, u"DoNotRank or Synch"_s, u"scoring program"_s};
    QTest::newRow("item of another kind")
        << u"UpdateTimerTimer"_s << u"'x1' is not a valid integer value"_s
        << QStringList{updateFile, u"10.1.2.3"_s, u"cannot read"_s};
    QTest::newRow("store full")
        << u"UpdateTimerTimer"_s << u"Unable to commit a transaction: database or disk is full"_s
        << QStringList{data + u"TWUData"_s, u"10.1.2.3"_s, u"is full"_s, u"Make room"_s};
    QTest::newRow("disk full under the update file")
        << u"UpdateTimerTimer"_s << u"No space left on device"_s
        << QStringList{updateFile, u"10.1.2.3"_s, u"is full"_s, u"Make room"_s};
    QTest::newRow("read-only folder of the update file")
        << u"UpdateTimerTimer"_s << u"Permission denied"_s
        << QStringList{updateFile, data + u"Xfer"_s, u"10.1.2.3"_s, u"right to write"_s};
    QTest::newRow("list query") << u"UpdateTimerTimer"_s << u"Unable to read TempResult: disk I/O error"_s
                                << QStringList{u"10.1.2.3"_s, data + u"TWUData"_s};
    QTest::newRow("overlay pages' port taken")
        << u"OverlayServer"_s << u"The overlay pages cannot be served on 127.0.0.1 port 58093: The bound address is already in use"_s
        << QStringList{u"TCP port 58093"_s, u"another Quorvane"_s, u"overlay windows work"_s};
    QTest::newRow("language file") << u"Quorvane.sib"_s << u"Quorvane.sib, line 3: bad"_s
                                   << QStringList{data + u"Quorvane.sib"_s, u"remove it"_s};
    QTest::newRow("host scan") << u"ScanItemClick"_s << u"Network unreachable"_s
                               << QStringList{u"UDP port 58092"_s, u"scan again"_s};
    QTest::newRow("anything else") << u"TfrmMain"_s << u"There is no language number 20"_s
                                   << QStringList{u"TfrmMain"_s, data + u"bugreport_quorvane.txt"_s};
}

void tst_ReportAdvice::namesWhatIsWrong()
{
    QFETCH(QString, where);
    QFETCH(QString, text);
    QFETCH(QStringList, named);
    ReportAdvice::Context context;
    context.dataDir = u"/srv/q/Orvik/TWUtils/"_s;
    context.exeDir = u"/opt/q/"_s;
    context.host = u"10.1.2.3"_s;
    const QString lead = ReportAdvice::lead(where, text, context);
    for (const QString &part : named)
        QVERIFY2(lead.contains(part), qPrintable(u"\"%1\" missing from: %2"_s.arg(part, lead)));
    // Its own words: the system's text comes after it, not inside it.
    QVERIFY(!lead.contains(text));
}

// The advice goes with the report to the view; the text and the file's
// one-line entry stay the system's.
void tst_ReportAdvice::reporterAddsAdviceAndKeepsTheText()
{
    QTemporaryDir dir;
    CrashReporter reporter;
    TestSeams::RecordingView view;
    reporter.setView(&view);
    reporter.setReportFile(dir.filePath(u"bugreport_quorvane.txt"_s));
    reporter.setAdvisor([](const QString &where, const QString &) { return u"advice for "_s + where; });
    const QString fixed = u"Unable to write to /x/Quorvane.ini\nPermission denied"_s;
    reporter.report(u"DataModuleDestroy"_s, fixed);
    reporter.report(u"HelpTBItemClick"_s, u"no browser"_s, u"given by the caller"_s);
    QCOMPARE(view.reports.size(), 2);
    QCOMPARE(view.reports[0].text, fixed);
    QCOMPARE(view.reports[0].advice, u"advice for DataModuleDestroy"_s);
    QCOMPARE(view.reports[1].advice, u"given by the caller"_s);
    QFile file(reporter.reportFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].endsWith(u"  DataModuleDestroy: Unable to write to /x/Quorvane.ini / Permission denied"_s));
}

QTEST_GUILESS_MAIN(tst_ReportAdvice)
#include "tst_reportadvice.moc"
