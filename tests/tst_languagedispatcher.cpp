#include "support/TranslationFixture.h"

#include "console/LanguageDispatcher.h"
#include "console/TranslationComponent.h"
#include "console/TranslationFile.h"
#include "core/AppError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace TranslationFixture;

namespace {

// German has no text of its own for IDS_101, so it shows the English one.
QByteArray fixtureTables()
{
    return file({
        row(u"TDM"_s, u"IDS_100"_s, u"onair"_s, {{1, u"Failed dive"_s}, {4, u"Missglückter Sprung"_s}}),
        row(u"TDM"_s, u"IDS_101"_s, u"onair"_s, {{1, u"Restarted"_s}, {2, u"Herstart"_s}}),
        row(u"TfrmMain"_s, u"lblBackground"_s, u"ours"_s, {{1, u"Background"_s}, {2, u"Achtergrond"_s}, {4, u"Hintergrund"_s}}),
        row(u"TfrmMain"_s, u"cbStart"_s, u"english"_s, {{1, u"TW Start List"_s}}),
        row(u"TfrmStart"_s, u"lblStartList"_s, u"onair"_s, {{1, u"Start List"_s}, {2, u"Start lijst"_s}, {4, u"Startliste"_s}}),
    });
}

// Writes tables back as a language file, with some texts changed on the way.
QByteArray languageFile(const TranslationTables &tables, const std::function<void(TranslationRow &)> &edit = {})
{
    QList<QByteArray> rows;
    for (TranslationRow row : tables.rows()) {
        if (edit)
            edit(row);
        QMap<int, QString> texts;
        for (int i = 0; i < row.texts.size(); ++i)
            texts.insert(i + 1, row.texts.at(i));
        rows.append(TranslationFixture::row(row.component, row.item, TranslationFile::kindName(row.kind), texts));
    }
    return file(rows);
}

// Records, in order, what the dispatcher and its components are told.
class Recorder
{
public:
    explicit Recorder(LanguageDispatcher &dispatcher) : m_dispatcher(dispatcher)
    {
        QObject::connect(&dispatcher, &LanguageDispatcher::languageChanged, &m_context, [this] {
            events.append(u"dispatcher changed %1"_s.arg(m_dispatcher.activeLanguage()));
        });
    }

    // A window: its owner object, its component with the given items bound.
    QObject *window(const QString &table, const QStringList &items, bool link = true)
    {
        auto *owner = new QObject(&m_context);
        auto *component = new TranslationComponent(m_dispatcher, table, owner);
        for (const QString &item : items)
            component->bind(item, [this, table, item](const QString &text) { events.append(table + u' ' + item + u'=' + text); });
        QObject::connect(component, &TranslationComponent::languageChanging, &m_context, [this, table](int language) {
            events.append(u"%1 changing %2 while %3"_s.arg(table).arg(language).arg(m_dispatcher.activeLanguage()));
        });
        QObject::connect(component, &TranslationComponent::languageChanged, &m_context,
                         [this, table] { events.append(table + u" changed"_s); });
        if (link)
            component->link();
        return owner;
    }

    QStringList events;

private:
    LanguageDispatcher &m_dispatcher;
    QObject m_context;
};

void writeFile(const QString &path, const QByteArray &content)
{
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(content);
}

} // namespace

class tst_LanguageDispatcher : public QObject
{
    Q_OBJECT
private slots:
    void startsInEnglish();
    void activation_data();
    void activation();
    void laterComponentGetsActiveTexts();
    void unlinksWithItsWindow();
    void englishFallback_data();
    void englishFallback();
    void unknownItemIsRefused();
    void languageFileServesExistingAndLaterComponents();
    void missingLanguageFileKeepsTables();
    void refusedLanguageFileKeepsTables_data();
    void refusedLanguageFileKeepsTables();
};

void tst_LanguageDispatcher::startsInEnglish()
{
    LanguageDispatcher dispatcher;
    QCOMPARE(dispatcher.activeLanguage(), 1);
    QCOMPARE(dispatcher.languageNames().size(), 19);
    QCOMPARE(dispatcher.languageNames().at(17), u"Farsi"_s);
    QCOMPARE(dispatcher.text(u"TDM"_s, u"IDS_101"_s), u"Restarted"_s);
}

void tst_LanguageDispatcher::activation_data()
{
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("active");

    QTest::newRow("German") << QList<int>{} << 4
                            << QStringList{
                                   u"TDM changing 4 while 1"_s,
                                   u"TfrmMain changing 4 while 1"_s,
                                   u"TfrmStart changing 4 while 1"_s,
                                   u"TDM IDS_100=Missglückter Sprung"_s,
                                   u"TDM IDS_101=Restarted"_s,
                                   u"TDM changed"_s,
                                   u"TfrmMain lblBackground=Hintergrund"_s,
                                   u"TfrmMain cbStart=TW Start List"_s,
                                   u"TfrmMain changed"_s,
                                   u"TfrmStart lblStartList=Startliste"_s,
                                   u"TfrmStart changed"_s,
                                   u"dispatcher changed 4"_s,
                               }
                            << 4;
    QTest::newRow("back to English") << QList<int>{4} << 1
                                     << QStringList{
                                            u"TDM changing 1 while 4"_s,
                                            u"TfrmMain changing 1 while 4"_s,
                                            u"TfrmStart changing 1 while 4"_s,
                                            u"TDM IDS_100=Failed dive"_s,
                                            u"TDM IDS_101=Restarted"_s,
                                            u"TDM changed"_s,
                                            u"TfrmMain lblBackground=Background"_s,
                                            u"TfrmMain cbStart=TW Start List"_s,
                                            u"TfrmMain changed"_s,
                                            u"TfrmStart lblStartList=Start List"_s,
                                            u"TfrmStart changed"_s,
                                            u"dispatcher changed 1"_s,
                                        }
                                     << 1;
    QTest::newRow("English, active from the start") << QList<int>{} << 1 << QStringList{} << 1;
    QTest::newRow("German while German is active") << QList<int>{4} << 4 << QStringList{} << 4;
    QTest::newRow("0, as in a fresh settings file") << QList<int>{} << 0 << QStringList{} << 1;
    QTest::newRow("20, one beyond the last") << QList<int>{} << 20 << QStringList{} << 1;
    QTest::newRow("-1") << QList<int>{} << -1 << QStringList{} << 1;
    QTest::newRow("25 while Dutch is active") << QList<int>{2} << 25 << QStringList{} << 2;
}

void tst_LanguageDispatcher::activation()
{
    QFETCH(QList<int>, before);
    QFETCH(int, language);
    QFETCH(QStringList, events);
    QFETCH(int, active);

    LanguageDispatcher dispatcher;
    dispatcher.setTables(TranslationFile::parse(fixtureTables(), u"fixture"_s));
    Recorder recorder(dispatcher);
    recorder.window(u"TDM"_s, {u"IDS_100"_s, u"IDS_101"_s});
    recorder.window(u"TfrmMain"_s, {u"lblBackground"_s, u"cbStart"_s});
    recorder.window(u"TfrmStart"_s, {u"lblStartList"_s});
    for (int earlier : before)
        dispatcher.activate(earlier);
    recorder.events.clear();

    dispatcher.activate(language);
    QCOMPARE(recorder.events, events);
    QCOMPARE(dispatcher.activeLanguage(), active);
}

void tst_LanguageDispatcher::laterComponentGetsActiveTexts()
{
    LanguageDispatcher dispatcher;
    dispatcher.setTables(TranslationFile::parse(fixtureTables(), u"fixture"_s));
    Recorder recorder(dispatcher);
    recorder.window(u"TDM"_s, {u"IDS_100"_s});
    dispatcher.activate(2);
    recorder.events.clear();

    QObject *window = recorder.window(u"TfrmStart"_s, {u"lblStartList"_s}, false);
    QCOMPARE(recorder.events, QStringList{}); // nothing before it links
    window->findChild<TranslationComponent *>()->link();
    // Its texts at once, and no notification: no language changed.
    QCOMPARE(recorder.events, QStringList{u"TfrmStart lblStartList=Start lijst"_s});

    recorder.events.clear();
    window->findChild<TranslationComponent *>()->bind(u"lblStartList"_s, [&](const QString &text) {
        recorder.events.append(u"second setter="_s + text);
    });
    QCOMPARE(recorder.events, QStringList{u"second setter=Start lijst"_s});
    QCOMPARE(dispatcher.components().last(), window->findChild<TranslationComponent *>());
}

void tst_LanguageDispatcher::unlinksWithItsWindow()
{
    LanguageDispatcher dispatcher;
    dispatcher.setTables(TranslationFile::parse(fixtureTables(), u"fixture"_s));
    Recorder recorder(dispatcher);
    recorder.window(u"TDM"_s, {u"IDS_100"_s});
    QObject *main = recorder.window(u"TfrmMain"_s, {u"lblBackground"_s});
    recorder.window(u"TfrmStart"_s, {u"lblStartList"_s});
    QCOMPARE(dispatcher.components().size(), 3);

    delete main;
    QCOMPARE(dispatcher.components().size(), 2);
    recorder.events.clear();
    dispatcher.activate(4);
    QCOMPARE(recorder.events, (QStringList{
                                  u"TDM changing 4 while 1"_s,
                                  u"TfrmStart changing 4 while 1"_s,
                                  u"TDM IDS_100=Missglückter Sprung"_s,
                                  u"TDM changed"_s,
                                  u"TfrmStart lblStartList=Startliste"_s,
                                  u"TfrmStart changed"_s,
                                  u"dispatcher changed 4"_s,
                              }));
}

void tst_LanguageDispatcher::englishFallback_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("component");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("text");
    QTest::newRow("German, no text of its own") << 4 << u"TDM"_s << u"IDS_101"_s << u"Restarted"_s;
    QTest::newRow("German, a text of its own") << 4 << u"TDM"_s << u"IDS_104"_s << u"Position auf Brett bitte überprüfen"_s;
    QTest::newRow("Dutch") << 2 << u"TDM"_s << u"IDS_101"_s << u"Herstart"_s;
    QTest::newRow("Chinese, no pair caption of its own") << 13 << u"TfrmSynchro"_s << u"lblStart"_s << u"Team:"_s;
    QTest::newRow("Hungarian pair caption") << 16 << u"TfrmSynchro"_s << u"lblStart"_s << u"Egyesület:"_s;
    QTest::newRow("host dialog's IDS_7 is not the main window's") << 4 << u"TfrmHosts"_s << u"IDS_7"_s << u"Alle"_s;
    QTest::newRow("25 keeps English") << 25 << u"TfrmMain"_s << u"btnTop"_s << u"First Page"_s;
}

void tst_LanguageDispatcher::englishFallback()
{
    QFETCH(int, language);
    QFETCH(QString, component);
    QFETCH(QString, item);
    QFETCH(QString, text);
    LanguageDispatcher dispatcher;
    QObject owner;
    auto *translations = new TranslationComponent(dispatcher, component, &owner);
    QString shown;
    translations->bind(item, [&shown](const QString &t) { shown = t; });
    translations->link();
    dispatcher.activate(language);
    QCOMPARE(translations->text(item), text);
    QCOMPARE(dispatcher.text(component, item), text);
    QCOMPARE(shown, text);
}

void tst_LanguageDispatcher::unknownItemIsRefused()
{
    LanguageDispatcher dispatcher;
    QObject owner;
    TranslationComponent translations(dispatcher, u"TfrmMain"_s, &owner);
    QVERIFY_THROWS_EXCEPTION(AppError, translations.bind(u"lblBackgroundd"_s, [](const QString &) {}));
    try {
        translations.text(u"IDS_7"_s); // the host dialog's, not the main window's
        QFAIL("looked up an identifier of another table");
    } catch (const AppError &error) {
        QCOMPARE(error.message(), u"The translation tables have no item TfrmMain IDS_7"_s);
    }
}

void tst_LanguageDispatcher::languageFileServesExistingAndLaterComponents()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Quorvane.sib"_s);
    LanguageDispatcher dispatcher;
    writeFile(path, languageFile(dispatcher.tables(), [](TranslationRow &row) {
                  if (row.item == u"lblBackground"_s)
                      row.texts[3] = u"Hintergrundfarbe"_s;
                  if (row.item == u"lblStartList"_s)
                      row.texts[3] = u"Startreihenfolge"_s;
                  if (row.item == u"IDS_101"_s)
                      row.texts[3] = u"Wiederholt"_s;
              }));
    Recorder recorder(dispatcher);
    recorder.window(u"TfrmMain"_s, {u"lblBackground"_s});
    dispatcher.activate(4);
    recorder.events.clear();

    QVERIFY(dispatcher.useLanguageFile(path));
    QCOMPARE(dispatcher.languageFile(), path);
    QCOMPARE(recorder.events, (QStringList{
                                  u"TfrmMain lblBackground=Hintergrundfarbe"_s,
                                  u"TfrmMain changed"_s,
                                  u"dispatcher changed 4"_s,
                              }));
    QCOMPARE(dispatcher.activeLanguage(), 4);

    recorder.events.clear();
    QObject *later = recorder.window(u"TfrmStart"_s, {u"lblStartList"_s});
    QCOMPARE(recorder.events, QStringList{u"TfrmStart lblStartList=Startreihenfolge"_s});
    auto *data = new TranslationComponent(dispatcher, u"TDM"_s, later);
    QCOMPARE(data->text(u"IDS_101"_s), u"Wiederholt"_s);
}

void tst_LanguageDispatcher::missingLanguageFileKeepsTables()
{
    QTemporaryDir dir;
    LanguageDispatcher dispatcher;
    Recorder recorder(dispatcher);
    recorder.window(u"TfrmMain"_s, {u"btnTop"_s});
    recorder.events.clear();
    QVERIFY(!dispatcher.useLanguageFile(dir.filePath(u"Quorvane.sib"_s)));
    QCOMPARE(recorder.events, QStringList{});
    QCOMPARE(dispatcher.tables().rows().size(), TranslationFile::builtIn().rows().size());
}

void tst_LanguageDispatcher::refusedLanguageFileKeepsTables_data()
{
    const TranslationTables builtIn = TranslationFile::builtIn();
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason"); // after the file's path

    // The main window's first row, wherever the tables put it.
    const QByteArray whole = languageFile(builtIn);
    const QString line = QString::number(whole.left(whole.indexOf("\tlblBackground\t")).count('\n') + 1);
    QByteArray shortRow = whole;
    shortRow.replace("\tlblBackground\tours\tBackground\t", "\tlblBackground\tours\tBackground");
    QTest::newRow("a row one column short")
        << shortRow << u", line %1: 21 columns where the header has 22"_s.arg(line);
    QTest::newRow("not UTF-8")
        << languageFile(builtIn).replace("Hintergrund", "Hintergr\xFCnd") << u", line %1: the text is not UTF-8"_s.arg(line);
    QTest::newRow("lacking one item")
        << languageFile(builtIn).replace("TfrmMain\tbtnTop\t", "TfrmMain\tbtnTopp\t")
        << u": the item TfrmMain btnTop is missing"_s;
    QByteArray noHosts;
    for (const QByteArray &line : languageFile(builtIn).split('\n')) {
        if (!line.startsWith("TfrmHosts\t") && !line.isEmpty())
            noHosts += line + '\n';
    }
    QTest::newRow("lacking a component") << noHosts << u": the item TfrmHosts Caption and 12 more are missing"_s;
}

void tst_LanguageDispatcher::refusedLanguageFileKeepsTables()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Quorvane.sib"_s);
    writeFile(path, content);

    LanguageDispatcher dispatcher;
    Recorder recorder(dispatcher);
    recorder.window(u"TfrmMain"_s, {u"lblBackground"_s});
    dispatcher.activate(4);
    recorder.events.clear();
    try {
        dispatcher.useLanguageFile(path);
        QFAIL("the file was accepted");
    } catch (const AppError &error) {
        QCOMPARE(error.message(), path + reason);
    }
    QCOMPARE(recorder.events, QStringList{});
    QCOMPARE(dispatcher.text(u"TfrmMain"_s, u"lblBackground"_s), u"Hintergrund"_s);
    QCOMPARE(dispatcher.text(u"TfrmMain"_s, u"btnTop"_s), u"Erste Seite"_s);
}

QTEST_GUILESS_MAIN(tst_LanguageDispatcher)
#include "tst_languagedispatcher.moc"
