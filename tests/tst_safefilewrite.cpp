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
