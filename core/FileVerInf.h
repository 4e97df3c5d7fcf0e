#pragma once

#include <QString>

// Reads one string of a file's version information. The program's own
// version is compiled in from the project's four-part version.
class TFileVersionInfo
{
public:
    // Empty means the program's own executable.
    QString VerFileName;

    // The named string ("FileVersion"); throws AppError "Error #<code> - <message>"
    // when the file carries no version information.
    QString value(const QString &name) const;
};
