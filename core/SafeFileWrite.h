#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Replaces the whole content of a file so that a failed write never costs the
// old content: the bytes go to a fresh file beside it, reach the disk, and
// only then take the old file's place. A file that did not exist is created.
//
// QSaveFile alone is not enough here: with Qt 6.4 its commit() renames the new
// file into place even when flushing it failed (a full disk), and its error
// texts can be "Unknown error".
namespace SafeFileWrite {

// Nothing once the new content is in place; otherwise the file system's own
// words for what went wrong (for example "No space left on device"), the file
// is as it was and no temporary file is left behind. A symbolic link is
// followed, so it stays a link to the new content. An existing file keeps its
// permissions, and one that may not be written (read-only, immutable) is not
// replaced, for root neither.
[[nodiscard]] std::optional<QString> replace(const QString &path, const QByteArray &content);

// The operating system's text for an error number.
QString systemText(int errorNumber);

} // namespace SafeFileWrite
