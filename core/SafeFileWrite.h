#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Replaces the whole content of a file so that a failed write never costs the
// old content: the bytes go to a fresh file beside it (created exclusively,
// so nothing planted under its name is followed), reach the disk if the
// policy says so, and only then take the old file's place. A file that did
// not exist is created.
//
// QSaveFile alone is not enough here: with Qt 6.4 its commit() renames the new
// file into place even when flushing it failed (a full disk), and its error
// texts can be "Unknown error".
namespace SafeFileWrite {

// Who may read the new content.
enum class Access {
    // An existing file keeps its permissions; a new one gets what the umask gives.
    AsBefore,
    // Read and written by its owner alone (0600 on POSIX), a file that was
    // open to others included.
    OwnerOnly,
};

// What a symbolic link (or any other entry) at the path means.
enum class Link {
    // The file it names is replaced, so the link stays a link to the new
    // content; a file that may not be written (read-only, immutable) is not
    // replaced, for root neither.
    Follow,
    // The new file takes the place of whatever is at the path, as rename(2)
    // does: a link planted there is replaced and its target never touched.
    Replace,
};

struct Policy
{
    Access access = Access::AsBefore;
    // Whether the new content reaches the disk before it takes the old
    // file's place. A file the next seconds replace anyway can do without
    // the milliseconds a sync costs.
    bool sync = true;
    Link link = Link::Follow;
};

// Nothing once the new content is in place; otherwise the file system's own
// words for what went wrong (for example "No space left on device"), the file
// is as it was and no temporary file is left behind.
[[nodiscard]] std::optional<QString> replace(const QString &path, const QByteArray &content, Policy policy = {});

// Removes the new files that writes to `path` left beside it when they were
// cut short (the program killed, the machine off): regular files of that
// folder whose names the writer makes for `path`, nothing else. Only for the
// one program that writes `path`, while no write to it can be running.
void removeLeftovers(const QString &path);

// The operating system's text for an error number.
QString systemText(int errorNumber);

} // namespace SafeFileWrite
