/*
 * Checks which messages reach the log file, how it rotates, how two logs that exist at once share
 * the messages, and what happens when the file cannot be created. A LogFile receives Qt's log
 * messages while it exists, so the tests write with the ordinary qCDebug and qCWarning macros and
 * then read the file back.
 */
#include "core/LogCategories.h"
#include "core/LogFile.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

// A category outside the program's own names, with debug enabled from the start. Its lines have to
// be kept out by the log's own rules, even when debug is on.
Q_LOGGING_CATEGORY(lcForeign, "other.library", QtDebugMsg)

class tst_LogFile : public QObject
{
    Q_OBJECT

private slots:
    // The debug switch is static and outlives every LogFile, so a row that turns it on would
    // otherwise affect the next.
    void init() { LogFile::setDebugEnabled(false); }

    void keepsWhatTheOperatorAskedFor_data();
    void keepsWhatTheOperatorAskedFor();
    void rotatesOnceAndKeepsTheNewestInTheMainFile();
    void aNewerLogTakesOverAndHandsBack();
    void anUnwritableFolderCostsNothing();

private:
    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        // A file that cannot be opened counts as empty, which makes the contains checks fail with
        // a plain message.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

void tst_LogFile::keepsWhatTheOperatorAskedFor_data()
{
    QTest::addColumn<bool>("debug");
    QTest::addColumn<bool>("linkDebugKept");
    QTest::addColumn<bool>("foreignDebugKept");

    QTest::newRow("debug off: warnings only") << false << false << false;
    QTest::newRow("debug on: our debug lines too") << true << true << false;
}

void tst_LogFile::keepsWhatTheOperatorAskedFor()
{
    QFETCH(bool, debug);
    QFETCH(bool, linkDebugKept);
    QFETCH(bool, foreignDebugKept);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quorvane.log"));
    {
        // The block ends the log before the file is read.
        LogFile log(path);
        LogFile::setDebugEnabled(debug);
        qCDebug(lcLink) << "datagram dropped";
        qCDebug(lcForeign) << "foreign chatter";
        qCWarning(lcStore) << "store trouble";
    }
    const QByteArray text = contents(path);
    QVERIFY2(text.contains("warning quorvane.store: store trouble"), text.constData());
    QCOMPARE(text.contains("quorvane.link: datagram dropped"), linkDebugKept);
    QCOMPARE(text.contains("foreign chatter"), foreignDebugKept);
    // Each message takes one line, so the count also reveals lines that none of the checks above
    // look for.
    QCOMPARE(text.count('\n'), linkDebugKept ? 2 : 1);
}

void tst_LogFile::rotatesOnceAndKeepsTheNewestInTheMainFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quorvane.log"));
    const QString filler(200, QLatin1Char('x'));
    {
        LogFile log(path);
        // The filler alone adds up to about three times MaxBytes, so the file has to rotate more
        // than once.
        for (int i = 0; i < 3 * LogFile::MaxBytes / 200; ++i)
            qCWarning(lcLink).noquote() << filler << i;
        qCWarning(lcLink) << "the newest";
    }
    // The margin of 512 leaves room for a line that crosses the limit; each is a little over 200
    // characters.
    QVERIFY(QFile(path).size() <= LogFile::MaxBytes + 512);
    QVERIFY(QFile(path + QStringLiteral(".1")).size() >= LogFile::MaxBytes);
    // A second rotation replaces the older file instead of numbering on.
    QVERIFY(!QFile::exists(path + QStringLiteral(".2")));
    QVERIFY(contents(path).endsWith("the newest\n"));
}

void tst_LogFile::aNewerLogTakesOverAndHandsBack()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.log"));
    const QString second = dir.filePath(QStringLiteral("second.log"));
    LogFile outer(first);
    {
        LogFile inner(second);
        // Both logs exist now, and the message goes to the newer one alone.
        qCWarning(lcWeb) << "to the newer";
    }
    qCWarning(lcWeb) << "back to the first";
    QVERIFY(contents(second).contains("to the newer"));
    QVERIFY(!contents(first).contains("to the newer"));
    // The outer log is still open here, so a message has to be in the file as soon as it is
    // logged.
    QVERIFY(contents(first).contains("back to the first"));
}

void tst_LogFile::anUnwritableFolderCostsNothing()
{
    // The folder does not exist. The log has to accept that quietly, and logging has to go on
    // working.
    LogFile log(QStringLiteral("/nonexistent-folder/quorvane.log"));
    qCWarning(lcUi) << "nowhere to go";
    QVERIFY(!QFile::exists(QStringLiteral("/nonexistent-folder/quorvane.log")));
}

QTEST_GUILESS_MAIN(tst_LogFile)
#include "tst_logfile.moc"
