#pragma once

#include "core/CrashReporter.h"

#include <QWidget>

class QListWidget;

// The crash reporter's one window: it collects the reports, newest first,
// and never blocks, so live operation goes on while it shows.
class ErrorWindow : public QWidget, public CrashView
{
    Q_OBJECT
public:
    explicit ErrorWindow(QWidget *parent = nullptr);

    void showReport(const CrashReport &report) override;

    // Newest first; a report repeating the one before it is counted, not listed again.
    const QList<CrashReport> &reports() const { return m_reports; }
    int repeatsOfNewest() const { return m_repeats; }

    static constexpr int MaxReports = 200;

private:
    QListWidget *m_list;
    QList<CrashReport> m_reports;
    int m_repeats = 1;
};
