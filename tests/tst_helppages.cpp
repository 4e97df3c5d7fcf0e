#include "console/HelpPathRule.h"
#include "console/LanguageList.h"
#include "console/TranslationFile.h"
#include "support/TestData.h"
#include "update/OnAirModel.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTest>

using namespace Qt::StringLiterals;

// The help pages that the Help item opens, as they lie beside the built program.
namespace {

// The language's number in LanguageList, its page's file name without a folder, and the value the
// page's lang attribute must have.
struct Page
{
    int language = 0;
    QString file;
    QString htmlLang;
};

QString htmlLangOf(int language)
{
    static const QHash<int, QString> tags = {
        {1, u"en"_s},  {2, u"nl"_s},  {3, u"fr"_s},  {4, u"de"_s},  {5, u"es"_s},       {6, u"it"_s},  {7, u"hr"_s},
        {8, u"tr"_s},  {9, u"da"_s},  {10, u"sv"_s}, {11, u"ru"_s}, {12, u"pl"_s},      {13, u"zh-Hans"_s},
        {14, u"nb"_s}, {15, u"ca"_s}, {16, u"hu"_s}, {17, u"uk"_s}, {18, u"fa"_s},      {19, u"cs"_s},
    };
    // A number absent from the table gives an empty tag, so a language added to LanguageList fails
    // pageIsWellFormed() until it has an entry here.
    return tags.value(language);
}

// One page per language; English has no code, every other language its first one.
QList<Page> pages()
{
    QList<Page> result;
    for (const LanguageInfo &language : LanguageList::all()) {
        const QString code = language.helpCodes.isEmpty() ? QString() : language.helpCodes.first();
        // English becomes "Quorvane_Help" plus the suffix; any other language has its code between
        // "Quorvane" and "_Help".
        result.append({language.number, u"Quorvane"_s + code + u"_Help"_s + HelpPathRule::suffix(),
                       htmlLangOf(language.number)});
    }
    return result;
}

// Ends in a slash, so file names are appended directly.
QString binDir() { return TestData::binDir() + u'/'; }

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be read gives no bytes, so callers test for emptiness to notice a missing
    // page.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString decodeEntities(QString text)
{
    text.replace(u"&lt;"_s, u"<"_s).replace(u"&gt;"_s, u">"_s).replace(u"&quot;"_s, u"\""_s).replace(u"&#39;"_s, u"'"_s);
    // The ampersand comes last. "&amp;lt;" must end as the text "&lt;"; decoded first, it would be
    // turned on into "<".
    return text.replace(u"&amp;"_s, u"&"_s);
}

// A caption as the operator reads it: without the mnemonic marker, also in
// its bracketed form "扫描主机(&S)".
QString shownText(QString text)
{
    static const QRegularExpression bracketed(u"\\(&.\\)"_s);
    // The bracketed form goes first: "扫描主机(&S)" becomes "扫描主机". Removing the ampersand first would
    // leave "(S)" standing. A caption such as "E&xit" simply becomes "Exit".
    return text.remove(bracketed).remove(u'&').trimmed();
}

// Texts of the elements of one class, in page order.
QStringList classTexts(const QString &html, const QString &className)
{
    QStringList texts;
    // The class must be the span's only attribute. The match ends at the first closing tag, so
    // such spans must not hold other spans. Text may run over line breaks, which simplified() then
    // folds into single spaces. The class name goes into the pattern unescaped.
    const QRegularExpression element(u"<span class=\""_s + className + u"\">(.*?)</span>"_s,
                                     QRegularExpression::DotMatchesEverythingOption);
    for (const QRegularExpressionMatch &match : element.globalMatch(html))
        texts.append(decodeEntities(match.captured(1)).simplified());
    return texts;
}

// Collects the first group of every match in page order, so the pattern must have a group.
QStringList captures(const QString &html, const QString &pattern)
{
    QStringList found;
    for (const QRegularExpressionMatch &match : QRegularExpression(pattern).globalMatch(html))
        found.append(match.captured(1));
    return found;
}

// Finds a section only if id is its first attribute. The ids come in page order, which
// pageHasTheEnglishStructure() relies on.
QStringList sectionIds(const QString &html) { return captures(html, u"<section id=\"([^\"]+)\""_s); }
// The links of the text: anchors, not the style sheet a <link> names.
QStringList links(const QString &html) { return captures(html, u"<a [^>]*href=\"([^\"]*)\""_s); }

} // namespace

// A failure in initTestCase() stops the whole run, since the later tests need what it loads. All
// the data slots share addPageRows().
class tst_HelpPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void helpRuleFindsThePage_data();
    void helpRuleFindsThePage();
    void pageIsWellFormed_data();
    void pageIsWellFormed();
    void pageExplainsTheSetUp_data();
    void pageExplainsTheSetUp();
    void pageIsSelfContained_data();
    void pageIsSelfContained();
    void pageNamesTheControlsAsShown_data();
    void pageNamesTheControlsAsShown();
    void pageHasTheEnglishStructure_data();
    void pageHasTheEnglishStructure();

private:
    void addPageRows();
    // Reads the page of the current row, so it can be called only from a test whose data has the
    // "file" column. The result is empty if the page is missing.
    QString page() const;

    TranslationTables m_tables;
    QString m_english;
};

void tst_HelpPages::initTestCase()
{
    m_tables = TranslationFile::builtIn();
    m_english = QString::fromUtf8(readFile(binDir() + u"Quorvane_Help"_s + HelpPathRule::suffix()));
    // The English page is the measure for the structure of all the others, so nothing is worth
    // testing without it.
    QVERIFY2(!m_english.isEmpty(), "the English help is missing beside the program");
}

void tst_HelpPages::addPageRows()
{
    // Tests fetch these columns by name and type; a test may leave unused ones alone.
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("htmlLang");
    for (const Page &p : pages())
        QTest::newRow(qPrintable(LanguageList::info(p.language).tableName)) << p.language << p.file << p.htmlLang;
}

QString tst_HelpPages::page() const
{
    QFETCH(QString, file);
    return QString::fromUtf8(readFile(binDir() + file));
}

void tst_HelpPages::helpRuleFindsThePage_data() { addPageRows(); }

void tst_HelpPages::helpRuleFindsThePage()
{
    QFETCH(int, language);
    QFETCH(QString, file);
    // The expected name comes from the language list and the actual one from the rule the program
    // uses, so the two must agree before the file itself is looked at.
    QCOMPARE(HelpPathRule::helpPath(language, binDir()), binDir() + file);
    QVERIFY(QFileInfo(binDir() + file).isFile());
    // The build copies the page; a stale copy would show an older help.
    const QByteArray source = readFile(TestData::sourceDir() + u"/help/"_s + file);
    QVERIFY2(!source.isEmpty(), qPrintable(file + u" is not in the source folder help/"_s));
    QVERIFY2(readFile(binDir() + file) == source, qPrintable(file + u" beside the program differs from its source"_s));
}

void tst_HelpPages::pageIsWellFormed_data() { addPageRows(); }

void tst_HelpPages::pageIsWellFormed()
{
    QFETCH(int, language);
    QFETCH(QString, file);
    QFETCH(QString, htmlLang);
    const QByteArray bytes = readFile(binDir() + file);
    QVERIFY(!bytes.isEmpty());
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString html = utf8(bytes);
    QVERIFY2(!utf8.hasError(), "the page is not valid UTF-8");
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));

    QVERIFY(html.startsWith(u"<!DOCTYPE html>"_s, Qt::CaseInsensitive));
    QVERIFY(html.contains(u"<meta charset=\"utf-8\">"_s, Qt::CaseInsensitive));
    const QRegularExpressionMatch root = QRegularExpression(u"<html( [^>]*)>"_s).match(html);
    QVERIFY(root.hasMatch());
    QVERIFY2(root.captured(1).contains(u" lang=\""_s + htmlLang + u'"'), qPrintable(root.captured(0)));
    // Farsi reads right to left, and only Farsi.
    const bool rtl = language == LanguageList::Farsi;
    QCOMPARE(root.captured(1).contains(u" dir=\"rtl\""_s), rtl);
    QCOMPARE(html.count(u"dir=\"rtl\""_s), rtl ? 1 : 0);

    const QRegularExpressionMatch title = QRegularExpression(u"<title>([^<]*)</title>"_s).match(html);
    QVERIFY(title.hasMatch());
    QVERIFY(title.captured(1).contains(u"Quorvane"_s));
    QCOMPARE(html.count(u"<title>"_s), 1);
    QVERIFY(html.contains(u"</body>"_s));
    QVERIFY(html.trimmed().endsWith(u"</html>"_s));
    // Every element opened is closed again, in the order opened.
    const QStringList paired = {u"section"_s, u"table"_s, u"ul"_s,   u"ol"_s,  u"pre"_s,
                                u"p"_s,       u"li"_s,    u"span"_s, u"code"_s, u"kbd"_s};
    for (const QString &tag : paired) {
        const qsizetype opened = html.count(QRegularExpression(u"<"_s + tag + u"[ >]"_s));
        const qsizetype closed = html.count(u"</"_s + tag + u'>');
        QVERIFY2(opened == closed, qPrintable(u"<%1>: %2 opened, %3 closed"_s.arg(tag).arg(opened).arg(closed)));
    }
}

void tst_HelpPages::pageExplainsTheSetUp_data() { addPageRows(); }

void tst_HelpPages::pageExplainsTheSetUp()
{
    const QString html = page();
    QVERIFY(!html.isEmpty());
    const QStringList needed = {
        // the firewall's ports
        u"58091"_s, u"58092"_s, u"58291"_s, u"255.255.255.255"_s,
        // the browser sources
        u"http://127.0.0.1:58093/"_s, u"http://127.0.0.1:58093/dive"_s, u"http://127.0.0.1:58093/start"_s,
        u"http://127.0.0.1:58093/rank"_s, u"http://127.0.0.1:58093/judges"_s, u"?background=solid"_s,
        // the window captions, never translated, marked as such
        u"class=\"caption\">Dive<"_s, u"class=\"caption\">Start List<"_s, u"class=\"caption\">Result<"_s,
        u"class=\"caption\">Judges<"_s, u"class=\"caption\">Network Selection<"_s,
        // where the files are
        u"~/.local/share/Orvik/TWUtils/"_s, u"Quorvane.ini"_s, u"bugreport_quorvane.txt"_s, u"Quorvane.sib"_s,
        u"Languages=1110111100111100001"_s, u"Archive/YYYY-MM-DD.sqlite"_s,
        // the relay through a broker, on the venue and on the remote PC, and the archive's bounds
        u"[Relay]"_s, u"Broker="_s, u"Topic="_s, u"User="_s, u"PasswordFile="_s, u"CAFile="_s, u"Follow="_s,
        u"[Archive]"_s, u"Days=30"_s, u"MaxMB=2048"_s,
        // rehearsing an archived day and looking back at it
        u"--archive"_s, u"--from"_s, u"--to"_s, u"--speed"_s, u"http://127.0.0.1:58093/archive"_s,
        u"http://127.0.0.1:58093/broadcast/history"_s,
    };
    for (const QString &text : needed)
        QVERIFY2(html.contains(text), qPrintable(text));
}

void tst_HelpPages::pageIsSelfContained_data() { addPageRows(); }

void tst_HelpPages::pageIsSelfContained()
{
    const QString html = page();
    QVERIFY(!html.isEmpty());
    // The only address a page names is Quorvane's own on this machine; a broker's
    // address in a settings example is a value to type, never one the page opens.
    for (const QRegularExpressionMatch &match : QRegularExpression(u"[a-z]+://[^\\s\"<]*"_s,
                                                                   QRegularExpression::CaseInsensitiveOption)
                                                    .globalMatch(html)) {
        const QString address = match.captured(0);
        const bool broker = address.startsWith(u"mqtt://"_s) || address.startsWith(u"mqtts://"_s);
        QVERIFY2(address.startsWith(u"http://127.0.0.1:58093/"_s) || broker, qPrintable(address));
    }
    // Nothing is loaded but the pages' own style sheet beside them: no scripts,
    // no images, no frames.
    QCOMPARE(html.count(u"<link"_s, Qt::CaseInsensitive), 1);
    QVERIFY(html.contains(u"<link rel=\"stylesheet\" href=\"Quorvane_Help.css\">"_s));
    const QStringList loaders = {u"<script"_s, u"<img"_s, u"<iframe"_s, u"<object"_s, u"<embed"_s,
                                 u"src="_s, u"url("_s, u"@import"_s, u"<base"_s};
    for (const QString &loader : loaders)
        QVERIFY2(!html.contains(loader, Qt::CaseInsensitive), qPrintable(loader));
    // Links stay inside the page and lead somewhere.
    const QStringList sections = sectionIds(html);
    const QSet<QString> ids(sections.cbegin(), sections.cend());
    for (const QString &link : links(html)) {
        QVERIFY2(link.startsWith(u'#'), qPrintable(link));
        QVERIFY2(ids.contains(link.mid(1)), qPrintable(link + u" leads nowhere"_s));
    }
}

void tst_HelpPages::pageNamesTheControlsAsShown_data() { addPageRows(); }

// The operator looks for the words the program shows in the page's language.
void tst_HelpPages::pageNamesTheControlsAsShown()
{
    QFETCH(int, language);
    const QString html = page();
    QVERIFY(!html.isEmpty());
    const QStringList named = classTexts(html, u"ui"_s);

    const QList<std::pair<QString, QString>> controls = {
        {u"TfrmMain"_s, u"ExitItem"_s},      {u"TfrmMain"_s, u"TBXItemHosts"_s},  {u"TfrmMain"_s, u"TBXSubmenuItem1"_s},
        {u"TfrmMain"_s, u"HelpTBItem"_s},    {u"TfrmMain"_s, u"TBXLangX"_s},      {u"TfrmMain"_s, u"lblBackground"_s},
        {u"TfrmMain"_s, u"lblTextColour"_s}, {u"TfrmMain"_s, u"Label1"_s},        {u"TfrmMain"_s, u"btnTop"_s},
        {u"TfrmMain"_s, u"btnNextPage"_s},   {u"TfrmMain"_s, u"cbStart"_s},       {u"TfrmMain"_s, u"cbRank"_s},
        {u"TfrmMain"_s, u"cbJudges"_s},      {u"TfrmMain"_s, u"btnShowOverlays"_s}, {u"TfrmHosts"_s, u"Caption"_s},      {u"TfrmHosts"_s, u"ScanItem"_s},
        {u"TfrmHosts"_s, u"CloseItem"_s},    {u"TfrmHosts"_s, u"rgpHosts"_s},     {u"TfrmHosts"_s, u"IDS_7"_s},
        {u"TfrmMain"_s, u"btnOnAir"_s},      {u"TfrmOnAir"_s, u"btnTake"_s},      {u"TfrmOnAir"_s, u"btnClear"_s},
        {u"TfrmOnAir"_s, u"btnAuto"_s},      {u"TfrmOnAir"_s, u"btnHold"_s},      {u"TfrmOnAir"_s, u"btnNext"_s},
        {u"TfrmOnAir"_s, u"btnFirst"_s},     {u"TfrmOnAir"_s, u"btnClearAll"_s},
    };
    QSet<QString> shown;
    for (const auto &[component, item] : controls) {
        QVERIFY2(m_tables.contains(component, item), qPrintable(component + u' ' + item));
        const QString text = shownText(m_tables.text(component, item, language));
        QVERIFY2(named.contains(text), qPrintable(u"%1 %2: \"%3\" is not named"_s.arg(component, item, text)));
        shown.insert(text);
    }
    // The network selection dialog comes up before the language is applied.
    shown.insert(m_tables.text(u"TfrmMultiNIC"_s, u"rgIPs"_s, LanguageList::English));
    shown.insert(m_tables.text(u"TfrmMultiNIC"_s, u"btnOK"_s, LanguageList::English));
    for (const QString &text : named)
        QVERIFY2(shown.contains(text), qPrintable(u"\"%1\" is no text the program shows"_s.arg(text)));
    QVERIFY(named.contains(u"IP Addresses"_s));

    // The relay's status and fault lines, quoted as the status strip shows them
    // here, its placeholder standing for the broker; nothing else is quoted so.
    const QList<std::pair<QString, QString>> lines = {
        {u"TfrmMain"_s, u"IDS_31"_s}, {u"TfrmMain"_s, u"IDS_32"_s}, {u"TfrmMain"_s, u"IDS_33"_s},
        {u"TfrmMain"_s, u"IDS_34"_s}, {u"Relay"_s, u"Refused"_s},   {u"Relay"_s, u"NotFound"_s},
        {u"Relay"_s, u"NoAnswer"_s},  {u"Relay"_s, u"Silent"_s},    {u"Relay"_s, u"Tls"_s},
    };
    QSet<QString> strip;
    for (const auto &[component, item] : lines) {
        QVERIFY2(m_tables.contains(component, item), qPrintable(component + u' ' + item));
        strip.insert(m_tables.text(component, item, language).replace(u"%1"_s, u"…"_s));
    }
    const QStringList quoted = classTexts(html, u"strip"_s);
    for (const QString &text : std::as_const(strip))
        QVERIFY2(quoted.contains(text), qPrintable(u"\"%1\" is not quoted"_s.arg(text)));
    for (const QString &text : quoted)
        QVERIFY2(strip.contains(text), qPrintable(u"\"%1\" is no line the status strip shows"_s.arg(text)));

    // The On-air window's keys, as its legend prints them in this language.
    const QStringList keys{u"1"_s, QString::number(OnAirModel::GraphicCount), u"T"_s, u"C"_s, u"A"_s, u"H"_s, u"N"_s, u"F"_s,
                           m_tables.text(u"TfrmOnAir"_s, u"IDS_9"_s, language)};
    for (const QString &key : keys)
        QVERIFY2(html.contains(u"<kbd>"_s + key + u"</kbd>"_s), qPrintable(key + u" is not listed"_s));
}

void tst_HelpPages::pageHasTheEnglishStructure_data() { addPageRows(); }

void tst_HelpPages::pageHasTheEnglishStructure()
{
    const QString html = page();
    QVERIFY(!html.isEmpty());
    // Sentences may order things their own way; what they refer to is the same.
    const auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    // Sections must come in the same order as in English, while links and captions are sorted
    // first and need only be the same set with the same number of repeats.
    QCOMPARE(sectionIds(html), sectionIds(m_english));
    QCOMPARE(sorted(links(html)), sorted(links(m_english)));
    QCOMPARE(sorted(classTexts(html, u"caption"_s)), sorted(classTexts(m_english, u"caption"_s)));
    // Only tags without attributes are counted, in both pages alike, so an attribute added in a
    // single language shows up as a difference.
    QCOMPARE(html.count(u"<table>"_s), m_english.count(u"<table>"_s));
    QCOMPARE(html.count(u"<tr>"_s), m_english.count(u"<tr>"_s));
    QCOMPARE(html.count(u"<pre>"_s), m_english.count(u"<pre>"_s));
    // One style for every page, so that all read alike: the sheet beside them.
    QVERIFY(!html.contains(u"<style"_s, Qt::CaseInsensitive));
    // The same file name that pageIsSelfContained() requires in each page's link element.
    QVERIFY(QFile::exists(TestData::binDir() + u"/Quorvane_Help.css"_s));
}

QTEST_GUILESS_MAIN(tst_HelpPages)
#include "tst_helppages.moc"
