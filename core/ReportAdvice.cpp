#include "core/ReportAdvice.h"

#include "core/CrashReporter.h"
#include "core/ScoreStore.h"
#include "link/DiscoveryProbe.h"
#include "web/OverlayServer.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {
QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString reportFile(const ReportAdvice::Context &context)
{
    return native(context.dataDir + CrashReporter::ReportFileName);
}

QString storeFolder(const ReportAdvice::Context &context)
{
    return context.dataDir + ScoreStore::DatabaseFolderName;
}

// A folder that is there but refuses writing: the usual cause of a store
// that cannot open, whatever the engine calls it.
bool refusesWriting(const QString &folder)
{
    const QFileInfo info(folder);
    return info.isDir() && !info.isWritable();
}

QString startLead(const QString &text, const ReportAdvice::Context &c)
{
    const QString store = storeFolder(c);
    // The engine's words for a folder it may not write to.
    const bool readOnly = text.contains(u"write-ahead"_s) || text.contains(u"readonly"_s)
        || text.contains(u"read-only"_s) || text.contains(u"Permission denied"_s);
    for (const QString &folder : {c.dataDir, store}) {
        if (!folder.isEmpty() && (readOnly || refusesWriting(folder)))
            return u"Quorvane may not write to its data folder %1. Give your user account the right to write "
                   "there (or make room on the disk), then start Quorvane again."_s
                .arg(native(folder));
    }
    if (text.contains(u"script"_s, Qt::CaseInsensitive))
        return u"Quorvane is not installed completely: a table script in %1 is missing or unreadable. "
               "Install Quorvane again, then start it."_s
            .arg(native(c.exeDir + u"SQL"_s));
    if (text.contains(u"address"_s, Qt::CaseInsensitive) || text.contains(u"UDP"_s))
        return u"Quorvane cannot receive the scoring hosts' notifications: UDP port %1 cannot be opened. Close "
               "the other program that holds it (often another Quorvane), then start Quorvane again."_s
            .arg(c.listenerPort);
    if (text.contains(u"Quorvane.ini"_s) || text.contains(u"Quorvane.sib"_s))
        return u"Quorvane cannot read its settings in %1 (Quorvane.ini, Quorvane.sib). Move these files out of "
               "the folder (Quorvane starts with its defaults), then start Quorvane again."_s
            .arg(native(c.dataDir));
    return u"Quorvane cannot open its score store in %1. Close any other program that uses the folder, then "
           "start Quorvane again."_s
        .arg(native(c.dataDir));
}

QString transferLead(const QString &text, const ReportAdvice::Context &c)
{
    const QString host = c.host.isEmpty() ? u"the scoring host"_s : u"the scoring host %1"_s.arg(c.host);
    if (text.startsWith(u"Unable to read TempResult"_s) || text.startsWith(u"Unable to save"_s)
        || text.startsWith(u"Unable to clear"_s) || text.startsWith(u"Unable to insert"_s))
        return u"Quorvane could not keep the update from %1 in its score store in %2; the overlays show the last "
               "record they had. Check that the disk is not full; if this comes back, restart Quorvane."_s
            .arg(host, native(storeFolder(c)));
    if (refusesWriting(c.dataDir + u"Xfer"_s) || refusesWriting(c.dataDir))
        return u"Quorvane may not save the update from %1 in %2. Give your user account the right to write "
               "there; until then the overlays keep the last record."_s
            .arg(host, native(c.dataDir + u"Xfer"_s));
    return u"Quorvane could not fetch or read the update from %1 (TCP port %2); the overlays keep the last "
           "record. Check that the scoring program runs there and that no firewall blocks TCP port %2; "
           "the next update is tried as it comes."_s
        .arg(host)
        .arg(c.transferPort);
}
} // namespace

QString ReportAdvice::lead(const QString &where, const QString &text, const Context &c)
{
    if (where == u"DataModuleCreate"_s)
        return startLead(text, c);
    if (where == u"DataModuleDestroy"_s)
        return u"Quorvane could not save its settings and window places in %1 (Quorvane.ini); the changes of "
               "this run are lost. Check that the disk is not full and that you may write to that folder."_s
            .arg(native(c.dataDir));
    if (where == u"UpdateTimerTimer"_s)
        return transferLead(text, c);
    if (where == u"OverlayServer"_s) {
        const QString port = QRegularExpression(u"port (\\d+)"_s).match(text).captured(1);
        return u"The overlay pages for the mixers' browser sources are not served: TCP port %1 is taken, most "
               "often by another Quorvane. Close that program and start Quorvane again; the overlay windows "
               "work as before."_s
            .arg(port.isEmpty() ? QString::number(OverlayServer::DefaultPort) : port);
    }
    if (where == u"WebSettings"_s)
        return u"The [Web] settings in %1 are not usable; Quorvane goes on with safe ones. Correct them in that "
               "file while Quorvane is closed."_s
            .arg(native(c.dataDir + u"Quorvane.ini"_s));
    if (where == ScoreStore::DatabaseName)
        return u"The score database in %1 was damaged. Quorvane put it aside and goes on with a new one, which "
               "the next update fills; there is nothing to do."_s
            .arg(native(storeFolder(c)));
    if (where == u"Quorvane.sib"_s)
        return u"The language file %1 cannot be read; Quorvane shows its own texts. Put a good copy in its "
               "place, or remove it."_s
            .arg(native(c.dataDir + u"Quorvane.sib"_s));
    if (where == u"ScanItemClick"_s || where == u"ScanTimerTimer"_s)
        return u"Quorvane could not scan for scoring hosts (a broadcast to UDP port %1). Check that this "
               "computer is connected to the competition's network, then scan again."_s
            .arg(DiscoveryProbe::DefaultPort);
    if (text.startsWith(u"Unable to read TempResult"_s))
        return u"A list window could not read its rows from the score store in %1; it shows them again with "
               "the next update. If it keeps failing, restart Quorvane."_s
            .arg(native(storeFolder(c)));
    return u"Quorvane met an error (%1) and goes on. If it comes back, send the file %2 to whoever looks after "
           "this computer."_s
        .arg(where, reportFile(c));
}
