#pragma once

#include <QString>

// The machine-readable lines on stdout that tests wait for; each line is
// flushed at once so a reader never waits on a buffer.
class StatusOutput
{
public:
    static void line(const QString &text);
    // Diagnostics for people go to stderr and are never parsed.
    static void note(const QString &text);
};
