#pragma once

#include "link/UpdateListener.h"
#include "link/UpdateTransfer.h"

#include <QString>

class TDM;

// The first line the operator reads about an error at run time: what is
// wrong in their words, which folder, host or port, and what to do. The
// system's text follows it unchanged. In English, as the start-up messages.
namespace ReportAdvice {
struct Context
{
    QString dataDir; // with its trailing separator; may be empty
    QString exeDir;
    quint16 listenerPort = UpdateListener::DefaultPort;
    quint16 transferPort = UpdateTransfer::DefaultPort;
    QString host; // of the last update fetched, or empty
    QString updateFile; // where the fetched update is saved, or empty
};

// What the program knows now: `dataDir` as the folder lock found it, and,
// once made, what the data module holds.
Context contextOf(const QString &dataDir, const TDM *dm);

// Advice for a report from the handler `where` with the system's `text`.
QString lead(const QString &where, const QString &text, const Context &context);
} // namespace ReportAdvice
