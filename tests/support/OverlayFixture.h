#pragma once

#include "support/TestSeams.h"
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
    // `locale` is the user's: it sets the decimal separator the lists read scores with.
    explicit OverlayFixture(const QLocale &locale = QLocale::c())
    {
        m_reporter.setView(&m_view);
        CrashReporter::setGlobal(&m_reporter);
        m_dm = std::make_unique<TDM>(TestSeams::forFolder(m_folder.path(), m_dialogs, locale));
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
    TestSeams::QuietDialogs m_dialogs;
    TestSeams::RecordingView m_view;
    CrashReporter m_reporter;
    std::unique_ptr<TDM> m_dm;
};
