#pragma once

#include "console/ConsoleContext.h"
#include "console/LanguageDispatcher.h"
#include "core/OperatorSettings.h"
#include "core/ScoreStore.h"
#include "link/DatagramHandler.h"
#include "link/FeedStatus.h"
#include "link/HostsContext.h"
#include "link/UpdateListener.h"
#include "link/UpdateQueue.h"
#include "link/UpdateTransfer.h"
#include "overlays/OverlayContext.h"
#include "relay/RelayStatus.h"
#include "update/DisplayDispatch.h"
#include "update/OnAirModel.h"
#include "update/PageState.h"
#include "update/UpdateImport.h"
#include "update/UpdateState.h"
#include "web/PageContext.h"

#include <QChar>
#include <QDateTime>
#include <QHostAddress>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <memory>

class ArchiveWriter;
class LogFile;
class SettingsFile;
class TranslationComponent;

// What start-up must show the operator itself; the windows layer provides it.
class StartupDialogs
{
public:
    virtual ~StartupDialogs() = default;
    // A modal error box with one OK button.
    virtual void showCriticalError(const QString &text) = 0;
    // The network selection dialog, modal: the entry chosen with OK, or -1.
    virtual int chooseNetworkAddress(const QStringList &entries) = 0;
};

// The data module: owns the shared services for the whole run and carries the
// operations of one update's road. Each method delegates to the class that
// does the work. Windows and pages see it only through their contexts.
class TDM : public QObject, public OverlayContext, public ConsoleContext, public HostsContext, public PageContext
{
    Q_OBJECT
public:
    // The narrow seams tests need; the program uses the defaults.
    struct Seams
    {
        // The machine's common application-data folder; empty when there is none.
        std::function<QString()> commonDataFolder;
        StartupDialogs *dialogs = nullptr;
        // The local address list, "address:mask" each.
        std::function<QStringList()> localAddresses;
        // The user's locale: decimal separator, language, code page, collation.
        std::function<QLocale()> systemLocale;
        quint16 listenPort = UpdateListener::DefaultPort;
        quint16 transferPort = UpdateTransfer::DefaultPort;
        // The time the feed status reads; the system's when empty.
        std::function<QDateTime()> clock;
    };

    explicit TDM(Seams seams, QObject *parent = nullptr);
    ~TDM() override;

    void DataModuleCreate();
    void DataModuleDestroy();
    void SetHostAndIP();
    QStringList GetIPAddressesAndMasks() const { return m_seams.localAddresses(); }
    void ObtainVersionInfo();
    // The listener's data event: one datagram and the address it came from,
    // on the user-interface thread.
    void UDPServerUDPRead(const QByteArray &datagram, const QHostAddress &sender = QHostAddress());
    // The tick of UpdateTimer: at most one queued notification fetched.
    void UpdateTimerTimer();
    // Starts fetching one notification's update file; the import follows when
    // the reply is complete, and the end of the transfer is reported through
    // the crash reporter from the handler in which it happened.
    void GetUpdateFile(const QString &messageText);
    QTimer &updateTimer() { return m_queue->timer(); }
    // Its finished() tells when a fetch has ended.
    const UpdateTransfer &transfer() const { return *m_transfer; }
    bool TransferBusy() const { return m_transfer->TransferBusy(); }
    const UpdateQueue &queue() const { return *m_queue; }
    const SortedTextList &PendingUpdates() const { return m_queue->PendingUpdates(); }
    // Ticks fetch nothing while held: for a test that looks at the queue.
    void holdUpdates(bool held) { m_queue->setHeld(held); }
    // Its signals tell of a new host filter and of discovered hosts.
    const DatagramHandler &datagrams() const { return *m_datagrams; }
    const QString &HostFilter() const override { return m_datagrams->HostFilter(); }
    void setHostFilter(const QString &host) override { m_datagrams->setHostFilter(host); }
    const SortedTextList &DiscoveredHosts() const override { return m_datagrams->DiscoveredHosts(); }
    void clearDiscoveredHosts() override { m_datagrams->clearDiscoveredHosts(); }
    UpdateListener &listener() { return m_listener; }
    const UpdateListener &listener() const { return m_listener; }

    // What the feed from the hosts did last, for the status strip and the pages.
    FeedStatus &feed() { return *m_feed; }
    const FeedStatus &feed() const override { return *m_feed; }

    // The relay's connection, for the status strip and the pages.
    RelayStatus &relay() { return *m_relay; }
    const RelayStatus &relay() const override { return *m_relay; }
    // A record the relay brought, from `source` (the broker and topic): the
    // same bound, write, import and display as a fetched update file, and
    // the feed status hears how it ended as for a transfer.
    void DoRelayedUpdate(const QByteArray &content, const QString &source);
    // While following a relay, the LAN's notifications are not fetched.
    void setFollowing(bool following) { m_following = following; }
    bool following() const { return m_following; }

    // Imports UpdateFile and runs the display step; raises AppError on failure.
    void DoUpdate();
    // The same for UpdateFile's content as the transfer has just written it.
    void DoUpdate(QByteArrayView content);
    QString UpdateFile() const { return m_dataDir + QStringLiteral("Xfer/Update.txt"); }
    // Where every record that went in is kept, a file a day.
    QString ArchiveDir() const override { return m_dataDir + QStringLiteral("Archive/"); }
    // Null while [Archive] Days is 0, and before start-up has read the settings.
    const ArchiveWriter *archive() const { return m_archive.get(); }
    // At start, once the windows and the pages follow the display step:
    // imports the UpdateFile the last run left as the first record when it
    // is recent (RestoreRule, by the feed status's clock). An older or
    // damaged file is left as it is and only logged; nothing is shown.
    void RestoreLastUpdate();

    // Builds PenaltyTexts in the active language.
    void LoadPenalties();
    // Sets LanguageNumber from the user's locale.
    void InitialiseLanguage();

    LanguageDispatcher &languages() override { return m_languages; }
    // Right to left while Farsi is active.
    Qt::LayoutDirection readingOrder() const override;
    // The data module's own translation table.
    TranslationComponent &translations() { return *m_translations; }

    // The display step's dispatch and the list paging; the windows layer gives it its ScoreDisplay.
    DisplayDispatch &dispatch() { return *m_dispatch; }
    void DoVisibility1() { m_dispatch->DoVisibility1(); }
    void DoVisibility2() { m_dispatch->DoVisibility2(); }
    void DoVisibility6() { m_dispatch->DoVisibility6(); }
    void DoVisibility7() { m_dispatch->DoVisibility7(); }
    // The import owns what it left for the display step; the dispatch owns the page.
    UpdateImport &import() { return *m_import; }
    const UpdateState &Update() const override { return m_import->state(); }
    OnAirModel &onAir() override { return m_onAir; }
    const PageState &Page() const override { return m_dispatch->page(); }
    DisplayDispatch::Range listRange() const override { return m_dispatch->listRange(); }
    void TopOfList() override { m_dispatch->TopOfList(); }
    void NextPageOfList() override { m_dispatch->NextPageOfList(); }

    // True once DataModuleCreate has run to its end.
    bool startedUp() const { return m_startedUp; }
    // How far DataModuleCreate came: where it stopped when it did not start up.
    enum class StartupStep { NotRun, NetworkSelection, DataFolder, Settings, Store, Listener, Done };
    StartupStep startupStep() const { return m_step; }

    SettingsFile *settingsFile() const override { return m_settingsFile.get(); }
    ScoreStore &store() { return m_store; }
    const ScoreStore &store() const override { return m_store; }

    static QString defaultCommonDataFolder();

    // The operator's settings; changed only through the operations below,
    // each of which tells settingsChanged().
    const OperatorSettings &Settings() const override { return m_settings; }
    void setColour(OverlayColour which, std::int32_t windowsColour) override;
    void setShowStartList(bool on) override;
    void setShowRankList(bool on) override;
    void setShowJudgePanel(bool on) override;
    // The language to start in next time; activating it is the dispatcher's.
    void setLanguageNumber(std::int32_t number) override;

    // Process-wide values, set by start-up and valid until DataModuleDestroy has finished.
    const QString &ExeDir() const override { return m_exeDir; }
    const QString &DataDir() const override { return m_dataDir; }
    QChar LocalDecimalSeparator() const override { return m_localDecimalSeparator; }
    int ansiCodePage() const override;
    const QString &VersionText() const override { return m_versionText; }
    // The address the operator chose for the LAN; nothing steers traffic by it.
    const QString &ChosenAddress() const { return m_chosenAddress; }
    // The penalty banner texts, indexed by ScoreB's Penalty 0 to 4.
    const QStringList &PenaltyTexts() const override { return m_penaltyTexts; }

signals:
    // Every window follows the application's reading order.
    void readingOrderChanged(Qt::LayoutDirection direction);
    void settingsChanged();
    // A record that came with its content (a transfer's, the relay's) was
    // imported and shown.
    void recordImported(const QByteArray &content);

private:
    // `restoredFrom`: the time of the file a restore takes, invalid for a live update.
    void importAndShow(const std::function<std::optional<qint32>()> &import, const QDateTime &restoredFrom = {});
    static Seams withDefaults(Seams seams);
    void destroyParts();
    void ensureDataFolders();
    void SiLangRTDMChangeLanguage();
    void SiLangDispatcher1LanguageChanged();
    template<typename Value> void changeSetting(Value &setting, Value value);
    // The end of one transfer and its import: `failure` is empty when it
    // went through. The one place the feed status hears how it ended.
    void noteTransferResult(const QString &failure);

    Seams m_seams;
    QString m_exeDir;
    QString m_dataDir;
    QChar m_localDecimalSeparator = QLatin1Char('.');
    QString m_versionText;
    QString m_chosenAddress;
    QStringList m_penaltyTexts;
    bool m_startedUp = false;
    StartupStep m_step = StartupStep::NotRun;
    LanguageDispatcher m_languages;
    TranslationComponent *m_translations = nullptr;
    std::unique_ptr<LogFile> m_logFile;
    std::unique_ptr<SettingsFile> m_settingsFile;
    OperatorSettings m_settings;
    ScoreStore m_store;
    UpdateListener m_listener;
    OnAirModel m_onAir;
    // The parts that are given other parts are made in the constructor, each
    // after what it is given, and destroyed in the destructor in reverse.
    std::unique_ptr<UpdateImport> m_import;
    std::unique_ptr<DisplayDispatch> m_dispatch;
    std::unique_ptr<UpdateTransfer> m_transfer;
    std::unique_ptr<UpdateQueue> m_queue;
    std::unique_ptr<DatagramHandler> m_datagrams;
    std::unique_ptr<FeedStatus> m_feed;
    std::unique_ptr<ArchiveWriter> m_archive;
    std::unique_ptr<RelayStatus> m_relay;
    bool m_following = false;
    bool m_followingLogged = false;
    // The host named by the notification whose transfer runs; empty otherwise.
    QString m_transferHost;
};
