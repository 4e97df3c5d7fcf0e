#pragma once

#include "core/AppError.h"

#include <QDateTime>
#include <QString>

#include <exception>
#include <functional>

// One caught error, as the operator sees it and the report file keeps it.
struct CrashReport
{
    QDateTime time;
    QString where;
    QString text;
    // What went wrong in the operator's words, and what to do; shown before
    // the system's text. Empty when nothing better than the text is known.
    QString advice;
};

// Where reports are shown to the operator; the windows layer implements it.
class CrashView
{
public:
    virtual ~CrashView() = default;
    virtual void showReport(const CrashReport &report) = 0;
};

// Catches errors at handler boundaries, shows them and appends them to the
// report file; the program then goes on.
class CrashReporter
{
public:
    // The reporter that handler guards use; there is always one.
    static CrashReporter &global();
    static void setGlobal(CrashReporter *reporter);

    // The newest reports are always in `path`; when it would pass
    // ReportFileLimit it moves to `path` + ".1", replacing the one before.
    void setReportFile(const QString &path) { m_reportFile = path; }
    static constexpr qint64 ReportFileLimit = 1024 * 1024;
    // A longer report text is cut, so one report never fills the file.
    static constexpr int ReportTextLimit = 8192;
    // The report file's name in the data folder.
    static inline const QString ReportFileName = QStringLiteral("bugreport_quorvane.txt");
    const QString &reportFile() const { return m_reportFile; }
    void setView(CrashView *view) { m_view = view; }
    // Words the operator can act on for a report that brings none.
    using Advisor = std::function<QString(const QString &where, const QString &text)>;
    void setAdvisor(Advisor advisor) { m_advisor = std::move(advisor); }

    void report(const QString &where, const QString &text, const QString &advice = {});
    // Reports the exception that is being handled right now.
    void reportCurrentException(const QString &where);
    // What the operator is told of an error: its own words; empty for none.
    static QString textOf(const std::exception_ptr &error);

    // Runs one handler; an error it raises is reported and swallowed.
    template <typename Handler>
    bool guard(const QString &where, Handler &&handler) noexcept
    {
        try {
            handler();
            return true;
        } catch (...) {
            reportCurrentException(where);
            return false;
        }
    }

private:
    void append(const CrashReport &report) const;

    QString m_reportFile;
    CrashView *m_view = nullptr;
    Advisor m_advisor;
};

// Shorthand for a handler boundary guarded by the global reporter.
template <typename Handler>
bool guarded(const char *where, Handler &&handler) noexcept
{
    return CrashReporter::global().guard(QString::fromLatin1(where), std::forward<Handler>(handler));
}
