#pragma once

#include <functional>

class QObject;

// What a platform supplies to TerminationSignals: TerminationSignalsPosix.cpp
// here; a Windows build brings its own file.
namespace TerminationSignalsPlatform {
// Catches the termination signals from now on; a second call does nothing.
void install();
// Calls `caught` on the event loop once per signal caught, for as long as
// `owner` lives.
void watch(QObject *owner, std::function<void()> caught);
} // namespace TerminationSignalsPlatform
