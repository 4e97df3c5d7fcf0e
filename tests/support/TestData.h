#pragma once

#include <QString>

// Paths of the build the tests run from.
namespace TestData {

inline QString binDir() { return QStringLiteral(QUORVANE_BIN_DIR); }
inline QString sqlDir() { return QStringLiteral(QUORVANE_BIN_DIR "/SQL/"); }
inline QString sourceDir() { return QStringLiteral(QUORVANE_SOURCE_DIR); }

} // namespace TestData
