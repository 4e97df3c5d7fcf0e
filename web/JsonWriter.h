#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QStringView>
#include <QVarLengthArray>

// Compact JSON written straight into bytes, with the escapes QJsonDocument
// uses, and inert wherever it is put: <, >, & and the two Unicode line
// separators appear only as \u escapes. The pages' state is written for
// every record, and Qt's JSON classes, which sort and copy each member on
// the way, cost ten times as much.
class JsonWriter
{
public:
    explicit JsonWriter(qsizetype reserve = 0);

    JsonWriter &beginObject();
    JsonWriter &endObject();
    JsonWriter &beginArray();
    JsonWriter &endArray();
    // The name of the object member whose value comes next.
    JsonWriter &key(QLatin1StringView name);
    JsonWriter &key(QStringView name);

    JsonWriter &string(QStringView text);
    JsonWriter &number(qint64 value);
    JsonWriter &boolean(bool value);
    JsonWriter &null();
    // A value written by another JsonWriter, as it stands.
    JsonWriter &written(QByteArrayView value);

    // The text once every object and array has ended.
    QByteArray take();

private:
    void separate();
    JsonWriter &open(char bracket);
    JsonWriter &close(char bracket);
    template <typename Unit>
    JsonWriter &named(const Unit *name, qsizetype size);
    template <typename Unit>
    void quoted(const Unit *unit, qsizetype size);

    QByteArray m_out;
    // For each open object or array: whether nothing is in it yet.
    QVarLengthArray<bool, 8> m_empty;
    bool m_afterKey = false;
};
