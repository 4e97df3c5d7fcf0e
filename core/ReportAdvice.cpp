#include "core/ReportAdvice.h"

#include "core/CrashReporter.h"
#include "core/DiveDM.h"
#include "core/ScoreStore.h"
#include "core/SettingsFile.h"
#include "link/DiscoveryProbe.h"
#include "web/OverlayServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <initializer_list>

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

bool containsAny(const QString &text, std::initializer_list<const char16_t *> words)
{
    return std::any_of(words.begin(), words.end(), [&text](const char16_t *word) {
        return text.contains(QStringView(word));
    });
}

// The system's and the engine's words for a disk with no room left.
bool saysFull(const QString &text)
{
    return containsAny(text, {u"No space left on device", u"Disk quota exceeded", u"database or disk is full"});
}

// Their words for a file or folder that may not be written.
bool saysRefused(const QString &text)
{
    return containsAny(text, {u"Permission denied", u"Operation not permitted", u"Read-only file system",
                              u"readonly database"});
}

QString settingsLead(const QString &text, const ReportAdvice::Context &c)
{
    const QString file = native(c.dataDir + SettingsFile::FileName);
    if (saysFull(text))
        return u"The disk that holds %1 is full, so Quorvane could not save its settings and window places there; "
               "the changes of this run are lost. Make room on that disk."_s
            .arg(file);
    if (saysRefused(text))
        return u"Quorvane may not write its settings file %1, so the changes of this run are lost. Give your user "
               "account the right to write the file and its folder, and take away a read-only mark."_s
            .arg(file);
    return u"Quorvane could not save its settings and window places in %1 (Quorvane.ini); the changes of "
           "this run are lost. Check that the disk is not full and that you may write to that folder."_s
        .arg(native(c.dataDir));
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

bool isStoreText(const QString &text)
{
    return containsAny(text, {u"Unable to read TempResult", u"Unable to save", u"Unable to clear", u"Unable to insert",
                              u"Unable to count", u"Unable to read the ScoreB", u"Unable to begin a transaction",
                              u"Unable to commit a transaction"});
}

QString transferLead(const QString &text, const ReportAdvice::Context &c)
{
    const QString host = c.host.isEmpty() ? u"the scoring host"_s : u"the scoring host %1"_s.arg(c.host);
    const QString updateFile =
        native(c.updateFile.isEmpty() ? c.dataDir + u"Xfer/Update.txt"_s : c.updateFile);
    const QString updateFolder = QFileInfo(updateFile).path();
    if (isStoreText(text)) {
        if (saysFull(text))
            return u"The disk that holds the score store %1 is full, so Quorvane could not keep the update from "
                   "%2; the overlays show the last record they had. Make room on that disk; the next update is "
                   "stored as it comes."_s
                .arg(native(storeFolder(c)), host);
        return u"Quorvane could not keep the update from %1 in its score store in %2; the overlays show the last "
               "record they had. Check that the disk is not full; if this comes back, restart Quorvane."_s
            .arg(host, native(storeFolder(c)));
    }
    // The import's own words for a record it cannot read.
    if (text == u"List index out of bounds (0)"_s)
        return u"The update file %1 that %2 sent is empty: there was no record to show, and the overlays keep "
               "the last one. Check the scoring program on that host; the next update is tried as it comes."_s
            .arg(updateFile, host);
    if (text.startsWith(u"List index out of bounds"_s))
        return u"The update file %1 that %2 sent holds a record that is cut short; the overlays keep the last "
               "one. Check the scoring program on that host; the next update is tried as it comes."_s
            .arg(updateFile, host);
    if (text.startsWith(u"Could not convert variant of type (Null) into type (Boolean)"_s))
        return u"The update file %1 that %2 sent leaves a yes-or-no item empty (DoNotRank or Synch), so Quorvane "
               "cannot tell how to show it; the overlays keep the last record. Check the event's settings in the "
               "scoring program on that host, or whether it is a version that works with Quorvane."_s
            .arg(updateFile, host);
    if (text.contains(u"is not a valid integer value"_s) || text.contains(u"is not a valid boolean value"_s))
        return u"The update file %1 that %2 sent holds an item Quorvane cannot read (named below); the overlays "
               "keep the last record. Check the scoring program on that host, or whether it is a version that "
               "works with Quorvane."_s
            .arg(updateFile, host);
    // The file system's words for the update file.
    if (saysFull(text))
        return u"The disk that holds %1 is full, so the update from %2 could not be saved; the overlays keep the "
               "last record. Make room on that disk; the next update is tried as it comes."_s
            .arg(updateFile, host);
    if (saysRefused(text) || refusesWriting(c.dataDir + u"Xfer"_s) || refusesWriting(c.dataDir))
        return u"Quorvane may not save the update from %1 as %2. Give your user account the right to write to "
               "the folder %3 (and check that the disk is not read-only); until then the overlays keep the last "
               "record."_s
            .arg(host, updateFile, updateFolder);
    return u"Quorvane could not fetch or read the update from %1 (TCP port %2); the overlays keep the last "
           "record. Check that the scoring program runs there and that no firewall blocks TCP port %2; "
           "the next update is tried as it comes."_s
        .arg(host)
        .arg(c.transferPort);
}
} // namespace

ReportAdvice::Context ReportAdvice::contextOf(const QString &dataDir, const TDM *dm)
{
    Context context;
    context.dataDir = dataDir;
    context.exeDir = QCoreApplication::applicationDirPath() + u'/';
    if (dm) {
        if (!dm->DataDir().isEmpty())
            context.dataDir = dm->DataDir();
        if (dm->listener().port() != 0)
            context.listenerPort = dm->listener().port();
        context.transferPort = dm->transfer().port();
        context.host = dm->transfer().host();
        context.updateFile = dm->UpdateFile();
    }
    return context;
}

QString ReportAdvice::lead(const QString &where, const QString &text, const Context &c)
{
    if (where == u"DataModuleCreate"_s)
        return startLead(text, c);
    // At exit, or from a window that writes its place as it goes.
    if (where == u"DataModuleDestroy"_s || text.startsWith(u"Unable to write to "_s))
        return settingsLead(text, c);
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
