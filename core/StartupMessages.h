#pragma once

#include "core/CrashReporter.h"

#include <QList>
#include <QString>

class DataFolderLock;
class TDM;

// What the operator reads when the program cannot start: what is wrong, which
// file or port, what to do, and then the system's own words. In English, as
// no language is chosen yet when most of these happen.
namespace StartupMessages {
// Another program holds the data folder and could not be brought forward.
QString alreadyRunning(const DataFolderLock &lock);
// The lock file could not be made.
QString lockFailed(const DataFolderLock &lock);
// The data module stopped early; `reports` are the errors it raised.
QString startupFailed(const TDM &dm, const QList<CrashReport> &reports);
} // namespace StartupMessages
