#pragma once

#include <QString>
#include <QtGlobal>

// Keeps the program's log in the data folder: warnings and above always, the
// quorvane.* debug lines too while the operator has switched them on. The file
// is kept under MaxBytes by renaming it once to ".1"; every message also goes
// on to the handler that was installed before.
class LogFile
{
public:
    static constexpr qint64 MaxBytes = 1024 * 1024;

    // Installs the handler; a newer LogFile takes over until it ends.
    explicit LogFile(const QString &path);
    ~LogFile();
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    // Switches the debug lines of every quorvane.* category on or off.
    static void setDebugEnabled(bool enabled);

    const QString &path() const { return m_path; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);
    void write(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QString m_path;
    QtMessageHandler m_previous = nullptr;
    LogFile *m_previousLog = nullptr;
};
