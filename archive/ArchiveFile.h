#pragma once

#include "core/AppError.h"

#include <QDate>
#include <QString>

#include <optional>

struct sqlite3;

// One day file of the archive: its name, its one table, and the checks made
// when the writer or a reader opens it. Every failure raises AppError; what
// the engine calls damage, a file of another kind or version included,
// raises ArchiveFile::Damaged.
class ArchiveFile
{
public:
    static constexpr int SchemaVersion = 1;
    static inline const QString Suffix = QStringLiteral(".sqlite");

    class Damaged : public AppError
    {
    public:
        using AppError::AppError;
    };

    // "YYYY-MM-DD", the local calendar day; also the file's name before Suffix.
    static QString dayText(QDate day);
    static QDate dayOf(qint64 utcMs);
    // The day a file name is for: exactly "YYYY-MM-DD.sqlite" of a real date.
    static std::optional<QDate> dayOfName(const QString &fileName);
    // Damage the engine reports, not a refusal (a full disk, a locked file).
    static bool isDamage(int engineCode);

    enum class Mode {
        // Read-only, without changing anything on disk; a missing file raises AppError.
        Read,
        // Created with its table when missing; the whole file checked.
        Write,
    };
    ArchiveFile(const QString &path, Mode mode);
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile &) = delete;
    ArchiveFile &operator=(const ArchiveFile &) = delete;

    sqlite3 *handle() const { return m_db; }
    const QString &path() const { return m_path; }
    // Read: a file the writer has only begun (no table yet), which holds nothing.
    bool unmade() const { return m_unmade; }

    void exec(const char *statement);
    // Raises Damaged or AppError with the engine's text for `code`.
    [[noreturn]] void fail(const QString &doing, int code) const;

private:
    qint64 integerOf(const char *statement);
    QString textOf(const char *statement);
    void checkSchema(bool mayCreate);

    QString m_path;
    bool m_unmade = false;
    sqlite3 *m_db = nullptr;
};
