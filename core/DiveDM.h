#pragma once

#include "core/OperatorSettings.h"
#include "core/ScoreStore.h"

#include <QChar>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class SettingsFile;

// What start-up must show the operator itself; the windows layer provides it.
class StartupDialogs
{
public:
    virtual ~StartupDialogs() = default;
    // A modal error box with one OK button.
    virtual void showCriticalError(const QString &text) = 0;
};

// The data module: owns the shared services for the whole run and carries the
// operations of one update's road. Each method delegates to the class that
// does the work.
class TDM : public QObject
{
    Q_OBJECT
public:
    // The narrow seams tests need; the program uses the defaults.
    struct Seams
    {
        // The machine's common application-data folder; empty when there is none.
        std::function<QString()> commonDataFolder;
        StartupDialogs *dialogs = nullptr;
    };

    explicit TDM(Seams seams, QObject *parent = nullptr);
    ~TDM() override;

    void DataModuleCreate();
    void DataModuleDestroy();
    void ObtainVersionInfo();

    // True once DataModuleCreate has run to its end.
    bool startedUp() const { return m_startedUp; }

    SettingsFile *settingsFile() const { return m_settingsFile.get(); }
    ScoreStore &store() { return m_store; }
    const ScoreStore &store() const { return m_store; }

    static QString defaultCommonDataFolder();

    // Process-wide values, valid from start-up until DataModuleDestroy has finished.
    QString ExeDir;
    QString DataDir;
    QChar LocalDecimalSeparator = QLatin1Char('.');
    QString VersionText;
    bool TransferBusy = false;
    OperatorSettings Settings;

private:
    void ensureDataFolders();

    Seams m_seams;
    bool m_startedUp = false;
    std::unique_ptr<SettingsFile> m_settingsFile;
    ScoreStore m_store;
};
