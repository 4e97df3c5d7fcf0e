#include "web/OverlayLayout.h"

#include "core/AppError.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

using namespace Qt::Literals::StringLiterals;

namespace OverlayLayout {

namespace {

QRect rectOf(const QJsonValue &value)
{
    const QJsonArray rect = value.toArray();
    return {rect[0].toInt(), rect[1].toInt(), rect[2].toInt(), rect[3].toInt()};
}

QSize sizeOf(const QJsonValue &value)
{
    const QJsonArray size = value.toArray();
    return {size[0].toInt(), size[1].toInt()};
}

Qt::Alignment alignmentOf(const QJsonValue &value)
{
    const QString name = value.toString();
    if (name == u"right")
        return Qt::AlignRight;
    if (name == u"center")
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

Control controlOf(const QJsonObject &entry)
{
    Control control{entry.value(u"name").toString(), entry.value(u"kind").toString(), rectOf(entry.value(u"rect")),
                    alignmentOf(entry.value(u"align")),  entry.value(u"field").toString(),
                    entry.value(u"text").toString(),     {}};
    for (const QJsonValue &value : entry.value(u"columns").toArray()) {
        const QJsonObject column = value.toObject();
        control.columns.append({column.value(u"content").toString(), column.value(u"width").toInt(),
                                alignmentOf(column.value(u"align"))});
    }
    return control;
}

const QHash<QString, Window> &allWindows()
{
    static const QHash<QString, Window> all = [] {
        QHash<QString, Window> parsed;
        const QJsonObject entries = windows();
        for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
            const QJsonObject design = entry.value().toObject();
            Window window{entry.key(),
                          design.value(u"caption").toString(),
                          design.value(u"table").toString(),
                          design.value(u"list").toString(),
                          sizeOf(design.value(u"client")),
                          sizeOf(design.value(u"outer")),
                          {}};
            for (const QJsonValue &control : design.value(u"controls").toArray())
                window.controls.append(controlOf(control.toObject()));
            parsed.insert(entry.key(), window);
        }
        return parsed;
    }();
    return all;
}

} // namespace

const Control &Window::control(const QString &name) const
{
    for (const Control &control : controls) {
        if (control.name == name)
            return control;
    }
    throw AppError(u"The overlay layout has no control %1 in %2"_s.arg(name, key));
}

const QJsonObject &document()
{
    static const QJsonObject layout = [] {
        QFile file(ResourceFolder + u"layout.json"_s);
        if (!file.open(QIODevice::ReadOnly))
            throw AppError(u"The overlay layout is missing from the program"_s);
        QJsonParseError error;
        const QJsonDocument parsed = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !parsed.isObject())
            throw AppError(u"The overlay layout cannot be read: %1"_s.arg(error.errorString()));
        return parsed.object();
    }();
    return layout;
}

QJsonObject windows()
{
    return document().value(u"windows").toObject();
}

const Window &window(const QString &key)
{
    const auto found = allWindows().constFind(key);
    if (found == allWindows().cend())
        throw AppError(u"The overlay layout has no window %1"_s.arg(key));
    return *found;
}

const QList<Page> &pages()
{
    static const QList<Page> all = [] {
        QList<Page> parsed;
        for (const QJsonValue &value : document().value(u"pages").toArray()) {
            const QJsonObject page = value.toObject();
            QStringList windows;
            for (const QJsonValue &window : page.value(u"windows").toArray())
                windows.append(window.toString());
            parsed.append({page.value(u"path").toString().toUtf8(), windows, page.value(u"title").toString(),
                           page.value(u"file").toString(u"overlay.html"_s)});
        }
        return parsed;
    }();
    return all;
}

} // namespace OverlayLayout
