#include "core/ErrorWindow.h"

#include "core/WindowStacking.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace {
QString lineOf(const CrashReport &report, int repeats)
{
    QString line = report.time.toString(QStringLiteral("HH:mm:ss")) + QLatin1String("  ");
    // The operator's words first, then the system's, for whoever helps them.
    if (!report.advice.isEmpty())
        line += report.advice + QLatin1Char('\n') + QLatin1String("          ");
    line += report.where + QLatin1String(": ") + report.text;
    if (repeats > 1)
        line += QStringLiteral("  (%1 times)").arg(repeats);
    return line;
}
} // namespace

ErrorWindow::ErrorWindow(QWidget *parent) : QWidget(parent, Qt::Window), m_list(new QListWidget(this))
{
    setWindowTitle(QStringLiteral("Quorvane - errors"));
    // It must not take the keyboard from the operator or come up over the overlays' focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    m_list->setWordWrap(true);
    resize(520, 260);
}

void ErrorWindow::showReport(const CrashReport &report)
{
    const bool repeat = !m_reports.isEmpty() && m_reports.front().where == report.where
        && m_reports.front().text == report.text;
    if (repeat) {
        ++m_repeats;
        m_reports.front().time = report.time;
        m_list->item(0)->setText(lineOf(report, m_repeats));
    } else {
        m_repeats = 1;
        m_reports.prepend(report);
        m_list->insertItem(0, lineOf(report, 1));
        while (m_reports.size() > MaxReports) {
            m_reports.removeLast();
            delete m_list->takeItem(m_list->count() - 1);
        }
    }
    if (!isVisible())
        show();
    // Each report brings it in front of the overlays, which come up by
    // themselves and would hide it, but never over the operator's menu or dialog.
    WindowStacking::raiseBehindOperator(*this);
}
