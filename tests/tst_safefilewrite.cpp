#include "core/SafeFileWrite.h"

#include "support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString systemText(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(u".filler"_s);
    return names;
}
} // namespace

enum class Refusal { MissingFolder, PathIsFolder, ReadOnly, Immutable };
Q_DECLARE_METATYPE(Refusal)

class tst_SafeFileWrite : public QObject
{
    Q_OBJECT
private slots:
    // Before anything can start a thread; a failure only makes the full-disk cases skip.
    void initTestCase() { FullDisk::privateMounts(); }

    void replacesAndCreates();
    void replacingTheEntryLeavesWhatALinkNamed();
    void leftoversOfCutWritesGo();
    void ownerOnly_data();
    void ownerOnly();
    void fullDisk_data();
    void fullDisk();
    void refused_data();
    void refused();
};

// New content in place, the file's permissions and a link kept, a new file
// made as the umask says, nothing left beside them.
void tst_SafeFileWrite::replacesAndCreates()
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(u"existing.txt"_s);
    QVERIFY(put(existing, "old"));
    QVERIFY(::chmod(QFile::encodeName(existing).constData(), 0640) == 0);
    QCOMPARE(SafeFileWrite::replace(existing, "new content"), std::nullopt);
    QCOMPARE(bytesOf(existing), QByteArray("new content"));
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(existing).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));

    const QString link = dir.filePath(u"link.txt"_s);
    QVERIFY(QFile::link(u"existing.txt"_s, link));
    QCOMPARE(SafeFileWrite::replace(link, "through the link"), std::nullopt);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(bytesOf(existing), QByteArray("through the link"));

    const mode_t mask = ::umask(022);
    const QString fresh = dir.filePath(u"fresh.txt"_s);
    QCOMPARE(SafeFileWrite::replace(fresh, QByteArray()), std::nullopt);
    ::umask(mask);
    QVERIFY(QFile::exists(fresh));
    QVERIFY(::stat(QFile::encodeName(fresh).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0644));

    QCOMPARE(entries(dir.path()), (QStringList{u"existing.txt"_s, u"fresh.txt"_s, u"link.txt"_s}));
}

// The update file's policy: whatever is at the path gives way, as rename(2)
// replaces it; a link planted there reaches nothing, a read-only file or a
// dangling link is no obstacle, and the new file is its owner's alone.
void tst_SafeFileWrite::replacingTheEntryLeavesWhatALinkNamed()
{
    const SafeFileWrite::Policy policy{.access = SafeFileWrite::Access::OwnerOnly, .sync = false,
                                       .link = SafeFileWrite::Link::Replace};
    QTemporaryDir dir;
    const QString victim = dir.filePath(u"victim.txt"_s);
    QVERIFY(put(victim, "the victim's own"));
    const QString path = dir.filePath(u"Update.txt"_s);
    QVERIFY(QFile::link(victim, path));
    QCOMPARE(SafeFileWrite::replace(path, "record one", policy), std::nullopt);
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(bytesOf(path), QByteArray("record one"));
    QCOMPARE(bytesOf(victim), QByteArray("the victim's own"));
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0600));

    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    QCOMPARE(SafeFileWrite::replace(path, "record two", policy), std::nullopt);
    QCOMPARE(bytesOf(path), QByteArray("record two"));

    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::link(dir.filePath(u"nowhere/at/all"_s), path));
    QCOMPARE(SafeFileWrite::replace(path, "record three", policy), std::nullopt);
    QCOMPARE(bytesOf(path), QByteArray("record three"));
    QCOMPARE(entries(dir.path()), (QStringList{u"Update.txt"_s, u"victim.txt"_s}));
}

// What a killed write left beside the file goes; a file of another name, a
// name the writer does not make, a link and a folder stay, and so does what
// the link points to.
void tst_SafeFileWrite::leftoversOfCutWritesGo()
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString path = dir.filePath(u"Quorvane.ini"_s);
    QVERIFY(put(path, "[General]\n"));
    const QStringList leftovers{u"Quorvane.ini.new-1a2b3c"_s, u"Quorvane.ini.new-zik0zj"_s};
    const QStringList kept{u"Other.ini.new-1a2b3c"_s, u"Quorvane.ini.new-1A2B"_s, u"Quorvane.ini.new-1a2b3c.bak"_s,
                           u"Quorvane.ini.new-"_s, u"Quorvane.ini.bak"_s};
    for (const QString &name : leftovers + kept)
        QVERIFY(put(dir.filePath(name), "x"));
    const QString target = elsewhere.filePath(u"precious"_s);
    QVERIFY(put(target, "keep me"));
    QVERIFY(QFile::link(target, dir.filePath(u"Quorvane.ini.new-link1"_s)));
    QVERIFY(QDir(dir.path()).mkdir(u"Quorvane.ini.new-dir1"_s));

    SafeFileWrite::removeLeftovers(path);
    QStringList expected = kept + QStringList{u"Quorvane.ini"_s, u"Quorvane.ini.new-dir1"_s, u"Quorvane.ini.new-link1"_s};
    expected.sort();
    QStringList found = entries(dir.path());
    found.sort();
    QCOMPARE(found, expected);
    QCOMPARE(bytesOf(target), QByteArray("keep me"));
    QCOMPARE(bytesOf(path), QByteArray("[General]\n"));
}

void tst_SafeFileWrite::ownerOnly_data()
{
    QTest::addColumn<int>("modeBefore"); // -1: no file yet
    QTest::addColumn<bool>("replaced");
    QTest::newRow("new file, umask 0") << -1 << true;
    QTest::newRow("file readable by all") << 0644 << true;
    QTest::newRow("file open to all") << 0666 << true;
    // Read-only stays a refusal.
    QTest::newRow("read-only file") << 0444 << false;
}

// No moment in which others may read the new content: the new file is made
// the owner's alone before a byte goes into it.
void tst_SafeFileWrite::ownerOnly()
{
    QFETCH(int, modeBefore);
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"private.txt"_s);
    if (modeBefore >= 0) {
        QVERIFY(put(path, "old"));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(modeBefore)) == 0);
    }
    const mode_t mask = ::umask(0);
    const std::optional<QString> error = SafeFileWrite::replace(path, "secret", {.access = SafeFileWrite::Access::OwnerOnly});
    ::umask(mask);
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    if (replaced) {
        QCOMPARE(error, std::nullopt);
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        QCOMPARE(bytesOf(path), QByteArray("secret"));
    } else {
        QCOMPARE(error, systemText(EACCES));
        QCOMPARE(st.st_mode & 07777, mode_t(modeBefore));
    }
    QCOMPARE(entries(dir.path()), QStringList{u"private.txt"_s});
}

void tst_SafeFileWrite::fullDisk_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("oldFile");
    // Small content sits in a buffer until the file is closed; large content
    // fails part-way through.
    QTest::newRow("a few bytes over a file") << 20 << true;
    QTest::newRow("a megabyte over a file") << 1024 * 1024 << true;
    QTest::newRow("a few bytes, no file yet") << 20 << false;
}

void tst_SafeFileWrite::fullDisk()
{
    QFETCH(int, size);
    QFETCH(bool, oldFile);
    FullDisk disk(256);
    QUORVANE_REQUIRE_FULL_DISK(disk);
    const QString path = disk.path() + u"/file.txt"_s;
    const QByteArray old = QByteArray("the good content\n").repeated(300);
    if (oldFile)
        QVERIFY(put(path, old));
    QVERIFY(disk.fill());
    const QStringList before = entries(disk.path());

    QCOMPARE(SafeFileWrite::replace(path, QByteArray(size, 'n')), systemText(ENOSPC));
    QCOMPARE(QFile::exists(path), oldFile);
    if (oldFile)
        QCOMPARE(bytesOf(path), old);
    QCOMPARE(entries(disk.path()), before);
}

void tst_SafeFileWrite::refused_data()
{
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<int>("reason");
    QTest::newRow("folder missing") << Refusal::MissingFolder << ENOENT;
    QTest::newRow("path is a folder") << Refusal::PathIsFolder << EISDIR;
    // Refused to root too, who could rename over it.
    QTest::newRow("read-only file") << Refusal::ReadOnly << EACCES;
    QTest::newRow("immutable file") << Refusal::Immutable << EPERM;
}

void tst_SafeFileWrite::refused()
{
    QFETCH(Refusal, refusal);
    QFETCH(int, reason);
    QTemporaryDir dir;
    QString path = dir.filePath(u"file.txt"_s);
    bool immutable = false;
    switch (refusal) {
    case Refusal::MissingFolder:
        path = dir.filePath(u"missing/file.txt"_s);
        break;
    case Refusal::PathIsFolder:
        QVERIFY(QDir(dir.path()).mkdir(u"file.txt"_s));
        break;
    case Refusal::ReadOnly:
        QVERIFY(put(path, "old"));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        break;
    case Refusal::Immutable:
        QVERIFY(put(path, "old"));
        immutable = QProcess::execute(u"chattr"_s, {u"+i"_s, path}) == 0;
        if (!immutable)
            QSKIP("chattr +i is not available here");
        break;
    }
    const QStringList before = entries(dir.path());
    const std::optional<QString> error = SafeFileWrite::replace(path, "new");
    if (immutable)
        QProcess::execute(u"chattr"_s, {u"-i"_s, path});
    QCOMPARE(error, systemText(reason));
    QCOMPARE(entries(dir.path()), before);
    if (refusal == Refusal::ReadOnly || refusal == Refusal::Immutable)
        QCOMPARE(bytesOf(path), QByteArray("old"));
}

QTEST_GUILESS_MAIN(tst_SafeFileWrite)
#include "tst_safefilewrite.moc"
