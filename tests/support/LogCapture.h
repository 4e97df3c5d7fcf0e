#pragma once

#include <QMessageLogContext>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Every message logged while it lives, as "category: text"; one at a time.
class LogCapture
{
public:
    LogCapture() : m_previous(qInstallMessageHandler(record)) { lines().clear(); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QString text() const { return lines().join(u'\n'); }
    qsizetype count(const QString &part) const
    {
        qsizetype found = 0;
        for (const QString &line : lines())
            found += line.contains(part) ? 1 : 0;
        return found;
    }

private:
    static QStringList &lines()
    {
        static QStringList kept;
        return kept;
    }
    static void record(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        lines().append(QString::fromUtf8(context.category) + QStringLiteral(": ") + message);
    }

    QtMessageHandler m_previous;
};
