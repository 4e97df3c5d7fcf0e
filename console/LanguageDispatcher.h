#pragma once

#include "console/LanguageList.h"
#include "console/TranslationTables.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class TranslationComponent;

// Holds the active language and the translation tables, and switches every
// linked component (one per window, and the data module's) to another language.
class LanguageDispatcher : public QObject
{
    Q_OBJECT
public:
    // Starts in English with the built-in tables.
    explicit LanguageDispatcher(QObject *parent = nullptr);
    ~LanguageDispatcher() override;

    int activeLanguage() const { return m_active; }
    QStringList languageNames() const { return LanguageList::tableNames(); }

    // Nothing at all happens when language is active already or is not 1 to 19.
    // Otherwise: every component's languageChanging in link order, then the
    // language becomes active, then each component in turn gets its texts and
    // its languageChanged, and last this dispatcher's languageChanged.
    void activate(int language);

    const TranslationTables &tables() const { return m_tables; }
    // The tables serve the linked components at once (texts set, then each
    // component's languageChanged and the dispatcher's) and every later one.
    void setTables(TranslationTables tables);

    // When the file exists its tables replace the current ones; false when it
    // does not. A file that is malformed or lacks an item of the built-in
    // tables is refused whole with AppError, and the current tables stay.
    bool useLanguageFile(const QString &path);
    const QString &languageFile() const { return m_languageFile; }

    // A component's text in the active language, English where that is empty.
    // Serves tables without a window of their own, such as "MessageBox".
    QString text(const QString &component, const QString &item) const;

    // In link order.
    const QList<TranslationComponent *> &components() const { return m_components; }

signals:
    void languageChanged();

private:
    friend class TranslationComponent;
    void link(TranslationComponent *component);
    void unlink(TranslationComponent *component);
    void refreshAll();

    int m_active = LanguageList::English;
    TranslationTables m_tables;
    QString m_languageFile;
    QList<TranslationComponent *> m_components;
};
