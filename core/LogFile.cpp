#include "core/LogFile.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

namespace {

LogFile *g_log = nullptr;
// Messages may come from any thread.
QMutex g_mutex;
bool g_debug = false;

const char *levelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    return "?";
}

bool ownCategory(const char *category)
{
    return category && qstrncmp(category, "quorvane.", 9) == 0;
}

} // namespace

LogFile::LogFile(const QString &path) : m_path(path)
{
    const QMutexLocker lock(&g_mutex);
    m_previousLog = g_log;
    g_log = this;
    m_previous = m_previousLog ? nullptr : qInstallMessageHandler(&LogFile::handle);
}

LogFile::~LogFile()
{
    const QMutexLocker lock(&g_mutex);
    g_log = m_previousLog;
    if (!m_previousLog)
        qInstallMessageHandler(m_previous);
}

void LogFile::setDebugEnabled(bool enabled)
{
    {
        const QMutexLocker lock(&g_mutex);
        g_debug = enabled;
    }
    QLoggingCategory::setFilterRules(enabled ? QStringLiteral("quorvane.*.debug=true")
                                             : QStringLiteral("quorvane.*.debug=false"));
}

void LogFile::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageHandler previous = nullptr;
    {
        const QMutexLocker lock(&g_mutex);
        if (!g_log)
            return;
        LogFile *first = g_log;
        while (first->m_previousLog)
            first = first->m_previousLog;
        previous = first->m_previous;
        const bool wanted = type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg
                            || (g_debug && ownCategory(context.category));
        if (wanted)
            g_log->write(type, context, message);
    }
    if (previous)
        previous(type, context, message);
    else
        qt_message_output(type, context, message);
}

// Called with g_mutex held. A log that cannot be written is no reason to stop:
// the message still reaches the previous handler, and so stderr.
void LogFile::write(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QFile file(m_path);
    if (file.size() >= MaxBytes) {
        const QString old = m_path + QStringLiteral(".1");
        QFile::remove(old);
        QFile::rename(m_path, old);
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    QString text = message;
    text.replace(QLatin1Char('\n'), QLatin1String(" / "));
    const QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8() + ' '
                            + levelOf(type) + ' ' + (context.category ? context.category : "default") + ": "
                            + text.toUtf8() + '\n';
    file.write(line);
}
