#include "web/JsonWriter.h"

#include <QChar>

#include <charconv>
#include <type_traits>
#include <utility>

namespace {

char *escaped(char *out, char16_t unit)
{
    static constexpr char Hex[] = "0123456789abcdef";
    *out++ = '\\';
    *out++ = 'u';
    for (int shift = 12; shift >= 0; shift -= 4)
        *out++ = Hex[(unit >> shift) & 0xF];
    return out;
}

} // namespace

JsonWriter::JsonWriter(qsizetype reserve)
{
    m_out.reserve(reserve);
}

void JsonWriter::separate()
{
    if (std::exchange(m_afterKey, false) || m_empty.isEmpty())
        return;
    if (!std::exchange(m_empty.back(), false))
        m_out += ',';
}

JsonWriter &JsonWriter::open(char bracket)
{
    separate();
    m_out += bracket;
    m_empty.push_back(true);
    return *this;
}

JsonWriter &JsonWriter::close(char bracket)
{
    m_empty.pop_back();
    m_out += bracket;
    return *this;
}

JsonWriter &JsonWriter::beginObject() { return open('{'); }
JsonWriter &JsonWriter::endObject() { return close('}'); }
JsonWriter &JsonWriter::beginArray() { return open('['); }
JsonWriter &JsonWriter::endArray() { return close(']'); }

template <typename Unit>
JsonWriter &JsonWriter::named(const Unit *name, qsizetype size)
{
    separate();
    quoted(name, size);
    m_out += ':';
    m_afterKey = true;
    return *this;
}

JsonWriter &JsonWriter::key(QLatin1StringView name)
{
    return named(name.data(), name.size());
}

JsonWriter &JsonWriter::key(QStringView name)
{
    return named(name.utf16(), name.size());
}

JsonWriter &JsonWriter::string(QStringView text)
{
    separate();
    quoted(text.utf16(), text.size());
    return *this;
}

JsonWriter &JsonWriter::number(qint64 value)
{
    separate();
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    m_out.append(digits, end - digits);
    return *this;
}

JsonWriter &JsonWriter::boolean(bool value)
{
    separate();
    m_out += value ? "true" : "false";
    return *this;
}

JsonWriter &JsonWriter::null()
{
    separate();
    m_out += "null";
    return *this;
}

JsonWriter &JsonWriter::written(QByteArrayView value)
{
    Q_ASSERT(!value.isEmpty());
    separate();
    m_out += value;
    return *this;
}

QByteArray JsonWriter::take()
{
    return std::exchange(m_out, {});
}

template <typename Unit>
void JsonWriter::quoted(const Unit *unit, qsizetype size)
{
    // At most six bytes for each unit, and the quotes.
    const qsizetype start = m_out.size();
    m_out.resize(start + 2 + 6 * size);
    char *out = m_out.data() + start;
    *out++ = '"';
    const Unit *const end = unit + size;
    while (unit != end) {
        // Latin-1 is the first 256 code points of UTF-16.
        const auto u = char16_t(std::make_unsigned_t<Unit>(*unit++));
        if (u < 0x80) {
            if (u >= 0x20 && u != u'"' && u != u'\\' && u != u'<' && u != u'>' && u != u'&') {
                *out++ = char(u);
                continue;
            }
            switch (u) {
            case u'"': *out++ = '\\'; *out++ = '"'; break;
            case u'\\': *out++ = '\\'; *out++ = '\\'; break;
            case u'\b': *out++ = '\\'; *out++ = 'b'; break;
            case u'\f': *out++ = '\\'; *out++ = 'f'; break;
            case u'\n': *out++ = '\\'; *out++ = 'n'; break;
            case u'\r': *out++ = '\\'; *out++ = 'r'; break;
            case u'\t': *out++ = '\\'; *out++ = 't'; break;
            default: out = escaped(out, u); break;
            }
        } else if (u < 0x800) {
            *out++ = char(0xC0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isSurrogate(u)) {
            // A pair is one character; a lone half, which UTF-8 cannot
            // carry, goes as its escape.
            const auto next = unit != end ? char16_t(std::make_unsigned_t<Unit>(*unit)) : char16_t(0);
            if (QChar::isHighSurrogate(u) && QChar::isLowSurrogate(next)) {
                ++unit;
                const char32_t c = QChar::surrogateToUcs4(u, next);
                *out++ = char(0xF0 | (c >> 18));
                *out++ = char(0x80 | ((c >> 12) & 0x3F));
                *out++ = char(0x80 | ((c >> 6) & 0x3F));
                *out++ = char(0x80 | (c & 0x3F));
            } else {
                out = escaped(out, u);
            }
        } else if (u == 0x2028 || u == 0x2029) {
            out = escaped(out, u);
        } else {
            *out++ = char(0xE0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        }
    }
    *out++ = '"';
    m_out.truncate(out - m_out.constData());
}
