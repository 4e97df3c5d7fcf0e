#pragma once

#include <QString>

// Where the program keeps its run-time files, in one place for everything
// that needs it before or after the data module.
namespace DataFolder {
// `commonDataFolder` + "Orvik/TWUtils/", ending with a separator; empty when
// there is no common folder.
QString in(const QString &commonDataFolder);
} // namespace DataFolder
