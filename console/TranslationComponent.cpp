#include "console/TranslationComponent.h"

#include "console/LanguageDispatcher.h"
#include "core/AppError.h"

TranslationComponent::TranslationComponent(LanguageDispatcher &dispatcher, const QString &tableName, QObject *owner)
    : QObject(owner), m_dispatcher(&dispatcher), m_tableName(tableName)
{
}

TranslationComponent::~TranslationComponent()
{
    if (m_dispatcher && m_linked)
        m_dispatcher->unlink(this);
}

void TranslationComponent::requireItem(const QString &item) const
{
    if (!m_dispatcher || !m_dispatcher->tables().contains(m_tableName, item))
        throw AppError(QStringLiteral("The translation tables have no item %1 %2").arg(m_tableName, item));
}

void TranslationComponent::bind(const QString &item, Setter setter)
{
    requireItem(item);
    m_setters.append({item, std::move(setter)});
    if (m_linked)
        m_setters.last().second(m_dispatcher->text(m_tableName, item));
}

void TranslationComponent::link()
{
    if (m_linked || !m_dispatcher)
        return;
    m_dispatcher->link(this);
    m_linked = true;
    setTexts();
}

QString TranslationComponent::text(const QString &item) const
{
    requireItem(item);
    return m_dispatcher->text(m_tableName, item);
}

void TranslationComponent::setTexts()
{
    if (!m_dispatcher)
        return;
    for (const auto &[item, setter] : std::as_const(m_setters)) {
        // Items a replacing file does not hold keep the text they have.
        if (m_dispatcher->tables().contains(m_tableName, item))
            setter(m_dispatcher->text(m_tableName, item));
    }
}

void TranslationComponent::detach()
{
    m_linked = false;
    m_dispatcher = nullptr;
}
