#pragma once

#include <QString>

// An ini file read and written with Windows profile semantics: sections and
// keys match without regard to case, nothing is cached, and every write goes
// to the file at once, leaving every other line of the file as it was. Each
// write leaves it readable by its owner alone.
class SettingsFile
{
public:
    // In the data folder.
    static inline const QString FileName = QStringLiteral("Quorvane.ini");

    explicit SettingsFile(QString path); // opening reads nothing

    const QString &fileName() const { return m_path; }

    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;
    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;

    // Each raises AppError "Unable to write to <path>", with the file system's
    // reason on a second line, when the file cannot be written; the file on
    // disk is then as it was.
    // A text stays on its key's line: line breaks in it are written as blanks,
    // and blanks around it are not kept.
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);
    void writeString(const QString &section, const QString &key, const QString &value);

    bool valueExists(const QString &section, const QString &key) const;
    // Raises as the writes do.
    void deleteKey(const QString &section, const QString &key);

    static constexpr int MaxTextLength = 2047;

private:
    QString m_path;
};
