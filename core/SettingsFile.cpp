#include "core/SettingsFile.h"

#include "core/AppError.h"
#include "core/LogCategories.h"
#include "core/SafeFileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cerrno>
#include <limits>
#include <optional>

namespace {

const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

#ifdef Q_OS_WIN
const QByteArray NativeLineEnd = QByteArrayLiteral("\r\n");
#else
const QByteArray NativeLineEnd = QByteArrayLiteral("\n");
#endif

enum class LineKind { Blank, Comment, Section, Key, Other };

// One line of the file as it stands on disk. Lines are kept as bytes so that
// every line we do not write goes back exactly as it was, whatever it holds.
struct Line
{
    QByteArray text; // without its line end
    QByteArray end;  // "\r\n", "\n", or empty for a last line without one
    LineKind kind = LineKind::Other;
    QString name; // section name or key name, trimmed
};

struct Document
{
    bool bom = false;
    QByteArray lineEnd = NativeLineEnd; // the file's own style, for lines we add
    QList<Line> lines;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void classify(Line &line)
{
    const QString text = QString::fromUtf8(line.text).trimmed();
    if (text.isEmpty()) {
        line.kind = LineKind::Blank;
    } else if (text.startsWith(u';') || text.startsWith(u'#')) {
        line.kind = LineKind::Comment;
    } else if (text.startsWith(u'[')) {
        line.kind = LineKind::Section;
        const qsizetype close = text.indexOf(u']');
        line.name = text.mid(1, close < 0 ? -1 : close - 1).trimmed();
    } else if (const qsizetype eq = text.indexOf(u'='); eq > 0) {
        line.kind = LineKind::Key;
        line.name = text.left(eq).trimmed();
    } else {
        line.kind = LineKind::Other;
    }
}

Document parse(QByteArray bytes)
{
    Document doc;
    if (bytes.startsWith(Utf8Bom)) {
        doc.bom = true;
        bytes.remove(0, Utf8Bom.size());
    }
    bool styleKnown = false;
    qsizetype start = 0;
    while (start < bytes.size()) {
        Line line;
        const qsizetype nl = bytes.indexOf('\n', start);
        if (nl < 0) {
            line.text = bytes.mid(start);
            start = bytes.size();
        } else {
            const bool crlf = nl > start && bytes.at(nl - 1) == '\r';
            line.text = bytes.mid(start, nl - start - (crlf ? 1 : 0));
            line.end = crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
            if (!styleKnown) {
                doc.lineEnd = line.end;
                styleKnown = true;
            }
            start = nl + 1;
        }
        classify(line);
        doc.lines.append(line);
    }
    return doc;
}

QByteArray serialise(const Document &doc)
{
    QByteArray out = doc.bom ? Utf8Bom : QByteArray();
    for (const Line &line : doc.lines)
        out += line.text + line.end;
    return out;
}

Line makeLine(const QString &text, const QByteArray &end)
{
    Line line;
    line.text = text.toUtf8();
    line.end = end;
    classify(line);
    return line;
}

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Where a key stands, and where a new one would go. A key repeated in a
// section, or a section repeated in the file, is found at its first place.
struct Location
{
    qsizetype key = -1;       // the key's line
    qsizetype lastEntry = -1; // last header, key or other line of the first matching section
};

Location locate(const Document &doc, const QString &section, const QString &key)
{
    Location loc;
    bool inSection = false;
    bool inFirstSection = false;
    bool firstSectionSeen = false;
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        const Line &line = doc.lines.at(i);
        switch (line.kind) {
        case LineKind::Section:
            inSection = sameName(line.name, section);
            inFirstSection = inSection && !firstSectionSeen;
            firstSectionSeen = firstSectionSeen || inSection;
            if (inFirstSection)
                loc.lastEntry = i;
            break;
        case LineKind::Key:
            if (inSection && loc.key < 0 && sameName(line.name, key))
                loc.key = i;
            [[fallthrough]];
        case LineKind::Other:
            if (inFirstSection)
                loc.lastEntry = i;
            break;
        case LineKind::Blank:
        case LineKind::Comment:
            break;
        }
    }
    return loc;
}

QString valueOf(const Line &line)
{
    const QString text = QString::fromUtf8(line.text);
    return text.mid(text.indexOf(u'=') + 1).trimmed();
}

// The file's bytes, or what kept them from being read.
struct Loaded
{
    std::optional<Document> doc;
    QString error;
};

Loaded load(const QString &path)
{
    // Qt's own words for this one are not the system's.
    if (QFileInfo(path).isDir())
        return {std::nullopt, SafeFileWrite::systemText(EISDIR)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, file.errorString()};
    QByteArray bytes = file.readAll();
    // A read that stops part-way gives only the start of the file.
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt, file.errorString()};
    return {parse(std::move(bytes)), QString()};
}

std::optional<QString> readValue(const QString &path, const QString &section, const QString &key)
{
    const Loaded loaded = load(path);
    if (!loaded.doc) {
        if (QFileInfo::exists(path))
            qCWarning(lcStore).noquote() << "Settings file" << path << "cannot be read, defaults serve:" << loaded.error;
        return std::nullopt;
    }
    const Location loc = locate(*loaded.doc, section, key);
    if (loc.key < 0)
        return std::nullopt;
    return valueOf(loaded.doc->lines.at(loc.key));
}

bool allOf(QStringView digits, bool (*pred)(char16_t))
{
    if (digits.isEmpty())
        return false;
    for (QChar c : digits) {
        if (!pred(c.unicode()))
            return false;
    }
    return true;
}

bool isDecimalDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isHexDigit(char16_t c) { return isDecimalDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

std::optional<int> parseInteger(QStringView text)
{
    const bool dollar = text.startsWith(u'$');
    if (dollar || text.startsWith(u"0x", Qt::CaseInsensitive)) {
        const QStringView hex = text.mid(dollar ? 1 : 2);
        if (!allOf(hex, isHexDigit))
            return std::nullopt;
        bool ok = false;
        const qulonglong value = hex.toULongLong(&ok, 16);
        // A hexadecimal value is a 32-bit pattern, as colours are often
        // written: 0xFFFFFFFF is -1, as it would be on Windows.
        if (!ok || value > std::numeric_limits<quint32>::max())
            return std::nullopt;
        return static_cast<int>(static_cast<quint32>(value));
    }
    const QStringView digits = (text.startsWith(u'-') || text.startsWith(u'+')) ? text.mid(1) : text;
    if (!allOf(digits, isDecimalDigit))
        return std::nullopt;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

// The operator sees the file and, on a line of its own, the file system's reason.
AppError writeError(const QString &path, const QString &reason)
{
    return AppError(QStringLiteral("Unable to write to %1\n%2")
                        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), reason));
}

// The file as it is now, to be changed and written back. A file that exists
// but cannot be read whole cannot be written without losing what it holds.
Document loadForWrite(const QString &path)
{
    if (!QFileInfo::exists(path))
        return {};
    Loaded loaded = load(path);
    if (!loaded.doc)
        throw writeError(path, loaded.error);
    return std::move(*loaded.doc);
}

void save(const QString &path, const Document &doc)
{
    // It holds the overlay pages' token: for the operator's eyes alone.
    if (const std::optional<QString> failure =
            SafeFileWrite::replace(path, serialise(doc), {.access = SafeFileWrite::Access::OwnerOnly}))
        throw writeError(path, *failure);
}

void writeValue(const QString &path, const QString &section, const QString &key, const QString &value)
{
    Document doc = loadForWrite(path);
    const Location loc = locate(doc, section, key);
    if (loc.key >= 0) {
        // Keep the key's own spelling and spacing; only the value changes.
        Line &line = doc.lines[loc.key];
        qsizetype valueStart = line.text.indexOf('=') + 1;
        while (valueStart < line.text.size() && isBlank(line.text.at(valueStart)))
            ++valueStart;
        line.text = line.text.left(valueStart) + value.toUtf8();
    } else if (loc.lastEntry >= 0) {
        Line &previous = doc.lines[loc.lastEntry];
        // A file that ends without a line end goes on doing so.
        const QByteArray end = previous.end.isEmpty() ? QByteArray() : doc.lineEnd;
        if (previous.end.isEmpty())
            previous.end = doc.lineEnd;
        doc.lines.insert(loc.lastEntry + 1, makeLine(key + u'=' + value, end));
    } else {
        if (!doc.lines.isEmpty()) {
            if (doc.lines.last().end.isEmpty())
                doc.lines.last().end = doc.lineEnd;
            if (doc.lines.last().kind != LineKind::Blank)
                doc.lines.append(makeLine(QString(), doc.lineEnd));
        }
        doc.lines.append(makeLine(u'[' + section + u']', doc.lineEnd));
        doc.lines.append(makeLine(key + u'=' + value, doc.lineEnd));
    }
    save(path, doc);
}

} // namespace

SettingsFile::SettingsFile(QString path)
    : m_path(std::move(path))
{
}

int SettingsFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    const std::optional<QString> value = readValue(m_path, section, key);
    if (!value)
        return defaultValue;
    return parseInteger(*value).value_or(defaultValue);
}

bool SettingsFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

QString SettingsFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const std::optional<QString> value = readValue(m_path, section, key);
    if (!value)
        return defaultValue;
    qsizetype length = qMin(value->size(), qsizetype(MaxTextLength));
    // Never keep half of a character that needs two UTF-16 units.
    if (length < value->size() && length > 0 && value->at(length - 1).isHighSurrogate())
        --length;
    return value->left(length);
}

void SettingsFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeValue(m_path, section, key, QString::number(value));
}

void SettingsFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeValue(m_path, section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void SettingsFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // A line break would end the value's line and start another, so it goes
    // in as a blank.
    QString oneLine = value;
    oneLine.replace(u'\r', u' ').replace(u'\n', u' ');
    writeValue(m_path, section, key, oneLine);
}

bool SettingsFile::valueExists(const QString &section, const QString &key) const
{
    return readValue(m_path, section, key).has_value();
}

void SettingsFile::deleteKey(const QString &section, const QString &key)
{
    if (!QFileInfo::exists(m_path))
        return;
    Document doc = loadForWrite(m_path);
    bool removed = false;
    // Remove every copy, so that the key is gone rather than shadowed.
    for (Location loc = locate(doc, section, key); loc.key >= 0; loc = locate(doc, section, key)) {
        doc.lines.removeAt(loc.key);
        removed = true;
    }
    if (removed)
        save(m_path, doc);
}

