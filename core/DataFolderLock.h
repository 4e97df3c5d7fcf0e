#pragma once

#include <QLockFile>
#include <QString>

// One program per data folder: a lock file in the folder, held for the whole
// run. A lock whose program is gone (killed, crashed, the machine rebooted)
// is taken over, and so is anything at the lock's place that is not a
// regular file (a link, even a dangling one, an empty folder).
class DataFolderLock
{
public:
    enum class Result { Taken, HeldByRunningProgram, Failed };

    static constexpr const char *FileName = "Quorvane.lock";

    // `dataDir` ends with a separator.
    explicit DataFolderLock(const QString &dataDir);

    // Creates the folder when it is missing; never waits.
    Result take();

    const QString &dataDir() const { return m_dataDir; }
    QString lockFile() const { return m_dataDir + QLatin1String(FileName); }
    // Of the program that holds the lock, after HeldByRunningProgram; 0 when unknown.
    qint64 holderPid() const { return m_holderPid; }
    // The system's reason, after Failed.
    const QString &errorText() const { return m_errorText; }
    // After Failed: a folder that is not empty stands where the lock file belongs.
    bool lockIsFolder() const { return m_lockIsFolder; }

private:
    QString m_dataDir;
    QLockFile m_lock;
    qint64 m_holderPid = 0;
    QString m_errorText;
    bool m_lockIsFolder = false;
};
