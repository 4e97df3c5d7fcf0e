/*
 * Cuts SQL text into statements in a single left-to-right scan, and quotes identifiers. Each pass
 * of the loop consumes one comment, quoted piece, word or single character; code pieces widen the
 * current statement's span, and a closing semicolon stores that span and resets the state for the
 * next. The first words of a statement decide whether it is a trigger, whose inner semicolons must
 * stay part of it.
 */
#include "core/SqlScript.h"

using namespace Qt::Literals::StringLiterals;

namespace {

bool isWordCharacter(QChar c)
{
    // The last test takes in everything beyond ASCII, also surrogate halves, so such a character
    // never cuts a word in two.
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() > 0x7f;
}

bool isWord(QStringView word, QStringView keyword)
{
    return word.compare(keyword, Qt::CaseInsensitive) == 0;
}

// Where the current statement stands in telling "CREATE [TEMP] TRIGGER" apart.
enum class Head { Start, AfterCreate, Decided };

} // namespace

QStringList SqlScript::statements(QStringView script)
{
    QStringList result;
    const qsizetype n = script.size();

    // The statement runs from its first to its last character that is neither
    // blank nor comment, so comments between statements go nowhere.
    qsizetype codeStart = -1;
    qsizetype codeEnd = 0;
    Head head = Head::Start;
    bool trigger = false;
    bool lastWordIsEnd = false;

    const auto code = [&](qsizetype from, qsizetype to) {
        if (codeStart < 0)
            codeStart = from;
        codeEnd = to;
    };
    const auto finish = [&] {
        if (codeStart >= 0)
            result.append(script.sliced(codeStart, codeEnd - codeStart).toString());
        codeStart = -1;
        head = Head::Start;
        trigger = false;
        lastWordIsEnd = false;
    };

    qsizetype i = 0;
    while (i < n) {
        const QChar c = script[i];
        const QChar next = i + 1 < n ? script[i + 1] : QChar();

        if (c == u'-' && next == u'-') {
            i += 2;
            while (i < n && script[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && next == u'*') {
            // An unterminated comment runs to the end, as the engine reads it.
            const qsizetype close = script.indexOf(u"*/", i + 2);
            i = close < 0 ? n : close + 2;
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar closing = c == u'[' ? u']' : c;
            qsizetype j = i + 1;
            while (j < n) {
                if (script[j] == closing) {
                    // A doubled quote stands for one quote inside the text, so 'it''s' is one
                    // piece. Brackets have no such escape: the first "]" closes. Without a closing
                    // character the piece runs to the end of the script.
                    if (closing != u']' && j + 1 < n && script[j + 1] == closing) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            code(i, j);
            lastWordIsEnd = false;
            i = j;
            continue;
        }
        if (isWordCharacter(c)) {
            qsizetype j = i + 1;
            while (j < n && isWordCharacter(script[j]))
                ++j;
            const QStringView word = script.sliced(i, j - i);
            if (head == Head::Start) {
                // TEMP and TEMPORARY leave the state at AfterCreate, so the word after them
                // decides.
                head = isWord(word, u"CREATE") ? Head::AfterCreate : Head::Decided;
            } else if (head == Head::AfterCreate && !isWord(word, u"TEMP") && !isWord(word, u"TEMPORARY")) {
                trigger = isWord(word, u"TRIGGER");
                head = Head::Decided;
            }
            // Blanks and comments leave this flag alone, so "END ;" closes a trigger just as
            // "END;" does.
            lastWordIsEnd = isWord(word, u"END");
            code(i, j);
            i = j;
            continue;
        }
        if (c == u';') {
            // Inside a trigger's body only "END;" closes the statement.
            if (trigger && !lastWordIsEnd) {
                code(i, i + 1);
                ++i;
                continue;
            }
            finish();
            ++i;
            continue;
        }
        if (!c.isSpace()) {
            code(i, i + 1);
            lastWordIsEnd = false;
        }
        ++i;
    }
    // The last statement needs no semicolon; if nothing but blanks and comments is left, this adds
    // nothing.
    finish();
    return result;
}

QString SqlScript::quotedIdentifier(QStringView name)
{
    QString quoted = name.toString();
    quoted.replace(u"\""_s, u"\"\""_s);
    return u'"' + quoted + u'"';
}
