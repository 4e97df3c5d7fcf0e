#include "console/TranslationFile.h"

#include "console/LanguageList.h"
#include "core/AppError.h"

#include <QFile>
#include <QStringDecoder>

#include <optional>

namespace {

constexpr int FixedColumns = 3; // component, item, kind
constexpr int ColumnCount = FixedColumns + LanguageList::Count;

std::optional<TextKind> kindFromName(const QString &name)
{
    for (TextKind kind : {TextKind::OnAir, TextKind::Ours, TextKind::EnglishOnly}) {
        if (TranslationFile::kindName(kind) == name)
            return kind;
    }
    return std::nullopt;
}

bool isBlank(const QString &line)
{
    for (QChar c : line) {
        if (c != u'\t' && c != u' ')
            return false;
    }
    return true;
}

class Parser
{
public:
    explicit Parser(const QString &sourceName) : m_source(sourceName) {}

    TranslationTables run(const QByteArray &content)
    {
        if (content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF"))
            fail(1, QStringLiteral("the file is UTF-16; save it as UTF-8"));
        QByteArrayView rest(content);
        if (rest.startsWith("\xEF\xBB\xBF"))
            rest = rest.sliced(3);

        int lineNumber = 0;
        while (!rest.isEmpty()) {
            ++lineNumber;
            const qsizetype end = rest.indexOf('\n');
            QByteArrayView raw = end < 0 ? rest : rest.first(end);
            rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
            if (raw.endsWith('\r'))
                raw.chop(1);
            line(lineNumber, decode(lineNumber, raw));
        }
        if (!m_headerSeen)
            throw AppError(QStringLiteral("%1: there is no header row").arg(m_source));
        if (m_tables.isEmpty())
            throw AppError(QStringLiteral("%1: there are no translations").arg(m_source));
        return std::move(m_tables);
    }

private:
    [[noreturn]] void fail(int lineNumber, const QString &reason) const
    {
        throw AppError(QStringLiteral("%1, line %2: %3").arg(m_source).arg(lineNumber).arg(reason));
    }

    QString decode(int lineNumber, QByteArrayView raw) const
    {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(raw);
        if (decoder.hasError())
            fail(lineNumber, QStringLiteral("the text is not UTF-8"));
        return text;
    }

    void line(int lineNumber, const QString &text)
    {
        if (text.startsWith(u'#') || isBlank(text))
            return;
        const QStringList cells = text.split(u'\t');
        if (!m_headerSeen) {
            header(lineNumber, cells);
            m_headerSeen = true;
        } else {
            row(lineNumber, cells);
        }
    }

    void header(int lineNumber, const QStringList &cells) const
    {
        const QStringList fixed = {QStringLiteral("component"), QStringLiteral("item"), QStringLiteral("kind")};
        const QStringList languages = LanguageList::tableNames();
        for (int i = 0; i < FixedColumns; ++i) {
            if (i >= cells.size() || cells.at(i) != fixed.at(i))
                fail(lineNumber, QStringLiteral("the header must begin with the columns component, item, kind"));
        }
        for (int i = FixedColumns; i < qMin(cells.size(), qsizetype(ColumnCount)); ++i) {
            const QString &name = cells.at(i);
            const QString &expected = languages.at(i - FixedColumns);
            if (!languages.contains(name))
                fail(lineNumber, QStringLiteral("unknown language \"%1\" in column %2").arg(name).arg(i + 1));
            if (name != expected)
                fail(lineNumber, QStringLiteral("column %1 is \"%2\" where \"%3\" belongs; the languages stand in number order")
                                     .arg(i + 1)
                                     .arg(name, expected));
        }
        if (cells.size() != ColumnCount)
            fail(lineNumber, QStringLiteral("the header names %1 columns instead of %2 (component, item, kind and the %3 languages)")
                                 .arg(cells.size())
                                 .arg(ColumnCount)
                                 .arg(LanguageList::Count));
    }

    void row(int lineNumber, const QStringList &cells)
    {
        if (cells.size() != ColumnCount)
            fail(lineNumber, QStringLiteral("%1 columns where the header has %2").arg(cells.size()).arg(ColumnCount));
        TranslationRow row;
        row.component = cells.at(0);
        row.item = cells.at(1);
        row.texts = cells.mid(FixedColumns);
        row.line = lineNumber;
        if (row.component.isEmpty())
            fail(lineNumber, QStringLiteral("the component is empty"));
        if (row.item.isEmpty())
            fail(lineNumber, QStringLiteral("the item of %1 is empty").arg(row.component));
        const QString name = row.component + u' ' + row.item;
        const std::optional<TextKind> kind = kindFromName(cells.at(2));
        if (!kind)
            fail(lineNumber, QStringLiteral("%1 has the unknown kind \"%2\" (onair, ours or english)").arg(name, cells.at(2)));
        row.kind = *kind;
        if (row.texts.first().isEmpty())
            fail(lineNumber, QStringLiteral("%1 has no English text").arg(name));
        if (row.kind == TextKind::EnglishOnly) {
            for (int i = 1; i < row.texts.size(); ++i) {
                if (!row.texts.at(i).isEmpty())
                    fail(lineNumber, QStringLiteral("%1 stays English but has a %2 text")
                                         .arg(name, LanguageList::info(i + 1).tableName));
            }
        }
        if (const TranslationRow *first = m_tables.find(row.component, row.item))
            fail(lineNumber, QStringLiteral("%1 is there already (line %2)").arg(name).arg(first->line));
        m_tables.add(std::move(row));
    }

    QString m_source;
    bool m_headerSeen = false;
    TranslationTables m_tables;
};

} // namespace

QString TranslationFile::kindName(TextKind kind)
{
    switch (kind) {
    case TextKind::OnAir: return QStringLiteral("onair");
    case TextKind::Ours: return QStringLiteral("ours");
    case TextKind::EnglishOnly: return QStringLiteral("english");
    }
    return {};
}

TranslationTables TranslationFile::parse(const QByteArray &content, const QString &sourceName)
{
    return Parser(sourceName).run(content);
}

TranslationTables TranslationFile::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Unable to read %1: %2").arg(path, file.errorString()));
    return parse(file.readAll(), path);
}

QString TranslationFile::builtInPath()
{
    return QStringLiteral(":/languages.tsv");
}

TranslationTables TranslationFile::builtIn()
{
    return read(builtInPath());
}
