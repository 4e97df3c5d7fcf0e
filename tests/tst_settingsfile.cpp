#include "core/AppError.h"
#include "core/SettingsFile.h"

#include "support/FullDisk.h"
#include "support/IniFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

enum class Unwritable { MissingFolder, RelativeMissingFolder, PathIsFolder, ReadOnlyFile, ImmutableFile };
Q_DECLARE_METATYPE(Unwritable)

namespace {
const QString Sec = QStringLiteral("Sec");
const QString Key = QStringLiteral("Key");
const QString Absent = QStringLiteral("<absent>");
constexpr int IntDefault = 4242;

QString systemText(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

QString writeErrorFor(const QString &fullPath, int errorNumber)
{
    return u"Unable to write to "_s + QDir::toNativeSeparators(fullPath) + u'\n' + systemText(errorNumber);
}

QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const AppError &error) {
        return error.message();
    }
    return QString();
}

// chattr +i makes a file that even root cannot change or replace; it needs a
// file system with attributes and the right to set them, so callers skip
// when it fails.
class ImmutableFile
{
public:
    explicit ImmutableFile(QString path)
        : m_path(std::move(path))
    {
        m_set = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}) == 0;
    }
    ~ImmutableFile()
    {
        if (m_set)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
    }
    ImmutableFile(const ImmutableFile &) = delete;
    ImmutableFile &operator=(const ImmutableFile &) = delete;
    bool isSet() const { return m_set; }

private:
    QString m_path;
    bool m_set = false;
};

int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

const QFileDevice::Permissions ReadOnly = QFileDevice::ReadOwner | QFileDevice::ReadUser
    | QFileDevice::ReadGroup | QFileDevice::ReadOther;
} // namespace

class tst_SettingsFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lookup_data();
    void lookup();
    void readInteger_data();
    void readInteger();
    void readBool_data();
    void readBool();
    void readLongText_data();
    void readLongText();
    void readingCreatesNothing();

    void writtenForm_data();
    void writtenForm();
    void handEditedFileSurvivesWrite_data();
    void handEditedFileSurvivesWrite();
    void deleteKey_data();
    void deleteKey();
    void nothingCached();

    void unwritable_data();
    void unwritable();
    void keysWrittenBeforeFailureStay_data();
    void keysWrittenBeforeFailureStay();
    void fullDiskLeavesTheFileAsItWas_data();
    void fullDiskLeavesTheFileAsItWas();
    void writesOneAfterAnotherOnAFullDisk();
    void writtenFileIsTheOwnersAlone_data();
    void writtenFileIsTheOwnersAlone();
    void replacedFileStaysALink();

private:
    IniFixture m_ini;
    QString m_startFolder;
};

void tst_SettingsFile::initTestCase()
{
    // Before anything can start a thread; a failure only makes the full-disk cases skip.
    FullDisk::privateMounts();
}

void tst_SettingsFile::init()
{
    m_ini.reset();
    m_startFolder = QDir::currentPath();
}

void tst_SettingsFile::cleanup()
{
    QDir::setCurrent(m_startFolder);
}

// How a key is found, or not: names, sections, comments, line ends. Text
// reads show the raw value; a key not found gives the default for every kind.
void tst_SettingsFile::lookup_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    QTest::addColumn<QString>("expected");   // Absent: the key is not found

    const QString v = QStringLiteral("v");
    QTest::newRow("no file") << QByteArray() << Absent;
    QTest::newRow("empty file") << QByteArray("") << Absent;
    QTest::newRow("section missing") << QByteArray("[Other]\nKey=1\n") << Absent;
    QTest::newRow("key missing") << QByteArray("[Sec]\nOther=1\n") << Absent;
    QTest::newRow("key before any section") << QByteArray("Key=1\n[Sec]\n") << Absent;
    QTest::newRow("key in the next section") << QByteArray("[Sec]\n[Next]\nKey=1\n") << Absent;
    QTest::newRow("commented out with ;") << QByteArray("[Sec]\n;Key=1\n") << Absent;
    QTest::newRow("commented out with #") << QByteArray("[Sec]\n  # Key=1\n") << Absent;
    QTest::newRow("line without equals sign") << QByteArray("[Sec]\nKey\n") << Absent;
    QTest::newRow("section header commented out") << QByteArray(";[Sec]\nKey=1\n") << Absent;

    QTest::newRow("plain") << QByteArray("[Sec]\nKey=v\n") << v;
    QTest::newRow("section name in other case") << QByteArray("[sEC]\nKey=v\n") << v;
    QTest::newRow("key name in other case") << QByteArray("[Sec]\nkEY=v\n") << v;
    QTest::newRow("blanks around names") << QByteArray("  [ Sec ]  \n\t Key \t=v\n") << v;
    QTest::newRow("blanks around value") << QByteArray("[Sec]\nKey= \t v w \t \n") << QStringLiteral("v w");
    QTest::newRow("empty value is present") << QByteArray("[Sec]\nKey=\n") << QString();
    QTest::newRow("blank value is present and empty") << QByteArray("[Sec]\nKey=   \n") << QString();
    QTest::newRow("equals sign inside value") << QByteArray("[Sec]\nKey=a=b\n") << QStringLiteral("a=b");
    QTest::newRow("semicolon inside value") << QByteArray("[Sec]\nKey=a ; b\n") << QStringLiteral("a ; b");
    QTest::newRow("brackets as value") << QByteArray("[Sec]\nKey=[Next]\nOther=1\n") << QStringLiteral("[Next]");
    QTest::newRow("duplicate key, first wins") << QByteArray("[Sec]\nKey=first\nKey=second\n")
                                               << QStringLiteral("first");
    QTest::newRow("duplicate section, first key wins") << QByteArray("[Sec]\nKey=first\n[Sec]\nKey=second\n")
                                                       << QStringLiteral("first");
    QTest::newRow("key only in a repeated section") << QByteArray("[Sec]\nA=1\n[Next]\nKey=x\n[Sec]\nKey=second\n")
                                                    << QStringLiteral("second");
    QTest::newRow("CR LF line ends") << QByteArray("[Sec]\r\nKey=v\r\n") << v;
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[Sec]\r\nKey=v\r\n") << v;
    QTest::newRow("no line end at the end") << QByteArray("[Sec]\nKey=v") << v;
    QTest::newRow("text after the closing bracket") << QByteArray("[Sec] ; note\nKey=v\n") << v;
    QTest::newRow("comment and blank lines between") << QByteArray("[Sec]\n; c\n\n# d\nKey=v\n") << v;
    QTest::newRow("UTF-8 value") << QByteArray("[Sec]\nKey=\xC3\x86r\xC3\xB8 \xE6\xBC\xA2\n")
                                 << QString::fromUtf8("\xC3\x86r\xC3\xB8 \xE6\xBC\xA2");
}

void tst_SettingsFile::lookup()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    if (!content.isNull())
        m_ini.put(content);
    const SettingsFile file(m_ini.path());

    const bool found = expected != Absent;
    QCOMPARE(file.valueExists(Sec, Key), found);
    QCOMPARE(file.readString(Sec, Key, Absent), expected);
    if (!found) {
        QCOMPARE(file.readInteger(Sec, Key, IntDefault), IntDefault);
        QCOMPARE(file.readBool(Sec, Key, true), true);
        QCOMPARE(file.readBool(Sec, Key, false), false);
    }
}

void tst_SettingsFile::readInteger_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("expected");

    QTest::newRow("decimal") << QByteArray("42") << 42;
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("negative") << QByteArray("-5") << -5;
    QTest::newRow("plus sign") << QByteArray("+5") << 5;
    QTest::newRow("leading zeros") << QByteArray("007") << 7;
    QTest::newRow("blanks around") << QByteArray("  7  ") << 7;
    QTest::newRow("tabs around") << QByteArray("\t7\t") << 7;
    QTest::newRow("largest") << QByteArray("2147483647") << std::numeric_limits<int>::max();
    QTest::newRow("smallest") << QByteArray("-2147483648") << std::numeric_limits<int>::min();
    QTest::newRow("hex 0x") << QByteArray("0xFF00") << 65280;
    QTest::newRow("hex 0X, mixed case digits") << QByteArray("0XfF") << 255;
    QTest::newRow("hex $") << QByteArray("$10") << 16;
    QTest::newRow("hex default colour") << QByteArray("$C0DCC0") << 12639424;
    QTest::newRow("hex all bits is -1") << QByteArray("0xFFFFFFFF") << -1;
    QTest::newRow("hex leading zeros") << QByteArray("0x0000000010") << 16;

    QTest::newRow("trailing letters") << QByteArray("12abc") << IntDefault;
    QTest::newRow("word") << QByteArray("yes") << IntDefault;
    QTest::newRow("empty") << QByteArray("") << IntDefault;
    QTest::newRow("decimal point") << QByteArray("1.5") << IntDefault;
    QTest::newRow("exponent") << QByteArray("1e3") << IntDefault;
    QTest::newRow("blank inside") << QByteArray("1 2") << IntDefault;
    QTest::newRow("sign alone") << QByteArray("-") << IntDefault;
    QTest::newRow("two signs") << QByteArray("--5") << IntDefault;
    QTest::newRow("above 32 bits") << QByteArray("2147483648") << IntDefault;
    QTest::newRow("below 32 bits") << QByteArray("-2147483649") << IntDefault;
    QTest::newRow("far too many digits") << QByteArray("99999999999999999999999") << IntDefault;
    QTest::newRow("hex above 32 bits") << QByteArray("0x100000000") << IntDefault;
    QTest::newRow("0x alone") << QByteArray("0x") << IntDefault;
    QTest::newRow("$ alone") << QByteArray("$") << IntDefault;
    QTest::newRow("hex with a bad digit") << QByteArray("0xFG") << IntDefault;
    QTest::newRow("hex digits without prefix") << QByteArray("FF") << IntDefault;
    QTest::newRow("signed hex") << QByteArray("-0x10") << IntDefault;
    QTest::newRow("blank after hex prefix") << QByteArray("0x 10") << IntDefault;
    QTest::newRow("Arabic-Indic digits") << QByteArray("\xD9\xA1\xD9\xA2") << IntDefault;
}

void tst_SettingsFile::readInteger()
{
    QFETCH(QByteArray, raw);
    QFETCH(int, expected);
    m_ini.put("[Sec]\nKey=" + raw + "\n");
    QCOMPARE(SettingsFile(m_ini.path()).readInteger(Sec, Key, IntDefault), expected);
}

void tst_SettingsFile::readBool_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");

    QTest::newRow("1") << QByteArray("1") << false << true;
    QTest::newRow("0 over default true") << QByteArray("0") << true << false;
    QTest::newRow("2 is true") << QByteArray("2") << false << true;
    QTest::newRow("negative is true") << QByteArray("-1") << false << true;
    QTest::newRow("hex nonzero is true") << QByteArray("0x10") << false << true;
    QTest::newRow("hex zero is false") << QByteArray("$0") << true << false;
    QTest::newRow("blanks around 0") << QByteArray(" 0 ") << true << false;
    QTest::newRow("yes gives default false") << QByteArray("yes") << false << false;
    QTest::newRow("yes gives default true") << QByteArray("yes") << true << true;
    QTest::newRow("true gives default false") << QByteArray("true") << false << false;
    QTest::newRow("empty gives default true") << QByteArray("") << true << true;
}

void tst_SettingsFile::readBool()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);
    m_ini.put("[Sec]\nKey=" + raw + "\n");
    QCOMPARE(SettingsFile(m_ini.path()).readBool(Sec, Key, defaultValue), expected);
}

void tst_SettingsFile::readLongText_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");

    QString digits;
    while (digits.size() < 3000)
        digits += QStringLiteral("0123456789");
    digits.truncate(3000);
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units

    QTest::newRow("3000 characters") << digits << digits.left(2047);
    QTest::newRow("2048 characters") << digits.left(2048) << digits.left(2047);
    QTest::newRow("2047 characters") << digits.left(2047) << digits.left(2047);
    QTest::newRow("blanks do not count") << u"   "_s + digits.left(2047) + u"   "_s << digits.left(2047);
    QTest::newRow("a character is not cut in half") << digits.left(2046) + emoji << digits.left(2046);
    QTest::newRow("a whole character at the end") << digits.left(2045) + emoji << digits.left(2045) + emoji;
}

void tst_SettingsFile::readLongText()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    m_ini.put("[Sec]\nKey=" + stored.toUtf8() + "\n");
    QCOMPARE(SettingsFile(m_ini.path()).readString(Sec, Key, Absent), expected);
}

void tst_SettingsFile::readingCreatesNothing()
{
    const SettingsFile file(m_ini.path());
    QCOMPARE(file.readInteger(Sec, Key, 1), 1);
    QCOMPARE(file.readString(Sec, Key, QStringLiteral("d")), QStringLiteral("d"));
    QVERIFY(!file.valueExists(Sec, Key));
    QVERIFY(!m_ini.exists());

    // A folder that does not exist is just a file that is not there.
    const SettingsFile elsewhere(m_ini.folder() + u"/missing/Quorvane.ini"_s);
    QCOMPARE(elsewhere.readInteger(Sec, Key, 3), 3);
    QCOMPARE(elsewhere.readBool(Sec, Key, true), true);
}

// What each kind of write puts in a new file, and what it reads back as.
void tst_SettingsFile::writtenForm_data()
{
    QTest::addColumn<QVariant>("value"); // int, bool or QString: picks the write
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QVariant>("readBack");

    auto row = [](const char *name, const QVariant &value, const QByteArray &line, const QVariant &readBack) {
        QTest::newRow(name) << value << line << readBack;
    };
    row("integer", 65280, "65280", 65280);
    row("zero", 0, "0", 0);
    row("negative integer", -5, "-5", -5);
    row("largest integer", std::numeric_limits<int>::max(), "2147483647", std::numeric_limits<int>::max());
    row("smallest integer", std::numeric_limits<int>::min(), "-2147483648", std::numeric_limits<int>::min());
    row("true", true, "1", true);
    row("false", false, "0", false);
    row("text", u"1110111100111100001"_s, "1110111100111100001", u"1110111100111100001"_s);
    row("empty text", QString(), "", QString());
    row("text with inner blanks", u"a  b"_s, "a  b", u"a  b"_s);
    row("text with equals sign", u"x=y"_s, "x=y", u"x=y"_s);
    row("text like a comment", u";x"_s, ";x", u";x"_s);
    row("text like a section", u"[General]"_s, "[General]", u"[General]"_s);
    row("text like hexadecimal", u"$10"_s, "$10", u"$10"_s);
    row("UTF-8 text", QString::fromUtf8("\xC3\x86r\xC3\xB8"), "\xC3\x86r\xC3\xB8",
        QString::fromUtf8("\xC3\x86r\xC3\xB8"));
    // A line break would end the line and put the rest of the text in as a
    // line of its own (a new key, a new section).
    row("line breaks stay on the line", u"a\r\n[X]\nb=1"_s, "a  [X] b=1", u"a  [X] b=1"_s);
}

void tst_SettingsFile::writtenForm()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, line);
    QFETCH(QVariant, readBack);

    SettingsFile file(m_ini.path());
    switch (value.typeId()) {
    case QMetaType::Int:
        file.writeInteger(Sec, Key, value.toInt());
        QCOMPARE(file.readInteger(Sec, Key, IntDefault), readBack.toInt());
        break;
    case QMetaType::Bool:
        file.writeBool(Sec, Key, value.toBool());
        QCOMPARE(file.readBool(Sec, Key, !readBack.toBool()), readBack.toBool());
        break;
    default:
        file.writeString(Sec, Key, value.toString());
        QCOMPARE(file.readString(Sec, Key, Absent), readBack.toString());
        break;
    }
    const QByteArray nl = IniFixture::NewFileLineEnd;
    QCOMPARE(m_ini.bytes(), "[Sec]" + nl + "Key=" + line + nl);
}

// A file edited by hand keeps every byte but the line of the key written.
void tst_SettingsFile::handEditedFileSurvivesWrite_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    const QByteArray handEdited = "\xEF\xBB\xBF; Quorvane settings\r\n"
                                  "\r\n"
                                  "# kept by hand\r\n"
                                  "[General]\r\n"
                                  "Language = 3\r\n"
                                  "Remark=caf\xC3\xA9\r\n"
                                  "\r\n"
                                  "[Colours]\r\n"
                                  "  ClBack  =   0xFF00\r\n"
                                  "ClTextA=0\r\n"
                                  "\r\n"
                                  "\r\n"
                                  "[Dive]\r\n"
                                  "Top=5\r\n";
    auto changed = [&](const QByteArray &from, const QByteArray &to) {
        QByteArray result = handEdited;
        return result.replace(from, to);
    };

    QTest::newRow("value replaced, spacing, CR LF and BOM kept")
        << handEdited << u"Colours"_s << u"ClBack"_s << u"65280"_s
        << changed("  ClBack  =   0xFF00\r\n", "  ClBack  =   65280\r\n");
    QTest::newRow("key in other case keeps its spelling")
        << handEdited << u"GENERAL"_s << u"language"_s << u"19"_s
        << changed("Language = 3\r\n", "Language = 19\r\n");
    QTest::newRow("new key before the blank lines of its section")
        << handEdited << u"Colours"_s << u"ClPenalty"_s << u"255"_s
        << changed("ClTextA=0\r\n", "ClTextA=0\r\nClPenalty=255\r\n");
    QTest::newRow("new key in the last section")
        << handEdited << u"Dive"_s << u"Left"_s << u"7"_s << changed("Top=5\r\n", "Top=5\r\nLeft=7\r\n");
    QTest::newRow("new section at the end")
        << handEdited << u"Start"_s << u"Top"_s << u"100"_s << handEdited + "\r\n[Start]\r\nTop=100\r\n";

    QTest::newRow("LF file gets LF lines") << QByteArray("[A]\nX=1\n") << u"B"_s << u"Y"_s << u"2"_s
                                           << QByteArray("[A]\nX=1\n\n[B]\nY=2\n");
    QTest::newRow("new section after a blank line adds none")
        << QByteArray("[A]\nX=1\n\n") << u"B"_s << u"Y"_s << u"2"_s << QByteArray("[A]\nX=1\n\n[B]\nY=2\n");
    QTest::newRow("no line end at the end, new key")
        << QByteArray("[A]\nX=1") << u"A"_s << u"Y"_s << u"2"_s << QByteArray("[A]\nX=1\nY=2");
    QTest::newRow("no line end at the end, new section")
        << QByteArray("[A]\r\nX=1") << u"B"_s << u"Y"_s << u"2"_s << QByteArray("[A]\r\nX=1\r\n\r\n[B]\r\nY=2\r\n");
    QTest::newRow("no line end at the end, value replaced")
        << QByteArray("[A]\nX=1") << u"A"_s << u"X"_s << u"2"_s << QByteArray("[A]\nX=2");
    QTest::newRow("new key in an empty section")
        << QByteArray("[A]\n\n[B]\n") << u"A"_s << u"X"_s << u"1"_s << QByteArray("[A]\nX=1\n\n[B]\n");
    QTest::newRow("; comment before the next section stays with it")
        << QByteArray("[A]\nX=1\n; about B\n[B]\n") << u"A"_s << u"Y"_s << u"2"_s
        << QByteArray("[A]\nX=1\nY=2\n; about B\n[B]\n");
    QTest::newRow("# comment before the next section stays with it")
        << QByteArray("[A]\nX=1\n# about B\n[B]\n") << u"A"_s << u"Y"_s << u"2"_s
        << QByteArray("[A]\nX=1\nY=2\n# about B\n[B]\n");
    QTest::newRow("commented-out key stays and a real one is added")
        << QByteArray("[A]\nX=1\n;Y=9\n") << u"A"_s << u"Y"_s << u"2"_s << QByteArray("[A]\nX=1\nY=2\n;Y=9\n");
    QTest::newRow("duplicate key, the first is the one written")
        << QByteArray("[A]\nX=1\nX=2\n") << u"A"_s << u"X"_s << u"3"_s << QByteArray("[A]\nX=3\nX=2\n");
    QTest::newRow("repeated section, new key in the first")
        << QByteArray("[A]\nX=1\n[B]\n[A]\nZ=1\n") << u"a"_s << u"Y"_s << u"2"_s
        << QByteArray("[A]\nX=1\nY=2\n[B]\n[A]\nZ=1\n");
    QTest::newRow("lines before any section and odd lines kept")
        << QByteArray("stray line\nX=0\n[A]\nnot a key\n=7\n") << u"A"_s << u"X"_s << u"1"_s
        << QByteArray("stray line\nX=0\n[A]\nnot a key\n=7\nX=1\n");
    QTest::newRow("bytes that are not UTF-8 kept")
        << QByteArray("[A]\nName=\xFF\xFE\x80\nX=1\n") << u"A"_s << u"X"_s << u"2"_s
        << QByteArray("[A]\nName=\xFF\xFE\x80\nX=2\n");
    QTest::newRow("mixed line ends kept line by line")
        << QByteArray("[A]\r\nX=1\nY=1\r\n") << u"A"_s << u"X"_s << u"2"_s << QByteArray("[A]\r\nX=2\nY=1\r\n");
    QTest::newRow("BOM alone") << QByteArray("\xEF\xBB\xBF") << u"A"_s << u"X"_s << u"1"_s
                               << "\xEF\xBB\xBF[A]" + IniFixture::NewFileLineEnd + "X=1" + IniFixture::NewFileLineEnd;
}

void tst_SettingsFile::handEditedFileSurvivesWrite()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    m_ini.put(before);
    SettingsFile file(m_ini.path());
    file.writeString(section, key, value);
    QCOMPARE(m_ini.bytes(), after);
    QCOMPARE(file.readString(section, key, Absent), value);
}

void tst_SettingsFile::deleteKey_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("only that line goes")
        << QByteArray("\xEF\xBB\xBF; c\r\n[General]\r\nClBack=1\r\nLanguage=2\r\n\r\n[Colours]\r\nClBack=3\r\n")
        << u"General"_s << u"ClBack"_s
        << QByteArray("\xEF\xBB\xBF; c\r\n[General]\r\nLanguage=2\r\n\r\n[Colours]\r\nClBack=3\r\n");
    QTest::newRow("names in other case") << QByteArray("[general]\nclback=1\nX=2\n") << u"General"_s << u"ClBack"_s
                                         << QByteArray("[general]\nX=2\n");
    QTest::newRow("the section stays when empty") << QByteArray("[A]\nX=1\n[B]\nY=1\n") << u"A"_s << u"X"_s
                                                  << QByteArray("[A]\n[B]\nY=1\n");
    QTest::newRow("every copy goes, none is uncovered")
        << QByteArray("[A]\nX=1\nX=2\n[A]\nX=3\nY=1\n") << u"A"_s << u"X"_s << QByteArray("[A]\n[A]\nY=1\n");
    QTest::newRow("absent key leaves the file alone") << QByteArray("[A]\nY=1") << u"A"_s << u"X"_s
                                                      << QByteArray("[A]\nY=1");
    QTest::newRow("same key in another section stays") << QByteArray("[B]\nX=1\n") << u"A"_s << u"X"_s
                                                       << QByteArray("[B]\nX=1\n");
    QTest::newRow("no file stays no file") << QByteArray() << u"A"_s << u"X"_s << QByteArray();
}

void tst_SettingsFile::deleteKey()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QByteArray, after);

    if (!before.isNull())
        m_ini.put(before);
    SettingsFile file(m_ini.path());
    file.deleteKey(section, key);
    QCOMPARE(m_ini.exists(), !after.isNull());
    QCOMPARE(m_ini.bytes(), after);
    QVERIFY(!file.valueExists(section, key));
}

// Every read goes to the file and every write lands at once: a change made by
// hand, or through another object, is seen at the next read and kept by the
// next write.
void tst_SettingsFile::nothingCached()
{
    m_ini.put("[Sec]\nKey=1\n");
    SettingsFile file(m_ini.path());
    QCOMPARE(file.readInteger(Sec, Key, IntDefault), 1);

    m_ini.put("[Sec]\nKey=2\nByHand=x\n");
    QCOMPARE(file.readInteger(Sec, Key, IntDefault), 2);

    file.writeInteger(Sec, u"New"_s, 3);
    QCOMPARE(m_ini.bytes(), QByteArray("[Sec]\nKey=2\nByHand=x\nNew=3\n"));

    SettingsFile other(m_ini.path());
    other.writeInteger(Sec, Key, 4);
    QCOMPARE(file.readInteger(Sec, Key, IntDefault), 4);
    QVERIFY(file.valueExists(Sec, u"New"_s));
}

void tst_SettingsFile::unwritable_data()
{
    QTest::addColumn<Unwritable>("kind");
    QTest::addColumn<int>("reason"); // the error number whose text the message carries
    // The tests run as root, for whom the OS refuses few writes. These do
    // refuse: a folder that is not there, a folder where the file should be,
    // and an immutable file. A read-only file is refused by the settings file
    // itself, for root too, as Windows refuses a read-only file even to an
    // administrator; without that check the rename of the new content would
    // quietly replace it.
    QTest::newRow("folder missing") << Unwritable::MissingFolder << ENOENT;
    QTest::newRow("relative path, folder missing") << Unwritable::RelativeMissingFolder << ENOENT;
    QTest::newRow("path is a folder") << Unwritable::PathIsFolder << EISDIR;
    QTest::newRow("read-only file") << Unwritable::ReadOnlyFile << EACCES;
    QTest::newRow("immutable file") << Unwritable::ImmutableFile << EPERM;
}

void tst_SettingsFile::unwritable()
{
    QFETCH(Unwritable, kind);
    QFETCH(int, reason);

    QString path = m_ini.path();
    QString fullPath = path;
    std::unique_ptr<ImmutableFile> immutable;
    const QByteArray content("[Sec]\r\nKey=1\r\n");
    switch (kind) {
    case Unwritable::MissingFolder:
        path = fullPath = m_ini.folder() + u"/missing/Quorvane.ini"_s;
        break;
    case Unwritable::RelativeMissingFolder:
        QVERIFY(QDir::setCurrent(m_ini.folder()));
        path = u"missing/Quorvane.ini"_s;
        fullPath = m_ini.folder() + u"/missing/Quorvane.ini"_s;
        break;
    case Unwritable::PathIsFolder:
        QVERIFY(QDir(m_ini.folder()).mkdir(u"Quorvane.ini"_s));
        break;
    case Unwritable::ReadOnlyFile:
        m_ini.put(content);
        QVERIFY(QFile::setPermissions(path, ReadOnly));
        break;
    case Unwritable::ImmutableFile:
        m_ini.put(content);
        immutable = std::make_unique<ImmutableFile>(path);
        if (!immutable->isSet())
            QSKIP("chattr +i is not available here");
        break;
    }
    const QStringList entriesBefore = QDir(m_ini.folder()).entryList(QDir::AllEntries | QDir::Hidden);
    const QString expected = writeErrorFor(fullPath, reason);

    SettingsFile file(path);
    QCOMPARE(errorOf([&] { file.writeInteger(Sec, Key, 2); }), expected);
    QCOMPARE(errorOf([&] { file.writeBool(Sec, u"Flag"_s, true); }), expected);
    QCOMPARE(errorOf([&] { file.writeString(Sec, u"Text"_s, u"t"_s); }), expected);
    if (kind == Unwritable::ReadOnlyFile || kind == Unwritable::ImmutableFile) {
        QCOMPARE(errorOf([&] { file.deleteKey(Sec, Key); }), expected);
        QCOMPARE(m_ini.bytes(), content);
        QCOMPARE(file.readInteger(Sec, Key, IntDefault), 1);
    }
    // No half-written or temporary file is left behind.
    QCOMPARE(QDir(m_ini.folder()).entryList(QDir::AllEntries | QDir::Hidden), entriesBefore);
}

void tst_SettingsFile::keysWrittenBeforeFailureStay_data()
{
    QTest::addColumn<bool>("immutable"); // else read-only, which root is refused too (see unwritable)
    QTest::newRow("file made read-only") << false;
    QTest::newRow("file made immutable") << true;
}

void tst_SettingsFile::keysWrittenBeforeFailureStay()
{
    QFETCH(bool, immutable);

    SettingsFile file(m_ini.path());
    file.writeInteger(u"Colours"_s, u"ClBack"_s, 65280);
    const QByteArray written = m_ini.bytes();

    std::unique_ptr<ImmutableFile> guard;
    if (immutable) {
        guard = std::make_unique<ImmutableFile>(m_ini.path());
        if (!guard->isSet())
            QSKIP("chattr +i is not available here");
    } else {
        QVERIFY(QFile::setPermissions(m_ini.path(), ReadOnly));
    }

    QCOMPARE(errorOf([&] { file.writeInteger(u"Colours"_s, u"ClTextA"_s, 0); }),
             writeErrorFor(m_ini.path(), immutable ? EPERM : EACCES));
    QCOMPARE(m_ini.bytes(), written);
    QCOMPARE(file.readInteger(u"Colours"_s, u"ClBack"_s, 0), 65280);
    QVERIFY(!file.valueExists(u"Colours"_s, u"ClTextA"_s));
}

enum class Write { ValueReplaced, KeyAdded, SectionAdded, KeyDeleted };

void tst_SettingsFile::fullDiskLeavesTheFileAsItWas_data()
{
    QTest::addColumn<Write>("write");
    QTest::addColumn<bool>("fileBefore");
    QTest::newRow("value replaced") << Write::ValueReplaced << true;
    QTest::newRow("key added") << Write::KeyAdded << true;
    QTest::newRow("section added") << Write::SectionAdded << true;
    QTest::newRow("key deleted") << Write::KeyDeleted << true;
    QTest::newRow("first write, no file yet") << Write::KeyAdded << false;
}

// The new content cannot reach the disk: the old file stays byte for byte,
// nothing is left beside it, and the error says what the file system said.
// Once there is room again the same write lands.
void tst_SettingsFile::fullDiskLeavesTheFileAsItWas()
{
    QFETCH(Write, write);
    QFETCH(bool, fileBefore);

    FullDisk disk;
    QUORVANE_REQUIRE_FULL_DISK(disk);
    const QString path = disk.path() + u"/Quorvane.ini"_s;
    const QByteArray content = "[General]\r\nLanguage=3\r\nLanguages=1110111100111100001\r\nClBack=1\r\n"
                               "\r\n[Colours]\r\nClBack=65280\r\n";
    if (fileBefore) {
        QFile ini(path);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        QCOMPARE(ini.write(content), content.size());
    }
    QVERIFY(disk.fill());
    const QStringList entriesBefore = disk.entries(disk.path());

    SettingsFile file(path);
    const auto act = [&] {
        switch (write) {
        case Write::ValueReplaced:
            file.writeInteger(u"General"_s, u"Language"_s, 4);
            break;
        case Write::KeyAdded:
            file.writeBool(u"General"_s, u"TWJudges"_s, false);
            break;
        case Write::SectionAdded:
            file.writeInteger(u"Dive"_s, u"Top"_s, 100);
            break;
        case Write::KeyDeleted:
            file.deleteKey(u"General"_s, u"ClBack"_s);
            break;
        }
    };
    QCOMPARE(errorOf(act), writeErrorFor(path, ENOSPC));
    QCOMPARE(QFile::exists(path), fileBefore);
    if (fileBefore) {
        QFile ini(path);
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QCOMPARE(ini.readAll(), content);
    }
    QCOMPARE(disk.entries(disk.path()), entriesBefore);

    disk.release();
    QCOMPARE(errorOf(act), QString());
    QVERIFY(QFile::exists(path));
}

// The operator's settings go back key by key at exit. On a full disk each
// write fails on its own and none may leave less than was there: a failed
// write renamed over the good file once left only the last key that fitted.
void tst_SettingsFile::writesOneAfterAnotherOnAFullDisk()
{
    FullDisk disk;
    QUORVANE_REQUIRE_FULL_DISK(disk);
    const QString path = disk.path() + u"/Quorvane.ini"_s;
    QByteArray content = "[General]\nLanguage=3\nLanguages=1110111100111100001\n[Colours]\n";
    // More than a page, so that the old file gives back room when replaced.
    for (int i = 0; i < 400; ++i)
        content += "Remark" + QByteArray::number(i) + "=kept\n";
    {
        QFile ini(path);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        QCOMPARE(ini.write(content), content.size());
    }
    QVERIFY(disk.fill());

    SettingsFile file(path);
    const QStringList keys{u"Language"_s, u"Languages"_s, u"TWStart"_s, u"TWRank"_s, u"TWJudges"_s};
    for (const QString &key : keys)
        QCOMPARE(errorOf([&] { file.writeInteger(u"General"_s, key, 0); }), writeErrorFor(path, ENOSPC));
    QFile ini(path);
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QCOMPARE(ini.readAll(), content);
}

// The file holds the overlay pages' token: whatever it was before, each write
// leaves it to its owner alone, and it stays a plain file of text.
void tst_SettingsFile::writtenFileIsTheOwnersAlone_data()
{
    QTest::addColumn<int>("modeBefore"); // -1: no file yet
    QTest::newRow("first write, umask 022") << -1;
    QTest::newRow("file readable by all") << 0644;
    QTest::newRow("file open to its group") << 0660;
}

void tst_SettingsFile::writtenFileIsTheOwnersAlone()
{
    QFETCH(int, modeBefore);
    if (modeBefore >= 0) {
        m_ini.put("[Sec]\nKey=1\n");
        QVERIFY(::chmod(QFile::encodeName(m_ini.path()).constData(), mode_t(modeBefore)) == 0);
    }
    const mode_t mask = ::umask(022);
    SettingsFile(m_ini.path()).writeInteger(Sec, Key, 2);
    ::umask(mask);
    QCOMPARE(modeOf(m_ini.path()), 0600);
    QCOMPARE(m_ini.bytes(), QByteArray("[Sec]\nKey=2\n"));
    // The operator can still change it by hand.
    QFile edit(m_ini.path());
    QVERIFY(edit.open(QIODevice::Append));
}

// The new content takes the old file's place and a link stays a link; the
// file it leads to becomes the owner's alone as well.
void tst_SettingsFile::replacedFileStaysALink()
{
    const QString real = m_ini.folder() + u"/real.ini"_s;
    {
        QFile file(real);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Sec]\nKey=1\n");
    }
    QVERIFY(::chmod(QFile::encodeName(real).constData(), 0664) == 0);
    QVERIFY(QFile::link(u"real.ini"_s, m_ini.path()));

    SettingsFile(m_ini.path()).writeInteger(Sec, Key, 2);
    QVERIFY(QFileInfo(m_ini.path()).isSymLink());
    QCOMPARE(modeOf(real), 0600);
    QFile file(real);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[Sec]\nKey=2\n"));
    QCOMPARE(QDir(m_ini.folder()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             (QStringList{u"Quorvane.ini"_s, u"real.ini"_s}));
}

QTEST_GUILESS_MAIN(tst_SettingsFile)
#include "tst_settingsfile.moc"
