#include "core/CrashReporter.h"

#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {
CrashReporter *g_reporter = nullptr;

QString textOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
} // namespace

CrashReporter &CrashReporter::global()
{
    static CrashReporter fallback;
    return g_reporter ? *g_reporter : fallback;
}

void CrashReporter::setGlobal(CrashReporter *reporter)
{
    g_reporter = reporter;
}

void CrashReporter::report(const QString &where, const QString &text)
{
    const CrashReport entry{QDateTime::currentDateTime(), where, text};
    append(entry);
    if (m_view) {
        // A view that fails must not take the reporter down with it.
        try {
            m_view->showReport(entry);
        } catch (...) {
        }
    } else {
        std::fprintf(stderr, "Quorvane: %s: %s\n", qPrintable(where), qPrintable(text));
    }
}

void CrashReporter::reportCurrentException(const QString &where)
{
    report(where, textOf(std::current_exception()));
}

void CrashReporter::append(const CrashReport &entry) const
{
    if (m_reportFile.isEmpty())
        return;
    QFile file(m_reportFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return; // nowhere to report a failing report file; the view still shows it
    QTextStream out(&file);
    QString text = entry.text;
    text.replace(QLatin1Char('\n'), QLatin1String(" / "));
    out << entry.time.toString(Qt::ISODateWithMs) << QLatin1String("  ") << entry.where
        << QLatin1String(": ") << text << QLatin1Char('\n');
}
