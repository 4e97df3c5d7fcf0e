#include "core/StartupMessages.h"

#include "core/CrashReporter.h"
#include "core/DataFolderLock.h"
#include "core/DiveDM.h"
#include "core/ScoreStore.h"

#include <QDir>
#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace {
QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString withSystemText(const QString &message, const QStringList &systemTexts)
{
    QString text = message;
    if (!systemTexts.isEmpty())
        text += u"\n\nWhat the system said:\n"_s + systemTexts.join(u'\n');
    return text;
}

QString whatTheDataModuleMet(const TDM &dm)
{
    const QString dataDir = native(dm.DataDir());
    switch (dm.startupStep()) {
    case TDM::StartupStep::DataFolder:
        return u"Quorvane cannot create its data folder %1.\n"
               "Check that the disk is not full and that you may write to that folder, then start Quorvane again."_s
            .arg(dataDir);
    case TDM::StartupStep::Store: {
        const QString scripts = dm.ExeDir() + u"SQL/"_s;
        for (const char *script : {"NewTabTVTempResult.SQL", "NewTabTVScoreB.SQL"}) {
            if (!QFile::exists(scripts + QLatin1String(script)))
                return u"Quorvane is not installed completely: its table script %1 is missing.\n"
                       "Install Quorvane again, then start it."_s
                    .arg(native(scripts + QLatin1String(script)));
        }
        return u"Quorvane cannot open its score store in %1 (the files %2 and %3).\n"
               "Close any other program that uses these files. If they are damaged, move them out of the folder "
               "(Quorvane makes new ones), then start Quorvane again."_s
            .arg(dataDir, ScoreStore::CatalogFileName, native(ScoreStore::DatabaseFolderName + u'/' + ScoreStore::DatabaseFileName));
    }
    case TDM::StartupStep::Listener: {
        const quint16 port = dm.listener().port();
        return u"Quorvane cannot receive the scoring hosts' notifications: UDP port %1 cannot be opened. "
               "Most often another program on this computer holds it, such as another Quorvane that uses "
               "another data folder.\nClose that program, then start Quorvane again."_s
            .arg(port);
    }
    case TDM::StartupStep::Settings:
        return u"Quorvane cannot read its settings in %1 (the files Quorvane.ini and Quorvane.sib).\n"
               "Move these files out of the folder (Quorvane starts with its defaults), then start Quorvane again."_s
            .arg(dataDir);
    case TDM::StartupStep::NotRun:
    case TDM::StartupStep::NetworkSelection:
    case TDM::StartupStep::Done:
        break;
    }
    return u"Quorvane could not finish starting.\nStart it again; if this message comes back, send the file %1 "
           "to whoever looks after this computer."_s
        .arg(native(dm.DataDir() + CrashReporter::ReportFileName));
}
} // namespace

QString StartupMessages::alreadyRunning(const DataFolderLock &lock)
{
    const QString who = lock.holderPid() > 0 ? u" (process %1)"_s.arg(lock.holderPid()) : QString();
    return u"Quorvane is already running with the data folder %1%2.\n"
           "Use the Quorvane windows that are open. To start it afresh, close that Quorvane first."_s
        .arg(native(lock.dataDir()), who);
}

QString StartupMessages::lockFailed(const DataFolderLock &lock)
{
    if (lock.lockIsFolder())
        return withSystemText(u"Quorvane could not start.\nA folder stands where Quorvane keeps its lock file: %1.\n"
                              "Move that folder away or remove it, then start Quorvane again."_s
                                  .arg(native(lock.lockFile())),
                              {lock.errorText()});
    return withSystemText(u"Quorvane could not start.\nQuorvane cannot create its lock file %1.\n"
                          "Check that the disk is not full and that you may write to the folder %2, then start "
                          "Quorvane again."_s
                              .arg(native(lock.lockFile()), native(lock.dataDir())),
                          {lock.errorText()});
}

QString StartupMessages::startupFailed(const TDM &dm, const QList<CrashReport> &reports)
{
    QStringList systemTexts;
    // Oldest first, as they happened.
    for (auto it = reports.crbegin(); it != reports.crend(); ++it)
        systemTexts << u"%1: %2"_s.arg(it->where, it->text);
    return withSystemText(u"Quorvane could not start.\n"_s + whatTheDataModuleMet(dm), systemTexts);
}
