#include "core/CrashReporter.h"

#include "core/LogCategories.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {
CrashReporter *g_reporter = nullptr;
} // namespace

QString CrashReporter::textOf(const std::exception_ptr &error)
{
    if (!error)
        return QString();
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

CrashReporter &CrashReporter::global()
{
    static CrashReporter fallback;
    return g_reporter ? *g_reporter : fallback;
}

void CrashReporter::setGlobal(CrashReporter *reporter)
{
    g_reporter = reporter;
}

void CrashReporter::report(const QString &where, const QString &text, const QString &advice)
{
    CrashReport entry{QDateTime::currentDateTime(), where, text, advice};
    if (entry.advice.isEmpty() && m_advisor) {
        try {
            entry.advice = m_advisor(where, text);
        } catch (...) {
            qCWarning(lcUi) << "no advice for the report of" << where;
        }
    }
    append(entry);
    if (m_view) {
        // A view that fails must not take the reporter down with it.
        try {
            m_view->showReport(entry);
        } catch (...) {
        }
    } else {
        if (!entry.advice.isEmpty())
            std::fprintf(stderr, "Quorvane: %s\n", qPrintable(entry.advice));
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
    QString text = entry.text;
    if (text.size() > ReportTextLimit)
        text = text.left(ReportTextLimit) + QStringLiteral("... (%1 characters)").arg(entry.text.size());
    text.replace(QLatin1Char('\n'), QLatin1String(" / "));
    const QByteArray line = (entry.time.toString(Qt::ISODateWithMs) + QLatin1String("  ") + entry.where
                             + QLatin1String(": ") + text + QLatin1Char('\n'))
                                .toUtf8();

    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text;
    const QFileInfo info(m_reportFile);
    if (info.exists() && info.size() + line.size() > ReportFileLimit) {
        const QString older = m_reportFile + QStringLiteral(".1");
        if ((QFile::exists(older) && !QFile::remove(older)) || !QFile::rename(m_reportFile, older)) {
            // The bound comes first: start the file afresh rather than let it grow.
            qCWarning(lcUi) << "cannot move" << m_reportFile << "to" << older << "; starting it afresh";
            mode = QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text;
        }
    }
    QFile file(m_reportFile);
    if (!file.open(mode) || file.write(line) != line.size()) {
        // The view still shows the report.
        qCWarning(lcUi) << "cannot write to the report file" << m_reportFile << ":" << file.errorString();
    }
}
