#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <utility>

class LanguageDispatcher;

// The translation table of one window (or of the data module): the window
// binds each translatable item to a setter, links the component, and from
// then on gets its texts set in the active language. The component is a
// child of its window and unlinks itself when the window goes.
class TranslationComponent : public QObject
{
    Q_OBJECT
public:
    using Setter = std::function<void(const QString &text)>;

    TranslationComponent(LanguageDispatcher &dispatcher, const QString &tableName, QObject *owner);
    ~TranslationComponent() override;

    const QString &tableName() const { return m_tableName; }

    // The setter gets the item's text whenever this component's texts are set;
    // at once when the component is linked already. Throws AppError when the
    // tables have no such item.
    void bind(const QString &item, Setter setter);

    // Joins the dispatcher, after the components linked before, and sets the
    // bound texts in the active language.
    void link();
    bool isLinked() const { return m_linked; }

    // An identifier's text in the active language, English where that is
    // empty. Throws AppError when the tables have no such item.
    QString text(const QString &item) const;

signals:
    // The new language number, before any text changes.
    void languageChanging(int language);
    // After this component's texts were set in the new language.
    void languageChanged();

private:
    friend class LanguageDispatcher;
    void setTexts();
    void notifyChanging(int language) { emit languageChanging(language); }
    void notifyChanged() { emit languageChanged(); }
    void detach();
    void requireItem(const QString &item) const;

    QPointer<LanguageDispatcher> m_dispatcher;
    QString m_tableName;
    QList<std::pair<QString, Setter>> m_setters;
    bool m_linked = false;
};
