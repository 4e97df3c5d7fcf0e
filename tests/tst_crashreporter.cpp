/*
 * Exercises CrashReporter through its two outputs, the attached view and the report file on disk.
 * Each test builds its own reporter and a RecordingView, attaches the view before any report is
 * made, then compares what the view recorded with what the file holds. Tests that read the file
 * put it in a QTemporaryDir, so runs share no state. The file is expected to stay below
 * ReportFileLimit, while the view gets a report's text uncut.
 */
#include "core/CrashReporter.h"
#include "support/TestSeams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using RecordingView = TestSeams::RecordingView;

class tst_CrashReporter : public QObject
{
    Q_OBJECT
private slots:
    // QTest pairs this slot with the test of the same name by its _data suffix, so the two must be
    // renamed together.
    void guardReportsAndGoesOn_data();
    void guardReportsAndGoesOn();
    void appendsToReportFile();
    void unwritableReportFileStillShows();
    void reportFileRotatesOnceAtTheLimit();
    void oneHugeReportStaysBounded();
};

void tst_CrashReporter::guardReportsAndGoesOn_data()
{
    // Column names and types must match the QFETCH calls in the test, which look them up by name.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("program error") << 0 << QStringLiteral("Unable to write to /x/Quorvane.ini");
    QTest::newRow("standard exception") << 1 << QStringLiteral("bad thing");
    QTest::newRow("anything else") << 2 << QStringLiteral("Unknown error");
}

void tst_CrashReporter::guardReportsAndGoesOn()
{
    QFETCH(int, kind);
    QFETCH(QString, expected);
    CrashReporter reporter;
    RecordingView view;
    reporter.setView(&view);
    const bool ok = reporter.guard(QStringLiteral("UpdateTimerTimer"), [kind] {
        if (kind == 0)
            throw AppError(QStringLiteral("Unable to write to /x/Quorvane.ini"));
        if (kind == 1)
            throw std::runtime_error("bad thing");
        // An int does not derive from std::exception, so this row passes only if guard also
        // catches arbitrary types.
        throw 42;
    });
    QVERIFY(!ok);
    QCOMPARE(view.reports.size(), 1);
    QCOMPARE(view.reports[0].where, QStringLiteral("UpdateTimerTimer"));
    QCOMPARE(view.reports[0].text, expected);
    // A clean call after a failure must return true and add no report, hence the count of 1 below.
    QVERIFY(reporter.guard(QStringLiteral("next"), [] {}));
    QCOMPARE(view.reports.size(), 1);
}

void tst_CrashReporter::appendsToReportFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bugreport_quorvane.txt"));
    CrashReporter reporter;
    RecordingView view;
    reporter.setView(&view);
    reporter.setReportFile(path);
    reporter.report(QStringLiteral("FormCreate"), QStringLiteral("first\nsecond line"));
    reporter.report(QStringLiteral("UpdateTimerTimer"), QStringLiteral("Connection refused"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 3); // two reports and the final line end
    QVERIFY2(lines[0].endsWith("FormCreate: first / second line"), lines[0].constData());
    QVERIFY2(lines[1].endsWith("UpdateTimerTimer: Connection refused"), lines[1].constData());
    // An ISO stamp with milliseconds, such as 2024-01-02T03:04:05.678, is 10 + 1 + 12 = 23
    // characters.
    const QDateTime stamp = QDateTime::fromString(QString::fromLatin1(lines[0].left(23)), Qt::ISODateWithMs);
    QVERIFY(stamp.isValid());
}

void tst_CrashReporter::unwritableReportFileStillShows()
{
    CrashReporter reporter;
    RecordingView view;
    reporter.setView(&view);
    // Opening a file does not create its missing parent folder, so the write fails while the view
    // must still be told.
    reporter.setReportFile(QStringLiteral("/nonexistent-folder/bugreport_quorvane.txt"));
    reporter.report(QStringLiteral("x"), QStringLiteral("y"));
    QCOMPARE(view.reports.size(), 1);
}

namespace {
QByteArray lastLineOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.readAll().split('\n');
    // A closing line end leaves an empty last piece: "a\nb\n" splits into "a", "b" and "", so
    // index 3 - 2 = 1 gives "b". An empty file yields one piece and returns an empty array.
    return lines.size() >= 2 ? lines[lines.size() - 2] : QByteArray();
}
} // namespace

void tst_CrashReporter::reportFileRotatesOnceAtTheLimit()
{
    // A host failing for hours: the same kind of report, about 1 KB each.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bugreport_quorvane.txt"));
    const QString older = path + QStringLiteral(".1");
    CrashReporter reporter;
    RecordingView view;
    reporter.setView(&view);
    reporter.setReportFile(path);
    const QString filler(1000, QLatin1Char('x'));
    int firstRotation = -1;
    for (int i = 0; i < 3000; ++i) {
        const QString text = QStringLiteral("report %1 ").arg(i) + filler;
        reporter.report(QStringLiteral("UpdateTimerTimer"), text);
        QVERIFY2(QFileInfo(path).size() < CrashReporter::ReportFileLimit, qPrintable(QString::number(i)));
        // Before the first rotation the older file is missing and its size reads as 0, so this
        // check holds from the start.
        QVERIFY(QFileInfo(older).size() < CrashReporter::ReportFileLimit);
        // The newest report is always in the main file.
        QVERIFY2(lastLineOf(path).endsWith(text.toUtf8()), qPrintable(QString::number(i)));
        if (firstRotation < 0 && QFile::exists(older))
            firstRotation = i;
    }
    // It rotated near the limit, not early, and the older file holds the reports just before.
    QVERIFY2(firstRotation > 900, qPrintable(QString::number(firstRotation)));
    // Both files are below the limit, so a sum above it shows that rotation kept earlier reports.
    QVERIFY(QFileInfo(path).size() + QFileInfo(older).size() > CrashReporter::ReportFileLimit);
    // Later rotations must replace the single older file instead of building a chain.
    QVERIFY(!QFile::exists(older + QStringLiteral(".1")));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    QCOMPARE(view.reports.size(), 3000);
}

void tst_CrashReporter::oneHugeReportStaysBounded()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bugreport_quorvane.txt"));
    CrashReporter reporter;
    RecordingView view;
    reporter.setView(&view);
    reporter.setReportFile(path);
    // The text alone is three times the limit, so it has to be shortened for the file, keeping its
    // beginning.
    reporter.report(QStringLiteral("DoUpdate"), QString(3 * CrashReporter::ReportFileLimit, QLatin1Char('y')));
    QVERIFY(QFileInfo(path).size() < CrashReporter::ReportFileLimit);
    QVERIFY(lastLineOf(path).contains("DoUpdate: yyyy"));
    // The view still has the whole text.
    QCOMPARE(view.reports.value(0).text.size(), 3 * CrashReporter::ReportFileLimit);
}

// The tests need no GUI application object. The moc include below is required because the Q_OBJECT
// class is declared in a source file.
QTEST_GUILESS_MAIN(tst_CrashReporter)
#include "tst_crashreporter.moc"
