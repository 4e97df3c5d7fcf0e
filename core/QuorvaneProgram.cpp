#include "core/QuorvaneProgram.h"

#include "console/Main.h"
#include "core/CrashReporter.h"
#include "link/Hosts.h"
#include "link/MultiNIC.h"
#include "overlays/Judges.h"
#include "overlays/OverlayDisplay.h"
#include "overlays/Result.h"
#include "overlays/Start.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPushButton>

template <typename Window, typename... Args>
std::unique_ptr<Window> QuorvaneProgram::create(const char *where, Args &&...args)
{
    std::unique_ptr<Window> window;
    // A window whose creation fails is reported; start-up goes on with the next.
    guarded(where, [&] { window = std::make_unique<Window>(std::forward<Args>(args)...); });
    return window;
}

QuorvaneProgram::QuorvaneProgram(TDM::Seams seams) : m_dm(std::make_unique<TDM>(std::move(seams)))
{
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
    if (m_main) {
        if (m_display) {
            m_display->setNextPageButton(m_main->btnNextPage);
            QObject::connect(m_main.get(), &TfrmMain::coloursChanged, m_main.get(), [this] { m_display->DoColours(); });
        }
        QObject::connect(m_main.get(), &TfrmMain::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        m_main->show();
    }
}

QuorvaneProgram::~QuorvaneProgram()
{
    m_dm->dispatch().setDisplay(nullptr);
    // Newest first: the dive window, the three lists (each writes its
    // position), the dialogs, the main window, and last the data module.
    m_display.reset();
    m_judgePanel.reset();
    m_startList.reset();
    m_rankList.reset();
    m_multiNIC.reset();
    m_hosts.reset();
    m_main.reset();
    m_dm.reset();
}

void QuorvaneProgram::close()
{
    if (m_main)
        m_main->close();
    else
        QCoreApplication::quit();
}
