#include "core/DiveDM.h"

#include "core/AppError.h"
#include "core/CrashReporter.h"
#include "core/FileVerInf.h"
#include "core/SettingsFile.h"
#include "link/LocalAddresses.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QLocale>
#include <QStandardPaths>

namespace {
// Until the language tables exist these are the data module's English texts.
const QString CriticalFolderText = QStringLiteral("Unable to locate Common Application Data folder.");
const QString CriticalErrorText = QStringLiteral("This is a Critical Error.");

QString englishText(const char *id)
{
    static const QHash<QByteArray, QString> texts = {
        {"IDS_100", QStringLiteral("Failed dive")},  {"IDS_101", QStringLiteral("Restarted")},
        {"IDS_102", QStringLiteral("-2 points")},    {"IDS_103", QStringLiteral("Flight or Danger")},
        {"IDS_104", QStringLiteral("Max 2 points")}, {"IDS_105", QStringLiteral("Arm position")},
        {"IDS_106", QStringLiteral("Max 4\u00BD points")},
    };
    return texts.value(id);
}
} // namespace

TDM::TDM(Seams seams, QObject *parent) : QObject(parent), m_seams(std::move(seams))
{
    if (!m_seams.commonDataFolder)
        m_seams.commonDataFolder = &TDM::defaultCommonDataFolder;
    if (!m_seams.localAddresses)
        m_seams.localAddresses = &LocalAddresses::GetIPAddressesAndMasks;
    guarded("DataModuleCreate", [this] { DataModuleCreate(); });
}

TDM::~TDM()
{
    guarded("DataModuleDestroy", [this] { DataModuleDestroy(); });
}

QString TDM::defaultCommonDataFolder()
{
    // Linux has no all-users writable folder; the user's data folder stands in.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

void TDM::DataModuleCreate()
{
    SetHostAndIP();

    ExeDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');

    const QString common = m_seams.commonDataFolder();
    DataDir = common.isEmpty() ? QString() : QDir(common).filePath(QStringLiteral("Orvik/TWUtils/"));
    if (DataDir.isEmpty()) {
        if (m_seams.dialogs)
            m_seams.dialogs->showCriticalError(CriticalFolderText + QStringLiteral("\r\n") + CriticalErrorText);
        return;
    }
    ensureDataFolders();

    const QString separator = QLocale::system().decimalPoint();
    LocalDecimalSeparator = separator.isEmpty() ? QLatin1Char('.') : separator.front();

    CrashReporter::global().setReportFile(DataDir + QStringLiteral("bugreport_quorvane.txt"));

    m_settingsFile = std::make_unique<SettingsFile>(DataDir + QStringLiteral("Quorvane.ini"));
    Settings.readFrom(*m_settingsFile);

    LoadPenalties();
    ObtainVersionInfo();

    m_store.bringUp(DataDir, ExeDir + QStringLiteral("SQL/"));

    TransferBusy = false;
    m_startedUp = true;
}

void TDM::SetHostAndIP()
{
    const QStringList entries = GetIPAddressesAndMasks();
    int chosen = entries.size() == 1 ? 0 : -1;
    if (entries.size() > 1 && m_seams.dialogs)
        chosen = m_seams.dialogs->chooseNetworkAddress(entries);
    ChosenAddress = chosen >= 0 && chosen < entries.size() ? LocalAddresses::addressOf(entries[chosen]) : QString();
}

void TDM::DataModuleDestroy()
{
    if (m_settingsFile)
        Settings.writeTo(*m_settingsFile);
    m_store.takeDown();
    m_settingsFile.reset();
}

void TDM::ObtainVersionInfo()
{
    try {
        VersionText = TFileVersionInfo().value(QStringLiteral("FileVersion"));
    } catch (const AppError &error) {
        VersionText = error.message();
    }
}

void TDM::LoadPenalties()
{
    const auto text = [](const char *id) { return englishText(id); };
    const QString space = QStringLiteral(" ");
    PenaltyTexts = {QString(), text("IDS_100"), text("IDS_101") + space + text("IDS_102"),
                    text("IDS_103") + space + text("IDS_104"), text("IDS_105") + space + text("IDS_106")};
}

void TDM::ensureDataFolders()
{
    // A first start must work without an installer having made the folders.
    QDir dir;
    for (const QString &path : {DataDir, DataDir + QStringLiteral("Xfer")}) {
        if (!dir.mkpath(path))
            throw AppError(QStringLiteral("Unable to create the folder %1").arg(QDir::toNativeSeparators(path)));
    }
}
