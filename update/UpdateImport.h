#pragma once

#include "update/UpdateState.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

class ScoreStore;

// Loads the one record of an update file into the store and sets what the
// display step and the paging read. Knows nothing of windows.
class UpdateImport
{
public:
    // The record the last call took in whole (its mode acted on or not).
    struct Imported
    {
        QByteArray bytes; // the update file as given
        qint32 mode = 0;
        QString event; // EventTitle as the store keeps it
        std::optional<qint32> round; // ERound, none when empty or not a number
    };

    explicit UpdateImport(ScoreStore &store);

    // CurrentMode, EntryCount and SynchFlag as the last import left them.
    const UpdateState &state() const { return m_state; }
    // What an import leaves, for a caller that stored the record itself.
    void setState(const UpdateState &state) { m_state = state; }

    // The locale's values, taken once at start-up.
    void setDecimalSeparator(const QString &separator) { m_decimalSeparator = separator; }
    void setAnsiCodePage(int codePage) { m_ansiCodePage = codePage; }
    const QString &decimalSeparator() const { return m_decimalSeparator; }
    int ansiCodePage() const { return m_ansiCodePage; }

    // The round for the display step (that of the last entry, 0 without
    // entries), or nothing when the display step must not run: no file, or a
    // mode the import does not act on (which still becomes CurrentMode).
    // Raises AppError at the first failure, and then the store and state()
    // are as the record before left them: a record is taken whole or not at all.
    std::optional<qint32> importFile(const QString &path);
    std::optional<qint32> importBytes(QByteArrayView bytes);
    // Nothing after a call that raised or found no file.
    const std::optional<Imported> &lastImported() const { return m_imported; }

private:
    ScoreStore &m_store;
    UpdateState m_state;
    std::optional<Imported> m_imported;
    QString m_decimalSeparator = QStringLiteral(".");
    int m_ansiCodePage = 1252;
};
