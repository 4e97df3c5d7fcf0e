/*
 * Checks how operator settings and window positions survive the trip through an INI file. A
 * typical test puts file content, reads it into an OperatorSettings, writes that back through the
 * same SettingsFile and compares fields, raw key texts or the bytes of the file. The rules under
 * test are tolerant reading with a default for each value, normalised language flags, removal of
 * old colour keys, unchanged text for unchanged values, and an AppError when a write fails. The
 * tests share one fixture file, which is reset before each of them.
 */
#include "core/AppError.h"
#include "core/OperatorSettings.h"
#include "core/SettingsFile.h"

#include "support/FullDisk.h"
#include "support/IniFixture.h"

#include <QDir>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {
const QString General = u"General"_s;
const QString Colours = u"Colours"_s;

// Every field by name, so that a mismatch shows which one.
QStringList fields(const OperatorSettings &s)
{
    // The toggles go through int so that they print as 0 or 1. A field added to OperatorSettings
    // has to be added here too, or the comparisons in this file will not notice it.
    return {
        u"ColourBack=%1"_s.arg(s.ColourBack),
        u"ColourText=%1"_s.arg(s.ColourText),
        u"ColourPenalty=%1"_s.arg(s.ColourPenalty),
        u"ShowStartList=%1"_s.arg(int(s.ShowStartList)),
        u"ShowRankList=%1"_s.arg(int(s.ShowRankList)),
        u"ShowJudgePanel=%1"_s.arg(int(s.ShowJudgePanel)),
        u"LanguageNumber=%1"_s.arg(s.LanguageNumber),
        u"EnabledLanguages=%1"_s.arg(s.EnabledLanguages),
    };
}

// Back, text and penalty are neighbouring ints and start, rank and judges neighbouring bools, so
// the compiler accepts them in a wrong order; the calls below depend on exactly this sequence.
OperatorSettings settings(int back, int text, int penalty, bool start, bool rank, bool judges, int language,
                          const QString &languages)
{
    OperatorSettings s;
    s.ColourBack = back;
    s.ColourText = text;
    s.ColourPenalty = penalty;
    s.ShowStartList = start;
    s.ShowRankList = rank;
    s.ShowJudgePanel = judges;
    s.LanguageNumber = language;
    s.EnabledLanguages = languages;
    return s;
}

// Stands for settings nobody has touched. It is const and gets written in the unwritable-file
// test, so writeTo has to stay callable on a const object.
const OperatorSettings Defaults;

// The raw text of every key the settings write, in the order they write them.
QStringList writtenValues(const SettingsFile &file)
{
    // A marker no row expects, so a key that was not written shows up as a mismatch and cannot
    // pass for an empty value.
    const QString none = u"<absent>"_s;
    return {
        file.readString(General, u"Language"_s, none),
        file.readString(General, u"Languages"_s, none),
        file.readString(Colours, u"ClBack"_s, none),
        file.readString(Colours, u"ClTextA"_s, none),
        file.readString(Colours, u"ClPenalty"_s, none),
        file.readString(General, u"TWStart"_s, none),
        file.readString(General, u"TWRank"_s, none),
        file.readString(General, u"TWJudges"_s, none),
    };
}

// Spells out long flag strings by count: flags("111", 15, "1") gives 3 + 15 + 1 = 19 characters.
QString flags(const char *start, int zeros, const char *end)
{
    return QString::fromLatin1(start) + QString(zeros, u'0') + QString::fromLatin1(end);
}
} // namespace

class tst_OperatorSettings : public QObject
{
    Q_OBJECT
private slots:
    // Before anything can start a thread; a failure only makes the full-disk case skip.
    void initTestCase() { FullDisk::privateMounts(); }
    // Qt Test calls this before each test function and each data row, so content put by one row is
    // not there for the next. The "no file" row of writeTo depends on it.
    void init() { m_ini.reset(); }

    void noFileGivesDefaults();
    void readFrom_data();
    void readFrom();
    void writeTo_data();
    void writeTo();
    void normalisedLanguages_data();
    void normalisedLanguages();
    void legacyColourKeys_data();
    void legacyColourKeys();
    void newFileLayout();
    void handEditedFileUntouchedByWriteBack();
    void writeToReportsUnwritableFile();
    void writeToOnAFullDiskKeepsTheFile();

    void windowPosition_data();
    void windowPosition();
    void windowPositionWrittenInPlace();

private:
    IniFixture m_ini;
};

void tst_OperatorSettings::noFileGivesDefaults()
{
    const SettingsFile file(m_ini.path());
    // Start from values far from the defaults: reading must replace each one.
    OperatorSettings read = settings(1, 2, 3, true, true, true, 9, u"x"_s);
    read.readFrom(file);
    // The expected values are literals and not Defaults, so a changed default makes this test fail
    // even though reading still agrees with the object.
    QCOMPARE(fields(read),
             fields(settings(12639424, 0, 255, false, false, false, 0, u"1110111100111100001"_s)));

    for (const QString &section : {u"Dive"_s, u"Start"_s, u"Ranking"_s, u"Judges"_s}) {
        const WindowPosition position = WindowPosition::readFrom(file, section);
        QCOMPARE(position.top, 100);
        QCOMPARE(position.left, 100);
    }
    // Reading alone must not create the file; that is left to the first write.
    QVERIFY(!m_ini.exists());
}

void tst_OperatorSettings::readFrom_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");

    const QString dflt = OperatorSettings::DefaultLanguages;
    // Each value here differs from its default, so a key that is not read shows up. The 19 zeros
    // also show that a string of full length keeps its last 0.
    QTest::newRow("every key set")
        << QByteArray("[Colours]\nClBack=1\nClTextA=2\nClPenalty=3\n"
                      "[General]\nTWStart=1\nTWRank=1\nTWJudges=1\nLanguage=7\nLanguages=0000000000000000000\n")
        << fields(settings(1, 2, 3, true, true, true, 7, u"0000000000000000000"_s));
    // Both prefixes mean hexadecimal: 0xFF00 is 65280 and $FF0000 is 16711680. ClTextA is absent
    // and gives 0.
    QTest::newRow("hexadecimal colour") << QByteArray("[Colours]\nClBack=0xFF00\nClPenalty=$FF0000\n")
                                        << fields(settings(65280, 0, 16711680, false, false, false, 0, dflt));
    // Toggles are read as integers and a nonzero one is on, so 2 and -1 count as on. The word yes
    // is no number and falls back to the default, which is off.
    QTest::newRow("toggle 2 is on, yes is the default off")
        << QByteArray("[General]\nTWStart=2\nTWRank=yes\nTWJudges=-1\n")
        << fields(settings(12639424, 0, 255, true, false, true, 0, dflt));
    // The whole text has to be a number: 12abc gives the default 0 and not 12. An empty value is
    // treated as unreadable too, so ClPenalty becomes 255.
    QTest::newRow("unreadable colour gives its default")
        << QByteArray("[Colours]\nClBack=green\nClTextA=12abc\nClPenalty=\n")
        << fields(settings(12639424, 0, 255, false, false, false, 0, dflt));
    // The number is neither clamped nor replaced on reading, so whoever uses it as an index has to
    // check the range.
    QTest::newRow("language beyond the menu kept") << QByteArray("[General]\nLanguage=25\n")
                                                   << fields(settings(12639424, 0, 255, false, false, false, 25, dflt));
    // An empty value is not the same as a missing key: a missing key gives the default flags, an
    // empty one is padded to 18 zeros and a final 1.
    QTest::newRow("languages present but empty") << QByteArray("[General]\nLanguages=\n")
                                                 << fields(settings(12639424, 0, 255, false, false, false, 0,
                                                                    u"0000000000000000001"_s));
    QTest::newRow("languages 111") << QByteArray("[General]\nLanguages=111\n")
                                   << fields(settings(12639424, 0, 255, false, false, false, 0, flags("111", 15, "1")));
    // Keys count only in their own section: ClBack under [General] and TWStart under [Colours] are
    // both passed over, which leaves the defaults.
    QTest::newRow("sections swapped over") << QByteArray("[General]\nClBack=1\n[Colours]\nTWStart=1\n")
                                           << fields(Defaults);
    // A byte order mark, CRLF line ends, blanks around names and values and a different letter
    // case must all be accepted. $C0 is 192.
    QTest::newRow("spelling and spacing of a hand edit")
        << QByteArray("\xEF\xBB\xBF[colours]\r\n  clback = $C0 \r\n[GENERAL]\r\ntwrank = 1\r\n")
        << fields(settings(192, 0, 255, false, true, false, 0, dflt));
}

void tst_OperatorSettings::readFrom()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    m_ini.put(content);
    OperatorSettings read;
    read.readFrom(SettingsFile(m_ini.path()));
    QCOMPARE(fields(read), expected);
}

// What a file comes back as after a run that changed nothing.
void tst_OperatorSettings::writeTo_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<QStringList>("written");

    const QString dflt = OperatorSettings::DefaultLanguages;
    // Every key is written even when it holds its default, so a first run leaves a complete file.
    // The columns follow the order of writtenValues(): language, flags, three colours, three
    // toggles.
    QTest::newRow("no file") << QByteArray()
                             << QStringList{u"0"_s, dflt, u"12639424"_s, u"0"_s, u"255"_s, u"0"_s, u"0"_s, u"0"_s};
    // The notation is lost on writing: 0xFF00 returns as 65280 and $ff as 255. The third colour is
    // 255 because that is its default.
    QTest::newRow("hexadecimal colour comes back decimal")
        << QByteArray("[Colours]\nClBack=0xFF00\nClTextA=$ff\n")
        << QStringList{u"0"_s, dflt, u"65280"_s, u"255"_s, u"255"_s, u"0"_s, u"0"_s, u"0"_s};
    QTest::newRow("toggle 2 comes back 1, yes comes back 0")
        << QByteArray("[General]\nTWStart=2\nTWRank=yes\nTWJudges=-1\n")
        << QStringList{u"0"_s, dflt, u"12639424"_s, u"0"_s, u"255"_s, u"1"_s, u"0"_s, u"1"_s};
    QTest::newRow("language 25 comes back unchanged")
        << QByteArray("[General]\nLanguage=25\n")
        << QStringList{u"25"_s, dflt, u"12639424"_s, u"0"_s, u"255"_s, u"0"_s, u"0"_s, u"0"_s};
    // 19 flags and 6 further characters: text beyond the 19th position is carried through and not
    // cut off.
    QTest::newRow("25 flags come back whole")
        << QByteArray("[General]\nLanguages=1010101010101010101abcdef\n")
        << QStringList{u"0"_s, u"1010101010101010101abcdef"_s, u"12639424"_s, u"0"_s, u"255"_s, u"0"_s, u"0"_s, u"0"_s};
    QTest::newRow("18 flags come back with the 19th")
        << QByteArray("[General]\nLanguages=000000000000000000\n")
        << QStringList{u"0"_s, u"0000000000000000001"_s, u"12639424"_s, u"0"_s, u"255"_s, u"0"_s, u"0"_s, u"0"_s};
    QTest::newRow("empty flags come back normalised")
        << QByteArray("[General]\nLanguages=\n")
        << QStringList{u"0"_s, u"0000000000000000001"_s, u"12639424"_s, u"0"_s, u"255"_s, u"0"_s, u"0"_s, u"0"_s};
}

void tst_OperatorSettings::writeTo()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, written);
    // Tests for null and not for empty, because a null array stands for no file, while an empty
    // one would still put an empty file.
    if (!content.isNull())
        m_ini.put(content);
    SettingsFile file(m_ini.path());
    OperatorSettings settings;
    settings.readFrom(file);
    settings.writeTo(file);
    QCOMPARE(writtenValues(file), written);

    // A second read has to give the same fields, so the normalised text is stable: what one run
    // writes, the next one understands without further change.
    OperatorSettings again;
    again.readFrom(file);
    QCOMPARE(fields(again), fields(settings));
}

// Strings shorter than 19 are padded with zeros to 18 and then get a 1 as the 19th character;
// strings of 19 or more stay as they are. So "111" becomes 111, fifteen zeros and 1.
void tst_OperatorSettings::normalisedLanguages_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty: only the 19th") << QString() << u"0000000000000000001"_s;
    QTest::newRow("three flags") << u"111"_s << flags("111", 15, "1");
    // The shortest padding: 17 ones need one 0 to reach 18 and then the final 1, which gives 19
    // characters ending in 01.
    QTest::newRow("17 flags") << u"11111111111111111"_s << u"1111111111111111101"_s;
    QTest::newRow("18 flags gain a 1") << u"111111111111111111"_s << u"1111111111111111111"_s;
    QTest::newRow("18 zeros gain a 1") << flags("", 18, "") << flags("", 18, "1");
    // The final 1 is supplied only where the 19th character is missing. A stored 0 in that place
    // is the operator's choice and stays.
    QTest::newRow("19 flags ending in 0 unchanged") << u"1110111100111100000"_s << u"1110111100111100000"_s;
    QTest::newRow("default unchanged") << u"1110111100111100001"_s << u"1110111100111100001"_s;
    QTest::newRow("25 characters kept whole") << u"1111111111111111111000000"_s << u"1111111111111111111000000"_s;
    QTest::newRow("characters other than flags kept") << u"xy"_s << u"xy"_s + flags("", 16, "1");
}

void tst_OperatorSettings::normalisedLanguages()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QCOMPARE(OperatorSettings::normalisedLanguages(stored), expected);
}

// Older files kept the colours in [General]; they are never read from there,
// and go when the settings are written, as long as ClBack is one of them.
void tst_OperatorSettings::legacyColourKeys_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<int>>("colours");
    QTest::addColumn<QStringList>("remaining"); // of ClBack, ClTextA, ClPenalty in [General]

    const QList<int> defaults{12639424, 0, 255};
    QTest::newRow("only in General: defaults apply")
        << QByteArray("[General]\nClBack=1\nLanguage=3\nClTextA=2\nClPenalty=3\n") << defaults << QStringList();
    // With both sections filled, the values 4, 5 and 6 from [Colours] win, and the old keys in
    // [General] still go.
    QTest::newRow("in both: Colours apply")
        << QByteArray("[General]\nClBack=1\nClTextA=2\nClPenalty=3\n[Colours]\nClBack=4\nClTextA=5\nClPenalty=6\n")
        << QList<int>{4, 5, 6} << QStringList();
    QTest::newRow("names in other case") << QByteArray("[general]\nclback=$1\nCLTEXTA=2\n") << defaults
                                         << QStringList();
    // What counts is that the key exists, not that it has a value, so an empty ClBack also
    // triggers the removal of ClTextA.
    QTest::newRow("empty ClBack still counts") << QByteArray("[General]\nClBack=\nClTextA=2\n") << defaults
                                               << QStringList();
    QTest::newRow("without ClBack the others stay") << QByteArray("[General]\nClTextA=2\nClPenalty=3\n") << defaults
                                                    << QStringList{u"ClTextA"_s, u"ClPenalty"_s};
}

void tst_OperatorSettings::legacyColourKeys()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<int>, colours);
    QFETCH(QStringList, remaining);

    m_ini.put(content);
    SettingsFile file(m_ini.path());
    OperatorSettings settings;
    settings.readFrom(file);
    // Checked before writing, since the write adds [Colours] keys and would hide where the values
    // came from.
    QCOMPARE((QList<int>{settings.ColourBack, settings.ColourText, settings.ColourPenalty}), colours);

    settings.writeTo(file);
    QStringList left;
    for (const QString &key : {u"ClBack"_s, u"ClTextA"_s, u"ClPenalty"_s}) {
        if (file.valueExists(General, key))
            left.append(key);
    }
    QCOMPARE(left, remaining);
    // The fallback -1 is not a colour in any row, so a key missing from [Colours] cannot pass as
    // written.
    QCOMPARE((QList<int>{file.readInteger(Colours, u"ClBack"_s, -1), file.readInteger(Colours, u"ClTextA"_s, -1),
                         file.readInteger(Colours, u"ClPenalty"_s, -1)}),
             colours);
    OperatorSettings again;
    again.readFrom(file);
    QCOMPARE(fields(again), fields(settings));
}

// The first write of a run creates the file; the order of the writes decides
// where each key lands.
void tst_OperatorSettings::newFileLayout()
{
    SettingsFile file(m_ini.path());
    // The language keys go first and open [General], the colours then open [Colours], and the
    // toggles written last join the existing [General] above it. A different order of writes would
    // move sections in a new file.
    settings(65280, 0, 255, true, false, true, 4, u"1111111111111111111"_s).writeTo(file);
    WindowPosition{-10, 1930}.writeTo(file, u"Dive"_s);

    // The line end of a newly created file comes from the fixture's constant, while existing files
    // keep their own, as the CRLF tests below show.
    const QByteArray nl = IniFixture::NewFileLineEnd;
    // A blank line goes before each further section but not before the first one. Negative
    // positions are written with their sign.
    QCOMPARE(m_ini.bytes(), "[General]" + nl + "Language=4" + nl + "Languages=1111111111111111111" + nl
                                + "TWStart=1" + nl + "TWRank=0" + nl + "TWJudges=1" + nl + nl + "[Colours]" + nl
                                + "ClBack=65280" + nl + "ClTextA=0" + nl + "ClPenalty=255" + nl + nl + "[Dive]" + nl
                                + "Top=-10" + nl + "Left=1930" + nl);
}

// A run that changes nothing leaves a hand-kept file byte for byte as it was.
void tst_OperatorSettings::handEditedFileUntouchedByWriteBack()
{
    // The numbers are already in the form the settings write, plain decimal and 0 or 1. A value
    // such as $FF00 would return as 65280 and change the bytes. The odd spacing, the lower-case
    // names, the comments and the unknown key Extra must all come through.
    const QByteArray content = "\xEF\xBB\xBF; operator settings\r\n"
                               "\r\n"
                               "[Colours]\r\n"
                               "ClBack = 65280\r\n"
                               "ClTextA=0\r\n"
                               "  ClPenalty=255\r\n"
                               "\r\n"
                               "# list toggles\r\n"
                               "[general]\r\n"
                               "language=5\r\n"
                               "Languages = 1111111111111111111000000\r\n"
                               "TWStart=1\r\n"
                               "TWRank=0\r\n"
                               "TWJudges=1\r\n"
                               "Extra=kept\r\n"
                               "\r\n"
                               "[Dive]\r\n"
                               "Top=-3\r\n"
                               "Left=1920\r\n";
    m_ini.put(content);
    SettingsFile file(m_ini.path());
    OperatorSettings settings;
    settings.readFrom(file);
    settings.writeTo(file);
    WindowPosition::readFrom(file, u"Dive"_s).writeTo(file, u"Dive"_s);
    QCOMPARE(m_ini.bytes(), content);
}

void tst_OperatorSettings::writeToReportsUnwritableFile()
{
    // The parent folder does not exist and must not be created on the way, so opening the file
    // fails with ENOENT.
    const QString path = m_ini.folder() + u"/missing/Quorvane.ini"_s;
    SettingsFile file(path);
    QString error;
    try {
        Defaults.writeTo(file);
    } catch (const AppError &e) {
        error = e.message();
    }
    // The message has two lines: the path with the platform's separators, then the system's text
    // for the error. If nothing is thrown, error stays empty and the comparison fails as well.
    QCOMPARE(error, u"Unable to write to "_s + QDir::toNativeSeparators(path) + u'\n'
                        + QString::fromLocal8Bit(std::strerror(ENOENT)));
}

// The exit on a full disk: the first write fails, the handler ends there, and
// the file holds every setting it held before.
void tst_OperatorSettings::writeToOnAFullDiskKeepsTheFile()
{
    FullDisk disk;
    // Ends the test as skipped when no small disk could be set up, so what follows may count on
    // having one.
    QUORVANE_REQUIRE_FULL_DISK(disk);
    const QString path = disk.path() + u"/Quorvane.ini"_s;
    const QByteArray content = "[General]\r\nLanguage=5\r\nLanguages=1111111111111111111\r\nTWStart=1\r\n"
                               "TWRank=1\r\nTWJudges=1\r\n\r\n[Colours]\r\nClBack=65280\r\nClTextA=255\r\n"
                               "ClPenalty=0\r\n\r\n[Dive]\r\nTop=40\r\nLeft=50\r\n";
    {
        // The block closes the file, and so flushes it, before the disk is filled; otherwise the
        // starting content itself might not fit. It is opened without text mode so that the CRLF
        // pairs are stored as given.
        QFile ini(path);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        QCOMPARE(ini.write(content), content.size());
    }
    QVERIFY(disk.fill());

    SettingsFile file(path);
    OperatorSettings settings;
    settings.readFrom(file);
    // One value has to differ from the file, since writing back unchanged values leaves the bytes
    // as they are and would prove nothing about a kept file.
    settings.ShowJudgePanel = false; // changed while running
    QString error;
    try {
        settings.writeTo(file);
    } catch (const AppError &e) {
        error = e.message();
    }
    QCOMPARE(error, u"Unable to write to "_s + path + u'\n' + QString::fromLocal8Bit(std::strerror(ENOSPC)));
    QFile ini(path);
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QCOMPARE(ini.readAll(), content);
    // A failed write must not leave a temporary file beside the settings either.
    QCOMPARE(disk.entries(disk.path()), QStringList{u"Quorvane.ini"_s});
}

void tst_OperatorSettings::windowPosition_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("left");

    QTest::newRow("its own section") << QByteArray("[Start]\nTop=-20\nLeft=1930\n") << u"Start"_s << -20 << 1930;
    QTest::newRow("another window's section is not used") << QByteArray("[Dive]\nTop=5\nLeft=6\n") << u"Ranking"_s
                                                          << 100 << 100;
    // Top and left fall back separately: the missing Top gives 100 while Left keeps its 7.
    QTest::newRow("one edge missing") << QByteArray("[Judges]\nLeft=7\n") << u"Judges"_s << 100 << 7;
    // Section names ignore case, so dive finds [Dive]. The text up is no number and gives 100, and
    // $10 is read as 16.
    QTest::newRow("unreadable edge") << QByteArray("[Dive]\nTop=up\nLeft=$10\n") << u"dive"_s << 100 << 16;
}

void tst_OperatorSettings::windowPosition()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(int, top);
    QFETCH(int, left);
    m_ini.put(content);
    const WindowPosition position = WindowPosition::readFrom(SettingsFile(m_ini.path()), section);
    QCOMPARE(position.top, top);
    QCOMPARE(position.left, left);
}

void tst_OperatorSettings::windowPositionWrittenInPlace()
{
    m_ini.put("[Ranking]\r\nLeft=1\r\nTop=2\r\n\r\n[Start]\r\nTop=3\r\n");
    SettingsFile file(m_ini.path());
    // The order in the braces is top, then left.
    WindowPosition{40, 50}.writeTo(file, u"Ranking"_s);
    WindowPosition{60, 70}.writeTo(file, u"Start"_s);
    // Existing keys keep their place, so Left stays above Top in [Ranking]. The missing Left of
    // [Start] is added below its Top, at the end of that section.
    QCOMPARE(m_ini.bytes(), QByteArray("[Ranking]\r\nLeft=50\r\nTop=40\r\n\r\n[Start]\r\nTop=60\r\nLeft=70\r\n"));
    const WindowPosition start = WindowPosition::readFrom(file, u"Start"_s);
    QCOMPARE(start.top, 60);
    QCOMPARE(start.left, 70);
}

// These tests need no widgets, so a plain core application is enough and no display is required.
QTEST_GUILESS_MAIN(tst_OperatorSettings)
#include "tst_operatorsettings.moc"
