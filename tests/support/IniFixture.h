#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A settings file in a fresh temporary folder, written and read as raw bytes.
class IniFixture
{
public:
#ifdef Q_OS_WIN
    static inline const QByteArray NewFileLineEnd = QByteArrayLiteral("\r\n");
#else
    static inline const QByteArray NewFileLineEnd = QByteArrayLiteral("\n");
#endif

    void reset() { m_dir = std::make_unique<QTemporaryDir>(); }
    QString folder() const { return m_dir->path(); }
    QString path() const { return m_dir->filePath(QStringLiteral("Quorvane.ini")); }

    void put(const QByteArray &bytes) const
    {
        QFile file(path());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            qFatal("cannot write the test's settings file");
    }

    QByteArray bytes() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    bool exists() const { return QFile::exists(path()); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};
