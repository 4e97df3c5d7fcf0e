/*
 * Checks which help file path is chosen for a language number. The data table pretends that
 * certain files exist: helpPath() hands the rule a callback that answers from the row, so the disk
 * plays no part there. asksTheFolder() leaves the callback out and puts one real file in a
 * temporary folder, which exercises the default lookup. Expected paths are plain concatenations of
 * folder, name and suffix.
 */
#include "console/HelpPathRule.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class tst_HelpPathRule : public QObject
{
    Q_OBJECT
private slots:
    void helpPath_data();
    void helpPath();
    void asksTheFolder();
};

void tst_HelpPathRule::helpPath_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("present"); // help files beside the program, without suffix
    QTest::addColumn<QString>("help");

    const QStringList all = {u"Quorvane_Help"_s, u"QuorvaneNL_Help"_s, u"QuorvaneIR_Help"_s,
                             u"QuorvaneRU_Help"_s, u"QuorvaneUA_Help"_s, u"QuorvaneDK_Help"_s};
    QTest::newRow("English, with every help present") << 1 << all << u"Quorvane_Help"_s;
    QTest::newRow("Dutch") << 2 << all << u"QuorvaneNL_Help"_s;
    QTest::newRow("Dutch help missing") << 2 << QStringList{u"Quorvane_Help"_s, u"QuorvaneIR_Help"_s} << u"Quorvane_Help"_s;
    QTest::newRow("Farsi with QuorvaneIR present") << 18 << QStringList{u"QuorvaneIR_Help"_s} << u"QuorvaneIR_Help"_s;
    QTest::newRow("Danish code is DK") << 9 << all << u"QuorvaneDK_Help"_s;
    QTest::newRow("Ukrainian with its own and Russian") << 17 << all << u"QuorvaneUA_Help"_s;
    // Language 17 takes the Russian help before the English one. The row for 11 below shows that
    // this fallback does not work in reverse.
    QTest::newRow("Ukrainian with only Russian") << 17 << QStringList{u"QuorvaneRU_Help"_s} << u"QuorvaneRU_Help"_s;
    QTest::newRow("Ukrainian with neither") << 17 << QStringList{u"Quorvane_Help"_s, u"QuorvaneNL_Help"_s} << u"Quorvane_Help"_s;
    QTest::newRow("Russian never takes the Ukrainian") << 11 << QStringList{u"QuorvaneUA_Help"_s} << u"Quorvane_Help"_s;
    // A path comes back even when no file exists, so a result is no proof that the file is there.
    QTest::newRow("no help at all") << 4 << QStringList{} << u"Quorvane_Help"_s;
    QTest::newRow("no language, 25") << 25 << all << u"Quorvane_Help"_s;
    QTest::newRow("no language, 0") << 0 << all << u"Quorvane_Help"_s;
}

void tst_HelpPathRule::helpPath()
{
    QFETCH(int, language);
    QFETCH(QStringList, present);
    QFETCH(QString, help);
    const QString exeDir = u"/opt/quorvane/"_s;
    QStringList asked;
    // Answers true for an exact match of folder, name and suffix, so a path put together wrongly
    // counts as missing.
    const auto exists = [&](const QString &path) {
        asked.append(path);
        for (const QString &name : present) {
            if (path == exeDir + name + HelpPathRule::suffix())
                return true;
        }
        return false;
    };
    QCOMPARE(HelpPathRule::helpPath(language, exeDir, exists), exeDir + help + HelpPathRule::suffix());
    // The English help is the default and is never looked for.
    QVERIFY(!asked.contains(HelpPathRule::englishHelp(exeDir)));
}

void tst_HelpPathRule::asksTheFolder()
{
    QTemporaryDir dir;
    const QString exeDir = dir.path() + QDir::separator();
    QFile help(exeDir + u"QuorvaneFR_Help"_s + HelpPathRule::suffix());
    QVERIFY(help.open(QIODevice::WriteOnly));
    help.close();
#ifdef Q_OS_WIN
    QCOMPARE(HelpPathRule::suffix(), u".exe"_s);
#else
    QCOMPARE(HelpPathRule::suffix(), u".html"_s);
#endif
    QCOMPARE(HelpPathRule::helpPath(3, exeDir), help.fileName());
    // The folder holds the QuorvaneFR file alone, so language 2 gets the English path although no
    // such file was made.
    QCOMPARE(HelpPathRule::helpPath(2, exeDir), exeDir + u"Quorvane_Help"_s + HelpPathRule::suffix());
}

QTEST_GUILESS_MAIN(tst_HelpPathRule)
#include "tst_helppathrule.moc"
