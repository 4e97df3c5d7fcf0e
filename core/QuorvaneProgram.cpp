#include "core/QuorvaneProgram.h"

#include "console/Main.h"
#include "console/OnAir.h"
#include "core/CrashReporter.h"
#include "core/DataFolder.h"
#include "core/Fonts.h"
#include "core/InstanceChannel.h"
#include "core/LogCategories.h"
#include "core/ReportAdvice.h"
#include "core/SafeFileWrite.h"
#include "core/SettingsFile.h"
#include "link/Hosts.h"
#include "link/MultiNIC.h"
#include "overlays/Judges.h"
#include "overlays/OverlayDisplay.h"
#include "overlays/Result.h"
#include "overlays/Start.h"
#include "relay/RelayClient.h"
#include "relay/RelayFollower.h"
#include "relay/RelayPublisher.h"
#include "relay/RelaySettings.h"
#include "web/OverlayState.h"
#include "web/ScoreDisplayFanOut.h"
#include "web/WebSettings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

template <typename Window, typename... Args>
std::unique_ptr<Window> QuorvaneProgram::create(const char *where, Args &&...args)
{
    std::unique_ptr<Window> window;
    // A window whose creation fails is reported; start-up goes on with the next.
    guarded(where, [&] { window = std::make_unique<Window>(std::forward<Args>(args)...); });
    return window;
}

QuorvaneProgram::QuorvaneProgram(TDM::Seams seams, quint16 webPort)
{
    // Before the network selection and anything that touches the folder: a
    // second start on it must leave the running program's store alone.
    const QString dataDir =
        DataFolder::in(seams.commonDataFolder ? seams.commonDataFolder() : TDM::defaultCommonDataFolder());
    // From now on every report says what is wrong in the operator's words.
    m_reporter = &CrashReporter::global();
    m_reporter->setAdvisor([this, dataDir](const QString &where, const QString &text) {
        // The data module, once made (and not while it goes), knows more.
        return ReportAdvice::lead(where, text, ReportAdvice::contextOf(dataDir, m_dm.get()));
    });
    if (!dataDir.isEmpty()) {
        m_lock = std::make_unique<DataFolderLock>(dataDir);
        m_lockResult = m_lock->take();
        if (m_lockResult != DataFolderLock::Result::Taken)
            return;
        // Only the lock's holder writes the settings, and it has not begun:
        // what a write left beside them is from a run that was cut short.
        SafeFileWrite::removeLeftovers(dataDir + SettingsFile::FileName);
        m_channel = std::make_unique<InstanceChannel>(dataDir);
        QObject::connect(m_channel.get(), &InstanceChannel::showRequested, m_channel.get(), [this] { bringToFront(); });
        m_channel->listen();
    }

    m_dm = std::make_unique<TDM>(std::move(seams));
    if (!m_dm->startedUp())
        return;
    QGuiApplication::setLayoutDirection(m_dm->readingOrder());
    QObject::connect(m_dm.get(), &TDM::readingOrderChanged, qApp, &QGuiApplication::setLayoutDirection);

    m_main = create<TfrmMain>("TfrmMain", *m_dm);
    QWidget *owner = m_main.get();
    m_hosts = create<TfrmHosts>("TfrmHosts", *m_dm, owner);
    if (m_main && m_hosts)
        m_main->setHostDialog(m_hosts.get());
    m_multiNIC = create<TfrmMultiNIC>("TfrmMultiNIC", owner, &m_dm->languages(),
                                      m_dm->readingOrder() == Qt::RightToLeft);
    m_rankList = create<TfrmResult>("TfrmResult", *m_dm, owner);
    if (m_rankList)
        m_rankList->show();
    m_startList = create<TfrmStart>("TfrmStart", *m_dm, owner);
    if (m_startList)
        m_startList->show();
    m_judgePanel = create<TfrmJudges>("TfrmJudges", *m_dm, owner);
    if (m_judgePanel)
        m_judgePanel->show();

    if (m_rankList && m_startList && m_judgePanel) {
        m_display = std::make_unique<OverlayDisplay>(*m_dm, owner, *m_rankList, *m_startList, *m_judgePanel);
        m_dm->dispatch().setDisplay(m_display.get());
    }
    // The overlay pages mirror the windows: the display step reaches the
    // pages' state first, so it goes out before the windows repaint; both
    // read the same rows once.
    guarded("OverlayServer", [&] {
        m_overlayState = std::make_unique<OverlayState>(*m_dm);
        m_displays = std::make_unique<ScoreDisplayFanOut>(QList<ScoreDisplay *>{m_overlayState.get(), m_display.get()});
        m_dm->dispatch().setDisplay(m_displays.get());
        m_overlayServer = std::make_unique<OverlayServer>(*m_dm, *m_overlayState, webPort);
        m_overlayServer->setFontFolders(Fonts::PageFontFolders);
        if (SettingsFile *file = m_dm->settingsFile()) {
            const WebSettings web = WebSettings::read(*file);
            m_overlayServer->setAccess(web.address, web.token);
        }
        m_overlayServer->start();
    });
    if (m_main) {
        if (m_display) {
            m_display->setNextPageSink([main = QPointer<TfrmMain>(m_main.get())](bool enabled) {
                if (main)
                    main->setNextPageEnabled(enabled);
            });
            QObject::connect(m_main.get(), &TfrmMain::coloursChanged, m_main.get(), [this] { m_display->DoColours(); });
            QObject::connect(m_main.get(), &TfrmMain::showOverlaysRequested, m_main.get(),
                             [this] { m_display->showOverlays(); });
        }
        if (m_overlayState)
            QObject::connect(m_main.get(), &TfrmMain::coloursChanged, m_overlayState.get(), &OverlayState::markChanged);
        QObject::connect(m_main.get(), &TfrmMain::onAirRequested, m_main.get(), [this] { openOnAir(); });
        QObject::connect(m_main.get(), &TfrmMain::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        m_main->show();
    }
    guarded("Relay", [this] { startRelay(); });
    // Last: the display step now reaches both the windows and the pages.
    guarded("RestoreLastUpdate", [this] { m_dm->RestoreLastUpdate(); });
}

void QuorvaneProgram::startRelay()
{
    SettingsFile *file = m_dm->settingsFile();
    if (!file)
        return;
    const RelaySettings settings = RelaySettings::read(*file);
    RelaySettings::Role role = settings.role;
    if (role == RelaySettings::Role::Publish && !(m_overlayState && m_overlayServer)) {
        qCWarning(lcRelay) << "not publishing to the relay: the overlay pages' state is not there";
        role = RelaySettings::Role::Off;
    }
    m_dm->relay().configure(role, settings.broker, settings.topic);
    if (role == RelaySettings::Role::Off)
        return;

    RelayClient::Options options;
    options.broker = settings.broker;
    options.user = settings.user;
    options.password = settings.password;
    options.caFile = settings.caFile;
    const QString status = settings.topic + QStringLiteral("/status");
    if (role == RelaySettings::Role::Publish) {
        options.willTopic = status;
        options.willPayload = RelayPublisher::offline();
    } else {
        options.subscription = RelayFollower::subscription(settings.topic);
    }
    m_relayClient = std::make_unique<RelayClient>(options);
    RelayStatus &relay = m_dm->relay();
    QObject::connect(m_relayClient.get(), &RelayClient::connected, &relay, &RelayStatus::noteConnected);
    QObject::connect(m_relayClient.get(), &RelayClient::connectionFailed, &relay, &RelayStatus::noteFailure);
    if (role == RelaySettings::Role::Publish) {
        m_relayClient->setFarewell(status, RelayPublisher::offline());
        m_relayPublisher = std::make_unique<RelayPublisher>(*m_relayClient, settings.topic, *m_dm, *m_overlayState,
                                                            [server = m_overlayServer.get()] { return server->document(); });
        QObject::connect(m_dm.get(), &TDM::recordImported, m_relayPublisher.get(), &RelayPublisher::recordImported);
    } else {
        m_dm->setFollowing(true);
        m_relayFollower = std::make_unique<RelayFollower>(*m_relayClient, settings.topic);
        QObject::connect(m_relayFollower.get(), &RelayFollower::record, m_dm.get(),
                         [this, source = relay.topicUrl()](const QByteArray &content) {
                             m_dm->DoRelayedUpdate(content, source);
                         });
    }
    // Not before the event loop runs: start-up neither resolves nor connects.
    QTimer::singleShot(0, m_relayClient.get(), &RelayClient::start);
}

QuorvaneProgram::~QuorvaneProgram()
{
    if (m_dm)
        m_dm->dispatch().setDisplay(nullptr);
    // Newest first: the On-air window, the overlay pages, the dive window,
    // the three lists (each writes its position), the dialogs, the main
    // window, and last the data module.
    m_onAir.reset();
    // Its goodbye goes out before the state it publishes goes.
    m_relayFollower.reset();
    m_relayPublisher.reset();
    m_relayClient.reset();
    m_overlayServer.reset();
    m_displays.reset();
    m_overlayState.reset();
    m_display.reset();
    m_judgePanel.reset();
    m_startList.reset();
    m_rankList.reset();
    m_multiNIC.reset();
    m_hosts.reset();
    m_main.reset();
    m_dm.reset();
    // Last: a later start may take the folder once the store is closed.
    m_channel.reset();
    m_lock.reset();
    m_reporter->setAdvisor({});
}

QuorvaneProgram::Start QuorvaneProgram::start() const
{
    switch (m_lockResult) {
    case DataFolderLock::Result::HeldByRunningProgram:
        return Start::AlreadyRunning;
    case DataFolderLock::Result::Failed:
        return Start::LockFailed;
    case DataFolderLock::Result::Taken:
        break;
    }
    return m_dm && m_dm->startedUp() ? Start::StartedUp : Start::StartupFailed;
}

void QuorvaneProgram::bringToFront()
{
    QWidget *window = QApplication::activeModalWidget();
    if (!window)
        window = m_main.get();
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
    qCInfo(lcUi) << "a second start brought" << window->windowTitle() << "to the front";
}

void QuorvaneProgram::openOnAir()
{
    if (!m_main)
        return;
    if (!m_onAir)
        m_onAir = create<TfrmOnAir>("TfrmOnAir", *m_dm, m_main.get());
    if (!m_onAir)
        return;
    m_onAir->show();
    m_onAir->raise();
    // Its keys act only while it has the keyboard.
    m_onAir->activateWindow();
}

void QuorvaneProgram::close()
{
    if (m_main)
        m_main->close();
    else
        QCoreApplication::quit();
}
