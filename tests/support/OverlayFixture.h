#pragma once

#include "core/CrashReporter.h"
#include "core/DiveDM.h"

#include <QList>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <initializer_list>
#include <memory>
#include <utility>

// A data module in a temporary data folder, for tests of the overlay
// windows: its settings file, store and dispatch are the real ones.
class OverlayFixture
{
public:
    struct NoDialogs : StartupDialogs
    {
        QStringList errors;
        void showCriticalError(const QString &text) override { errors.append(text); }
        int chooseNetworkAddress(const QStringList &) override { return -1; }
    };

    struct RecordingView : CrashView
    {
        QList<CrashReport> reports;
        void showReport(const CrashReport &report) override { reports.append(report); }
    };

    // `locale` is the user's: it sets the decimal separator the lists read scores with.
    explicit OverlayFixture(const QLocale &locale = QLocale::c())
    {
        m_reporter.setView(&m_view);
        CrashReporter::setGlobal(&m_reporter);
        TDM::Seams seams;
        seams.commonDataFolder = [this] { return m_folder.path(); };
        seams.dialogs = &m_dialogs;
        seams.localAddresses = [] { return QStringList(); };
        seams.systemLocale = [locale] { return locale; };
        seams.listenPort = 0; // any free port: several run side by side
        m_dm = std::make_unique<TDM>(std::move(seams));
    }
    ~OverlayFixture()
    {
        m_dm.reset();
        CrashReporter::setGlobal(nullptr);
    }
    OverlayFixture(const OverlayFixture &) = delete;
    OverlayFixture &operator=(const OverlayFixture &) = delete;

    TDM &dm() { return *m_dm; }
    ScoreStore &store() { return m_dm->store(); }
    const QList<CrashReport> &reports() const { return m_view.reports; }
    QString dataFolder() const { return m_folder.path(); }

    // A ScoreB record with only the given columns set, the rest NULL.
    static ScoreBValues record(std::initializer_list<std::pair<ScoreBField, QVariant>> values)
    {
        ScoreBValues result;
        for (const auto &[field, value] : values)
            result[static_cast<int>(field)] = value;
        return result;
    }

    void save(std::initializer_list<std::pair<ScoreBField, QVariant>> values) { store().saveScoreB(record(values)); }

    // One TempResult row: Place, Score, StartOrder, Round, Name, TCode.
    void entry(const QVariant &place, const QVariant &score, int startOrder, const QString &name,
               const QString &code = QString())
    {
        store().insertTempResult({place, score, startOrder, 1, name, code});
    }

private:
    QTemporaryDir m_folder;
    NoDialogs m_dialogs;
    RecordingView m_view;
    CrashReporter m_reporter;
    std::unique_ptr<TDM> m_dm;
};
