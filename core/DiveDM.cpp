#include "core/DiveDM.h"

#include "archive/ArchiveWriter.h"
#include "console/LocaleLanguage.h"
#include "console/TranslationComponent.h"
#include "core/AppError.h"
#include "core/CrashReporter.h"
#include "core/DataFolder.h"
#include "core/FileVerInf.h"
#include "core/HeapTrim.h"
#include "core/LogCategories.h"
#include "core/LogFile.h"
#include "core/SettingsFile.h"
#include "link/LocalAddresses.h"
#include "link/MessageText.h"
#include "update/AnsiCodePage.h"
#include "update/RestoreRule.h"
#include "update/ScoreDisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QMetaMethod>
#include <QStandardPaths>

namespace {
// Entries in a record past any event's size.
constexpr qint32 ManyEntries = 1000;
} // namespace

TDM::TDM(Seams seams, QObject *parent) : QObject(parent), m_seams(withDefaults(std::move(seams)))
{
    // Each part is made here after the parts it is handed, whatever order the
    // members are declared in.
    m_translations = new TranslationComponent(m_languages, QStringLiteral("TDM"), this);
    const QLocale collation = m_seams.systemLocale();
    m_import = std::make_unique<UpdateImport>(m_store);
    m_dispatch = std::make_unique<DisplayDispatch>(m_import->state(), m_settings, m_store);
    m_transfer = std::make_unique<UpdateTransfer>([this](QByteArrayView content) { DoUpdate(content); });
    m_queue = std::make_unique<UpdateQueue>(
        collation, [&transfer = *m_transfer] { return transfer.TransferBusy(); },
        [this](const QString &text) { GetUpdateFile(text); }, [&transfer = *m_transfer] { transfer.giveWay(); });
    m_datagrams = std::make_unique<DatagramHandler>(
        collation, [&queue = *m_queue](const QString &text, const QString &sender) { queue.add(text, sender); });
    m_feed = std::make_unique<FeedStatus>(m_datagrams->HostFilter(), m_seams.clock);
    connect(m_datagrams.get(), &DatagramHandler::hostFilterChanged, m_feed.get(), &FeedStatus::hostFilterChanged);
    m_relay = std::make_unique<RelayStatus>(m_languages, [&feed = *m_feed] { return feed.now(); });

    connect(&m_listener, &UpdateListener::datagramReceived, this, &TDM::UDPServerUDPRead);
    connect(&m_queue->timer(), &QTimer::timeout, this, [this] { guarded("UpdateTimerTimer", [this] { UpdateTimerTimer(); }); });
    // A transfer ends in a socket or timer handler after the tick that began
    // it; its error is reported under the tick's name all the same.
    connect(m_transfer.get(), &UpdateTransfer::finished, this, [this] {
        const std::exception_ptr error = m_transfer->error();
        m_queue->transferEnded(m_transfer->outcome());
        noteTransferResult(CrashReporter::textOf(error));
        guarded("UpdateTimerTimer", [error] {
            if (error)
                std::rethrow_exception(error);
        });
    });
    // The data module's table links first, before any window's.
    m_translations->link();
    connect(m_translations, &TranslationComponent::languageChanged, this, &TDM::SiLangRTDMChangeLanguage);
    connect(&m_languages, &LanguageDispatcher::languageChanged, this, &TDM::SiLangDispatcher1LanguageChanged);

    guarded("DataModuleCreate", [this] { DataModuleCreate(); });
}

TDM::~TDM()
{
    guarded("DataModuleDestroy", [this] { DataModuleDestroy(); });
    destroyParts();
}

void TDM::destroyParts()
{
    // Users first, then what they were handed.
    m_archive.reset();
    m_relay.reset();
    m_feed.reset();
    m_datagrams.reset();
    m_queue.reset();
    m_transfer.reset();
    m_dispatch.reset();
    m_import.reset();
}

TDM::Seams TDM::withDefaults(Seams seams)
{
    if (!seams.commonDataFolder)
        seams.commonDataFolder = &TDM::defaultCommonDataFolder;
    if (!seams.systemLocale)
        seams.systemLocale = [] { return QLocale::system(); };
    if (!seams.localAddresses)
        seams.localAddresses = &LocalAddresses::GetIPAddressesAndMasks;
    return seams;
}

QString TDM::defaultCommonDataFolder()
{
    // Linux has no all-users writable folder; the user's data folder stands in.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

int TDM::ansiCodePage() const
{
    return m_import->ansiCodePage();
}

void TDM::DataModuleCreate()
{
    m_step = StartupStep::NetworkSelection;
    SetHostAndIP();

    m_exeDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');

    m_step = StartupStep::DataFolder;
    m_dataDir = DataFolder::in(m_seams.commonDataFolder());
    if (m_dataDir.isEmpty()) {
        if (m_seams.dialogs)
            m_seams.dialogs->showCriticalError(m_translations->text(QStringLiteral("IDS_2")) + QStringLiteral("\r\n")
                                               + m_translations->text(QStringLiteral("IDS_3")));
        return;
    }
    ensureDataFolders();

    m_step = StartupStep::Settings;
    const QLocale locale = m_seams.systemLocale();
    const QString separator = locale.decimalPoint();
    m_localDecimalSeparator = separator.isEmpty() ? QLatin1Char('.') : separator.front();
    m_import->setDecimalSeparator(QString(m_localDecimalSeparator));
    m_import->setAnsiCodePage(AnsiCodePage::forLocale(locale));

    CrashReporter::global().setReportFile(m_dataDir + CrashReporter::ReportFileName);

    m_logFile = std::make_unique<LogFile>(m_dataDir + QStringLiteral("quorvane.log"));

    m_settingsFile = std::make_unique<SettingsFile>(m_dataDir + QStringLiteral("Quorvane.ini"));
    m_settings.readFrom(*m_settingsFile);
    // The operator's switch for the debug lines that trace each update's road.
    LogFile::setDebugEnabled(m_settingsFile->readBool(QStringLiteral("Log"), QStringLiteral("Debug"), false));

    // A faulty language file is no reason to stop: it is reported once and
    // the built-in tables serve.
    CrashReporter::global().guard(QStringLiteral("Quorvane.sib"),
                                  [this] { m_languages.useLanguageFile(m_dataDir + QStringLiteral("Quorvane.sib")); });
    if (m_settings.LanguageNumber == 0)
        InitialiseLanguage();
    m_languages.activate(m_settings.LanguageNumber);

    LoadPenalties();
    ObtainVersionInfo();

    m_step = StartupStep::Store;
    m_store.bringUp(m_dataDir, m_exeDir + QStringLiteral("SQL/"));

    m_archive = ArchiveWriter::startFor(*m_settingsFile, ArchiveDir(), m_feed->now().date(),
                                        [this](const QString &item) { return m_translations->text(item); });

    m_step = StartupStep::Listener;
    m_listener.setPort(m_seams.listenPort);
    m_listener.activate();
    m_transfer->setPort(m_seams.transferPort);
    m_datagrams->clearDiscoveredHosts();
    m_queue->clear();
    m_step = StartupStep::Done;
    m_startedUp = true;
}

void TDM::SetHostAndIP()
{
    const QStringList entries = GetIPAddressesAndMasks();
    int chosen = entries.size() == 1 ? 0 : -1;
    if (entries.size() > 1 && m_seams.dialogs)
        chosen = m_seams.dialogs->chooseNetworkAddress(entries);
    m_chosenAddress = chosen >= 0 && chosen < entries.size() ? LocalAddresses::addressOf(entries[chosen]) : QString();
}

void TDM::DataModuleDestroy()
{
    if (m_listener.isActive())
        m_listener.deactivate();
    m_queue->timer().stop();
    // Its last batch is written while the rest winds down.
    m_archive.reset();
    if (m_settingsFile)
        m_settings.writeTo(*m_settingsFile);
    m_store.takeDown();
    m_settingsFile.reset();
}

void TDM::ObtainVersionInfo()
{
    try {
        m_versionText = TFileVersionInfo().value(QStringLiteral("FileVersion"));
    } catch (const AppError &error) {
        m_versionText = error.message();
    }
}

void TDM::UDPServerUDPRead(const QByteArray &datagram, const QHostAddress &sender)
{
    if (m_following) {
        if (!std::exchange(m_followingLogged, true))
            qCInfo(lcLink) << "following the relay: notifications from the LAN are not fetched";
        return;
    }
    m_datagrams->handle(datagram, sender);
}

void TDM::UpdateTimerTimer()
{
    m_queue->tick();
}

void TDM::GetUpdateFile(const QString &messageText)
{
    // Kept until the transfer has ended: the import and the feed status name it.
    m_transferHost = MessageText::splitFields(messageText).value(2);
    m_transfer->fetch(messageText, UpdateFile());
}

void TDM::noteTransferResult(const QString &failure)
{
    if (!failure.isEmpty())
        m_feed->noteFailure(m_transferHost, failure);
    m_transferHost.clear();
}

void TDM::DoUpdate()
{
    importAndShow([this] { return m_import->importFile(UpdateFile()); });
}

void TDM::DoUpdate(QByteArrayView content)
{
    importAndShow([this, content] { return m_import->importBytes(content); });
    if (isSignalConnected(QMetaMethod::fromSignal(&TDM::recordImported)))
        emit recordImported(content.toByteArray());
}

void TDM::DoRelayedUpdate(const QByteArray &content, const QString &source)
{
    m_transferHost = source;
    m_transfer->deliver(content, source, UpdateFile());
}

void TDM::RestoreLastUpdate()
{
    const QString path = UpdateFile();
    const RestoreRule::Finding found = RestoreRule::check(path, m_feed->now());
    if (found.verdict == RestoreRule::Verdict::Missing) {
        qCInfo(lcImport).noquote() << "nothing to restore at start:" << RestoreRule::describe(found);
        return;
    }
    if (found.verdict != RestoreRule::Verdict::Recent) {
        qCWarning(lcImport).noquote() << QStringLiteral("not restored at start: %1 is %2")
                                             .arg(QDir::toNativeSeparators(path), RestoreRule::describe(found));
        return;
    }
    try {
        importAndShow([this, &path] { return m_import->importFile(path); }, found.modified);
    } catch (const AppError &error) {
        // The next live update replaces what a broken display step left.
        qCWarning(lcImport).noquote() << QStringLiteral("not restored at start: %1 (%2) failed: %3")
                                             .arg(QDir::toNativeSeparators(path), RestoreRule::describe(found),
                                                  error.message());
        return;
    }
    qCInfo(lcImport).noquote() << QStringLiteral("restored at start: %1 (%2), mode %3")
                                      .arg(QDir::toNativeSeparators(path), RestoreRule::describe(found))
                                      .arg(qint32(Update().CurrentMode));
}

void TDM::importAndShow(const std::function<std::optional<qint32>()> &import, const QDateTime &restoredFrom)
{
    QElapsedTimer clock;
    clock.start();
    const std::optional<qint32> round = import();
    // A restore brings back what was archived already.
    if (m_archive && !restoredFrom.isValid()) {
        if (const std::optional<UpdateImport::Imported> &record = m_import->lastImported())
            m_archive->add({m_feed->now().toMSecsSinceEpoch(), m_transferHost, record->mode, record->event,
                            record->round, record->bytes});
    }
    qCDebug(lcImport).nospace() << "imported mode " << qint32(Update().CurrentMode) << ", " << Update().EntryCount
                                << " entries in " << clock.nsecsElapsed() / 1000 << " us";
    // A record of a mode the display does not act on still came in.
    if (restoredFrom.isValid())
        m_feed->noteRestored(restoredFrom, qint32(Update().CurrentMode));
    else
        m_feed->noteUpdate(m_transferHost, qint32(Update().CurrentMode));
    if (!round)
        return;
    clock.restart();
    m_dispatch->displayStep(*round);
    qCDebug(lcUi).nospace() << "display step for mode " << qint32(Update().CurrentMode) << " in "
                            << clock.nsecsElapsed() / 1000 << " us";
    // A record far larger than any event's leaves megabytes of parsed
    // fields, rows and documents freed behind it; an ordinary one nothing
    // worth a trim.
    if (Update().EntryCount >= ManyEntries)
        HeapTrim::soon();
}

void TDM::LoadPenalties()
{
    const auto text = [this](const char *id) { return m_translations->text(QLatin1String(id)); };
    const QString space = QStringLiteral(" ");
    m_penaltyTexts = {QString(), text("IDS_100"), text("IDS_101") + space + text("IDS_102"),
                    text("IDS_103") + space + text("IDS_104"), text("IDS_105") + space + text("IDS_106")};
}

void TDM::InitialiseLanguage()
{
    m_settings.LanguageNumber = LocaleLanguage::languageNumber(m_seams.systemLocale());
}

template<typename Value> void TDM::changeSetting(Value &setting, Value value)
{
    if (setting == value)
        return;
    setting = value;
    emit settingsChanged();
}

void TDM::setColour(OverlayColour which, std::int32_t windowsColour)
{
    changeSetting(m_settings.colour(which), windowsColour);
}

void TDM::setShowStartList(bool on)
{
    changeSetting(m_settings.ShowStartList, on);
}

void TDM::setShowRankList(bool on)
{
    changeSetting(m_settings.ShowRankList, on);
}

void TDM::setShowJudgePanel(bool on)
{
    changeSetting(m_settings.ShowJudgePanel, on);
}

void TDM::setLanguageNumber(std::int32_t number)
{
    changeSetting(m_settings.LanguageNumber, number);
}

Qt::LayoutDirection TDM::readingOrder() const
{
    return m_languages.activeLanguage() == LanguageList::Farsi ? Qt::RightToLeft : Qt::LeftToRight;
}

void TDM::SiLangRTDMChangeLanguage()
{
    LoadPenalties();
}

void TDM::SiLangDispatcher1LanguageChanged()
{
    emit readingOrderChanged(readingOrder());
    // A banner on screen switches to the new wording at once.
    if (ScoreDisplay *display = m_dispatch->display()) {
        display->refreshDiveVisibility(true);
        display->refreshDiveVisibility(false);
    }
}

void TDM::ensureDataFolders()
{
    // A first start must work without an installer having made the folders.
    QDir dir;
    for (const QString &path : {m_dataDir, m_dataDir + QStringLiteral("Xfer")}) {
        if (!dir.mkpath(path))
            throw AppError(QStringLiteral("Unable to create the folder %1").arg(QDir::toNativeSeparators(path)));
    }
}
