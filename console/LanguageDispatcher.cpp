#include "console/LanguageDispatcher.h"

#include "console/TranslationComponent.h"
#include "console/TranslationFile.h"
#include "core/AppError.h"

#include <QFileInfo>
#include <QPointer>

namespace {

// A snapshot, so that a component that goes during a notification is skipped.
QList<QPointer<TranslationComponent>> snapshot(const QList<TranslationComponent *> &components)
{
    QList<QPointer<TranslationComponent>> list;
    for (TranslationComponent *component : components)
        list.append(component);
    return list;
}

} // namespace

LanguageDispatcher::LanguageDispatcher(QObject *parent)
    : QObject(parent), m_tables(TranslationFile::builtIn())
{
}

LanguageDispatcher::~LanguageDispatcher()
{
    for (TranslationComponent *component : std::as_const(m_components))
        component->detach();
}

void LanguageDispatcher::activate(int language)
{
    if (language == m_active || !LanguageList::isLanguage(language))
        return;
    const auto components = snapshot(m_components);
    for (const auto &component : components) {
        if (component)
            component->notifyChanging(language);
    }
    m_active = language;
    for (const auto &component : components) {
        if (!component)
            continue;
        component->setTexts();
        if (component)
            component->notifyChanged();
    }
    emit languageChanged();
}

void LanguageDispatcher::setTables(TranslationTables tables)
{
    m_tables = std::move(tables);
    refreshAll();
}

bool LanguageDispatcher::useLanguageFile(const QString &path)
{
    m_languageFile = path;
    if (!QFileInfo::exists(path))
        return false;
    TranslationTables file = TranslationFile::read(path);
    const TranslationTables builtIn = TranslationFile::builtIn();
    QStringList missing;
    for (const TranslationRow &row : builtIn.rows()) {
        if (!file.contains(row.component, row.item))
            missing.append(row.component + u' ' + row.item);
    }
    if (!missing.isEmpty()) {
        const QString first = missing.first();
        throw AppError(missing.size() == 1
                           ? QStringLiteral("%1: the item %2 is missing").arg(path, first)
                           : QStringLiteral("%1: the item %2 and %3 more are missing").arg(path, first).arg(missing.size() - 1));
    }
    setTables(std::move(file));
    return true;
}

QString LanguageDispatcher::text(const QString &component, const QString &item) const
{
    return m_tables.text(component, item, m_active);
}

void LanguageDispatcher::link(TranslationComponent *component)
{
    if (!m_components.contains(component))
        m_components.append(component);
}

void LanguageDispatcher::unlink(TranslationComponent *component)
{
    m_components.removeOne(component);
}

void LanguageDispatcher::refreshAll()
{
    const auto components = snapshot(m_components);
    for (const auto &component : components) {
        if (!component)
            continue;
        component->setTexts();
        if (component)
            component->notifyChanged();
    }
    emit languageChanged();
}
