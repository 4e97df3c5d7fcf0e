#include "console/LanguageList.h"
#include "console/TranslationFile.h"
#include "core/AppError.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

// The built-in tables are what goes on air: these checks hold them to the
// wording the overlays have always shown, letter for letter.
namespace {

using LanguageTexts = QList<std::pair<QString, QString>>;

struct Item
{
    QString component;
    QString item;
    QString kind;
    QString english;
};

// Every item a window binds, with its English text.
const QList<Item> &expectedItems()
{
    static const QList<Item> items = {
        {u"TDM"_s, u"IDS_2"_s, u"ours"_s, u"Unable to locate Common Application Data folder."_s},
        {u"TDM"_s, u"IDS_3"_s, u"ours"_s, u"This is a Critical Error."_s},
        {u"TDM"_s, u"IDS_100"_s, u"onair"_s, u"Failed dive"_s},
        {u"TDM"_s, u"IDS_101"_s, u"onair"_s, u"Restarted"_s},
        {u"TDM"_s, u"IDS_102"_s, u"onair"_s, u"-2 points"_s},
        {u"TDM"_s, u"IDS_103"_s, u"onair"_s, u"Flight or Danger"_s},
        {u"TDM"_s, u"IDS_104"_s, u"onair"_s, u"Max 2 points"_s},
        {u"TDM"_s, u"IDS_105"_s, u"onair"_s, u"Arm position"_s},
        {u"TDM"_s, u"IDS_106"_s, u"onair"_s, u"Max 4½ points"_s},
        {u"TDM"_s, u"IDS_200"_s, u"ours"_s,
         u"The archive file %1 was damaged. Quorvane kept it as %2 and started a new one; the show goes on."_s},
        {u"TDM"_s, u"IDS_201"_s, u"ours"_s,
         u"Quorvane could not write %2 records to its archive in %1, so they are not kept. Check that the disk is "
         "not full; the show goes on and the next records are archived as they come."_s},
        {u"TfrmMain"_s, u"lblBackground"_s, u"ours"_s, u"Background"_s},
        {u"TfrmMain"_s, u"lblTextColour"_s, u"ours"_s, u"Text"_s},
        {u"TfrmMain"_s, u"Label1"_s, u"ours"_s, u"Penalty"_s},
        {u"TfrmMain"_s, u"ExitItem"_s, u"ours"_s, u"Exit"_s},
        {u"TfrmMain"_s, u"TBXItemHosts"_s, u"ours"_s, u"Hosts"_s},
        {u"TfrmMain"_s, u"HelpTBItem"_s, u"ours"_s, u"Help"_s},
        {u"TfrmMain"_s, u"TBXSubmenuItem1"_s, u"ours"_s, u"Language.."_s},
        {u"TfrmMain"_s, u"TBXLangX"_s, u"ours"_s, u"Your language"_s},
        {u"TfrmMain"_s, u"btnTop"_s, u"ours"_s, u"First Page"_s},
        {u"TfrmMain"_s, u"btnNextPage"_s, u"ours"_s, u"Page Down"_s},
        {u"TfrmMain"_s, u"cbStart"_s, u"english"_s, u"TW Start List"_s},
        {u"TfrmMain"_s, u"cbRank"_s, u"english"_s, u"TW Rank List"_s},
        {u"TfrmMain"_s, u"cbJudges"_s, u"english"_s, u"TW Judge Panel"_s},
        {u"TfrmMain"_s, u"btnShowOverlays"_s, u"ours"_s, u"Windows"_s},
        {u"TfrmMain"_s, u"btnShowOverlaysHint"_s, u"ours"_s, u"Show every overlay window again"_s},
        {u"TfrmMain"_s, u"btnOnAir"_s, u"ours"_s, u"On air"_s},
        {u"TfrmMain"_s, u"btnOnAirHint"_s, u"ours"_s, u"Take and clear the broadcast graphics"_s},
        {u"TfrmMain"_s, u"IDS_1"_s, u"ours"_s, u"If you are willing to help translate this program"_s},
        {u"TfrmMain"_s, u"IDS_2"_s, u"ours"_s, u"into your language, please send me an email."_s},
        {u"TfrmMain"_s, u"IDS_10"_s, u"ours"_s, u"Following: %1"_s},
        {u"TfrmMain"_s, u"IDS_11"_s, u"ours"_s, u"All hosts"_s},
        {u"TfrmMain"_s, u"IDS_12"_s, u"ours"_s, u"Waiting for the first update"_s},
        {u"TfrmMain"_s, u"IDS_13"_s, u"ours"_s, u"%1 from %2"_s},
        {u"TfrmMain"_s, u"IDS_14"_s, u"ours"_s, u"%1, %2 ago"_s},
        {u"TfrmMain"_s, u"IDS_15"_s, u"ours"_s, u"%1, nothing for %2"_s},
        {u"TfrmMain"_s, u"IDS_16"_s, u"ours"_s, u"Dive"_s},
        {u"TfrmMain"_s, u"IDS_17"_s, u"ours"_s, u"Rank list"_s},
        {u"TfrmMain"_s, u"IDS_18"_s, u"ours"_s, u"Start list"_s},
        {u"TfrmMain"_s, u"IDS_19"_s, u"ours"_s, u"Judge panel"_s},
        {u"TfrmMain"_s, u"IDS_20"_s, u"ours"_s, u"Other record"_s},
        {u"TfrmMain"_s, u"IDS_21"_s, u"ours"_s, u"No failed updates"_s},
        {u"TfrmMain"_s, u"IDS_22"_s, u"ours"_s, u"Failed at %1 (%2)"_s},
        {u"TfrmMain"_s, u"IDS_23"_s, u"ours"_s, u"%1 s"_s},
        {u"TfrmMain"_s, u"IDS_24"_s, u"ours"_s, u"%1 min %2 s"_s},
        {u"TfrmMain"_s, u"IDS_25"_s, u"ours"_s, u"%1 h %2 min"_s},
        {u"TfrmMain"_s, u"IDS_30"_s, u"ours"_s, u"Restored at start: %1"_s},
        {u"TfrmMain"_s, u"IDS_31"_s, u"ours"_s, u"Broker reachable, following %1"_s},
        {u"TfrmMain"_s, u"IDS_32"_s, u"ours"_s, u"Broker not reachable, following %1"_s},
        {u"TfrmMain"_s, u"IDS_33"_s, u"ours"_s, u"Relay down since %1"_s},
        {u"TfrmMain"_s, u"IDS_34"_s, u"ours"_s, u"Publishing to %1"_s},
        {u"TfrmOnAir"_s, u"Caption"_s, u"ours"_s, u"On air"_s},
        {u"TfrmOnAir"_s, u"lblDive"_s, u"ours"_s, u"Dive card"_s},
        {u"TfrmOnAir"_s, u"lblRank"_s, u"ours"_s, u"Rank list"_s},
        {u"TfrmOnAir"_s, u"lblStart"_s, u"ours"_s, u"Start list"_s},
        {u"TfrmOnAir"_s, u"lblJudges"_s, u"ours"_s, u"Judging panel"_s},
        {u"TfrmOnAir"_s, u"lblLeaderboard"_s, u"ours"_s, u"Leaderboard"_s},
        {u"TfrmOnAir"_s, u"lblHistory"_s, u"ours"_s, u"Dives so far"_s},
        {u"TfrmOnAir"_s, u"btnTake"_s, u"ours"_s, u"Take"_s},
        {u"TfrmOnAir"_s, u"btnClear"_s, u"ours"_s, u"Clear"_s},
        {u"TfrmOnAir"_s, u"btnAuto"_s, u"ours"_s, u"Auto"_s},
        {u"TfrmOnAir"_s, u"btnHold"_s, u"ours"_s, u"Hold"_s},
        {u"TfrmOnAir"_s, u"btnNext"_s, u"ours"_s, u"Next"_s},
        {u"TfrmOnAir"_s, u"btnFirst"_s, u"ours"_s, u"First"_s},
        {u"TfrmOnAir"_s, u"btnClearAll"_s, u"ours"_s, u"Clear all"_s},
        {u"TfrmOnAir"_s, u"IDS_1"_s, u"ours"_s, u"On air"_s},
        {u"TfrmOnAir"_s, u"IDS_2"_s, u"ours"_s, u"Off air"_s},
        {u"TfrmOnAir"_s, u"IDS_3"_s, u"ours"_s, u"Auto"_s},
        {u"TfrmOnAir"_s, u"IDS_4"_s, u"ours"_s, u"Taken"_s},
        {u"TfrmOnAir"_s, u"IDS_5"_s, u"ours"_s, u"Cleared"_s},
        {u"TfrmOnAir"_s, u"IDS_6"_s, u"ours"_s, u"Held"_s},
        {u"TfrmOnAir"_s, u"IDS_7"_s, u"ours"_s, u"%1/%2"_s},
        {u"TfrmOnAir"_s, u"IDS_8"_s, u"ours"_s, u"Choose the row"_s},
        {u"TfrmOnAir"_s, u"IDS_9"_s, u"ours"_s, u"Shift+C"_s},
        {u"TfrmHosts"_s, u"Caption"_s, u"ours"_s, u"Hosts"_s},
        {u"TfrmHosts"_s, u"lbl1"_s, u"ours"_s, u"Normally"_s},
        {u"TfrmHosts"_s, u"lbl2"_s, u"ours"_s, u"Parallel Events"_s},
        {u"TfrmHosts"_s, u"lbl3"_s, u"ours"_s, u"It is not necessary to select a Host above.  With no selection, this program will respond to all Updates on the LAN"_s},
        {u"TfrmHosts"_s, u"lbl4"_s, u"ours"_s, u"However, if you are running more than one event in parallel with more than one copy of Tarnwell, you should select the Host to which this program should 'listen'."_s},
        {u"TfrmHosts"_s, u"rgpHosts"_s, u"ours"_s, u"Available Hosts"_s},
        {u"TfrmHosts"_s, u"rgpHosts.Item0"_s, u"ours"_s, u"All"_s},
        {u"TfrmHosts"_s, u"ScanItem"_s, u"ours"_s, u"&Scan for Hosts"_s},
        {u"TfrmHosts"_s, u"CloseItem"_s, u"ours"_s, u"Close"_s},
        {u"TfrmHosts"_s, u"IDS_7"_s, u"ours"_s, u"All"_s},
        {u"TfrmHosts"_s, u"IDS_8"_s, u"ours"_s, u"Scanning for hosts…"_s},
        {u"TfrmHosts"_s, u"IDS_9"_s, u"ours"_s, u"Hosts that answered: %1"_s},
        {u"TfrmHosts"_s, u"IDS_10"_s, u"ours"_s, u"No host answered. Check that this PC is on the same LAN as the hosts, and that the firewall lets UDP 58092 out to the hosts and UDP 58091 in."_s},
        {u"TfrmMultiNIC"_s, u"Label1"_s, u"ours"_s, u"Quorvane has detected multiple Network Interface Cards.  Please select the one to be used for your LAN.  Usually it will be the first one starting with: 192.168."_s},
        {u"TfrmMultiNIC"_s, u"rgIPs"_s, u"ours"_s, u"IP Addresses"_s},
        {u"TfrmMultiNIC"_s, u"btnOK"_s, u"ours"_s, u"OK"_s},
        {u"TfrmIndividual"_s, u"lblStart"_s, u"onair"_s, u"Diver:"_s},
        {u"TfrmIndividual"_s, u"lblRound"_s, u"onair"_s, u"Round:"_s},
        {u"TfrmIndividual"_s, u"lblScore"_s, u"onair"_s, u"Score:"_s},
        {u"TfrmIndividual"_s, u"lblTotal"_s, u"onair"_s, u"Total:"_s},
        {u"TfrmSynchro"_s, u"lblStart"_s, u"onair"_s, u"Team:"_s},
        {u"TfrmSynchro"_s, u"lblRound"_s, u"onair"_s, u"Round:"_s},
        {u"TfrmSynchro"_s, u"lblScore"_s, u"onair"_s, u"Score:"_s},
        {u"TfrmSynchro"_s, u"lblTotal"_s, u"onair"_s, u"Total:"_s},
        {u"TfrmSynchro"_s, u"lblExec"_s, u"onair"_s, u"E:"_s},
        {u"TfrmSynchro"_s, u"lblSynch"_s, u"onair"_s, u"S:"_s},
        {u"TfrmStart"_s, u"lblStartList"_s, u"onair"_s, u"Start List"_s},
        {u"TfrmResult"_s, u"lblRankList"_s, u"onair"_s, u"Ranking"_s},
        {u"TfrmJudges"_s, u"lblJudgePanel"_s, u"onair"_s, u"Judging Panel"_s},
        {u"TfrmBroadcast"_s, u"lblFinal"_s, u"ours"_s, u"Final Results"_s},
        {u"TfrmBroadcast"_s, u"lblPlace"_s, u"ours"_s, u"Rank %1"_s},
        {u"TfrmBroadcast"_s, u"lblNeeds"_s, u"ours"_s, u"Needs %1"_s},
        {u"TfrmBroadcast"_s, u"lblPredict"_s, u"ours"_s, u"Predicted %1"_s},
        {u"TfrmBroadcast"_s, u"lblRoundOf"_s, u"ours"_s, u"Round %1 of %2"_s},
        {u"TfrmBroadcast"_s, u"lblHistory"_s, u"ours"_s, u"Dives so far"_s},
        {u"TfrmBroadcast"_s, u"lblHRound"_s, u"ours"_s, u"Round"_s},
        {u"TfrmBroadcast"_s, u"lblHDive"_s, u"ours"_s, u"Dive"_s},
        {u"TfrmBroadcast"_s, u"lblHTariff"_s, u"ours"_s, u"DD"_s},
        {u"TfrmBroadcast"_s, u"lblHPoints"_s, u"ours"_s, u"Points"_s},
        {u"TfrmBroadcast"_s, u"lblHTotal"_s, u"ours"_s, u"Total"_s},
        {u"TfrmBroadcast"_s, u"lblHPlace"_s, u"ours"_s, u"Rank"_s},
        {u"TfrmArchive"_s, u"Caption"_s, u"ours"_s, u"Archive"_s},
        {u"TfrmArchive"_s, u"lblNone"_s, u"ours"_s, u"Nothing is kept yet."_s},
        {u"TfrmArchive"_s, u"lblEvent"_s, u"ours"_s, u"Event"_s},
        {u"TfrmArchive"_s, u"lblHost"_s, u"ours"_s, u"Host"_s},
        {u"TfrmArchive"_s, u"lblFrom"_s, u"ours"_s, u"First record"_s},
        {u"TfrmArchive"_s, u"lblTo"_s, u"ours"_s, u"Last record"_s},
        {u"TfrmArchive"_s, u"lblRecords"_s, u"ours"_s, u"Records"_s},
        {u"TfrmArchive"_s, u"lblResults"_s, u"ours"_s, u"Final results"_s},
        {u"TfrmArchive"_s, u"lblStart"_s, u"ours"_s, u"Start list"_s},
        {u"TfrmArchive"_s, u"lblFeed"_s, u"ours"_s, u"Records as they came"_s},
        {u"MessageBox"_s, u"Warning"_s, u"ours"_s, u"Warning"_s},
        {u"MessageBox"_s, u"Error"_s, u"ours"_s, u"Error"_s},
        {u"MessageBox"_s, u"Information"_s, u"ours"_s, u"Information"_s},
        {u"MessageBox"_s, u"Confirm"_s, u"ours"_s, u"Confirm"_s},
        {u"MessageBox"_s, u"Yes"_s, u"ours"_s, u"&Yes"_s},
        {u"MessageBox"_s, u"No"_s, u"ours"_s, u"&No"_s},
        {u"MessageBox"_s, u"OK"_s, u"ours"_s, u"OK"_s},
        {u"MessageBox"_s, u"Cancel"_s, u"ours"_s, u"Cancel"_s},
        {u"MessageBox"_s, u"Abort"_s, u"ours"_s, u"&Abort"_s},
        {u"MessageBox"_s, u"Retry"_s, u"ours"_s, u"&Retry"_s},
        {u"MessageBox"_s, u"Ignore"_s, u"ours"_s, u"&Ignore"_s},
        {u"MessageBox"_s, u"All"_s, u"ours"_s, u"&All"_s},
        {u"MessageBox"_s, u"NoToAll"_s, u"ours"_s, u"N&o to All"_s},
        {u"MessageBox"_s, u"YesToAll"_s, u"ours"_s, u"Yes to &All"_s},
        {u"MessageBox"_s, u"Help"_s, u"ours"_s, u"&Help"_s},
        {u"Relay"_s, u"Refused"_s, u"ours"_s, u"the broker refused the user name or password"_s},
        {u"Relay"_s, u"NotFound"_s, u"ours"_s, u"the broker's name %1 could not be found"_s},
        {u"Relay"_s, u"NoAnswer"_s, u"ours"_s, u"no broker answers at %1"_s},
        {u"Relay"_s, u"Silent"_s, u"ours"_s, u"the broker at %1 accepts the connection but does not answer"_s},
        {u"Relay"_s, u"Tls"_s, u"ours"_s, u"the secure connection to %1 failed: check CAFile and the broker's certificate"_s},
        {u"Relay"_s, u"Lost"_s, u"ours"_s, u"the connection to the broker at %1 was lost"_s},
        {u"Relay"_s, u"Other"_s, u"ours"_s, u"the broker at %1 refused the connection"_s},
    };
    return items;
}

// The %1 to %9 a text holds, sorted.
QStringList placeholders(const QString &text)
{
    QStringList found;
    static const QRegularExpression marker(u"%[1-9]"_s);
    for (auto match = marker.globalMatch(text); match.hasNext();)
        found.append(match.next().captured());
    found.sort();
    return found;
}

int numberOf(const QString &tableName)
{
    return int(LanguageList::tableNames().indexOf(tableName)) + 1;
}

} // namespace

class tst_BuiltInTranslations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void items_data();
    void items();
    void noItemBeyondThese();
    void onAirTexts_data();
    void onAirTexts();
    void ourTexts_data();
    void ourTexts();
    void togglesStayEnglish_data();
    void togglesStayEnglish();

private:
    TranslationTables m_tables;
};

void tst_BuiltInTranslations::initTestCase()
{
    try {
        m_tables = TranslationFile::builtIn();
    } catch (const AppError &error) {
        QFAIL(qPrintable(error.message()));
    }
}

void tst_BuiltInTranslations::items_data()
{
    QTest::addColumn<QString>("component");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("english");
    for (const Item &item : expectedItems())
        QTest::newRow(qPrintable(item.component + u' ' + item.item)) << item.component << item.item << item.kind << item.english;
}

void tst_BuiltInTranslations::items()
{
    QFETCH(QString, component);
    QFETCH(QString, item);
    QFETCH(QString, kind);
    QFETCH(QString, english);
    const TranslationRow *row = m_tables.find(component, item);
    QVERIFY2(row, "missing from the built-in tables");
    QCOMPARE(TranslationFile::kindName(row->kind), kind);
    QCOMPARE(row->texts.at(0), english);
}

void tst_BuiltInTranslations::noItemBeyondThese()
{
    for (const TranslationRow &row : m_tables.rows()) {
        const bool listed = std::any_of(expectedItems().cbegin(), expectedItems().cend(), [&](const Item &item) {
            return item.component == row.component && item.item == row.item;
        });
        QVERIFY2(listed, qPrintable(row.component + u' ' + row.item + u" is no item of any window"_s));
    }
}

void tst_BuiltInTranslations::onAirTexts_data()
{
    QTest::addColumn<QString>("component");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("english");
    QTest::addColumn<LanguageTexts>("texts"); // a language not named has no text of its own
    QTest::newRow("TDM IDS_100") << u"TDM"_s << u"IDS_100"_s << u"Failed dive"_s << LanguageTexts{
            {u"Dutch"_s, u"Foutieve sprong"_s},
            {u"French"_s, u"Plongeon manqué"_s},
            {u"German"_s, u"Missglückter Sprung"_s},
            {u"Spanish"_s, u"Salto fallido"_s},
            {u"Italian"_s, u"Tuffo nullo"_s},
            {u"Croatian"_s, u"Neuspjeli skok"_s},
            {u"Turkish"_s, u"Geçersiz atlama"_s},
            {u"Danish"_s, u"Mislykket spring"_s},
            {u"Swedish"_s, u"Misslyckat hopp"_s},
            {u"Russian"_s, u"Неудавшийся прыжок"_s},
            {u"Polish"_s, u"Nieudany skok"_s},
            {u"Chinese"_s, u"失误"_s},
            {u"Norwegian"_s, u"Mislykket stup"_s},
            {u"Ukrainian"_s, u"Неудавшийся прыжок"_s},
            {u"Farsi"_s, u"شیرجه ناموفق"_s},
            {u"Czech"_s, u"Chybný skok"_s}};
    QTest::newRow("TDM IDS_101") << u"TDM"_s << u"IDS_101"_s << u"Restarted"_s << LanguageTexts{
            {u"Dutch"_s, u"Herstart"_s},
            {u"French"_s, u"Faux départ"_s},
            {u"Spanish"_s, u"Reiniciado"_s},
            {u"Italian"_s, u"Ripartenza"_s},
            {u"Croatian"_s, u"Ponavljanje"_s},
            {u"Turkish"_s, u"İkileme"_s},
            {u"Danish"_s, u"Omstart"_s},
            {u"Swedish"_s, u"Omstart"_s},
            {u"Russian"_s, u"Повторно"_s},
            {u"Polish"_s, u"Powtórka"_s},
            {u"Chinese"_s, u"重跳"_s},
            {u"Norwegian"_s, u"Omstart"_s},
            {u"Ukrainian"_s, u"Повторно"_s},
            {u"Farsi"_s, u"شروع دوباره"_s},
            {u"Czech"_s, u"Restart"_s}};
    QTest::newRow("TDM IDS_102") << u"TDM"_s << u"IDS_102"_s << u"-2 points"_s << LanguageTexts{
            {u"Dutch"_s, u"-2 punten"_s},
            {u"French"_s, u"-2 points"_s},
            {u"Spanish"_s, u"-2 puntos"_s},
            {u"Italian"_s, u"-2 punti"_s},
            {u"Croatian"_s, u"-2 boda"_s},
            {u"Turkish"_s, u"-2 puan"_s},
            {u"Danish"_s, u"-2 point"_s},
            {u"Swedish"_s, u"-2 poäng"_s},
            {u"Russian"_s, u"-2 балла"_s},
            {u"Polish"_s, u"-2 punkty"_s},
            {u"Chinese"_s, u"-2分"_s},
            {u"Norwegian"_s, u"-2 poeng"_s},
            {u"Ukrainian"_s, u"-2 балла"_s},
            {u"Farsi"_s, u"2 امتیاز منفی"_s},
            {u"Czech"_s, u"-2 body"_s}};
    QTest::newRow("TDM IDS_103") << u"TDM"_s << u"IDS_103"_s << u"Flight or Danger"_s << LanguageTexts{
            {u"Dutch"_s, u"Vlucht Positie"_s},
            {u"French"_s, u"Position"_s},
            {u"Spanish"_s, u"Posición de vuelo"_s},
            {u"Italian"_s, u"Posizione di volo"_s},
            {u"Croatian"_s, u"Položaj"_s},
            {u"Turkish"_s, u"Uçuş pozisyonu"_s},
            {u"Danish"_s, u"Forkert position"_s},
            {u"Swedish"_s, u"Fel stilart"_s},
            {u"Russian"_s, u"Положение в полете"_s},
            {u"Polish"_s, u"Pozycja w locie"_s},
            {u"Chinese"_s, u"腾空姿势"_s},
            {u"Norwegian"_s, u"Svev el. Fare"_s},
            {u"Ukrainian"_s, u"Положение в полете"_s},
            {u"Farsi"_s, u"پروازی یا خطر"_s},
            {u"Czech"_s, u"Letmo nebo nebezpečný skok"_s}};
    QTest::newRow("TDM IDS_104") << u"TDM"_s << u"IDS_104"_s << u"Max 2 points"_s << LanguageTexts{
            {u"Dutch"_s, u"Max 2 punten"_s},
            {u"French"_s, u"Note max 2"_s},
            {u"German"_s, u"Position auf Brett bitte überprüfen"_s},
            {u"Spanish"_s, u"Maximo 2 puntos"_s},
            {u"Italian"_s, u"Punteggio massimo 2"_s},
            {u"Croatian"_s, u"Maks 2 boda"_s},
            {u"Turkish"_s, u"Maks 2 puan"_s},
            {u"Danish"_s, u"Max 2 point"_s},
            {u"Swedish"_s, u"Max 2 poäng"_s},
            {u"Russian"_s, u"Max 2 балла"_s},
            {u"Polish"_s, u"Max 2 punkty"_s},
            {u"Chinese"_s, u"最高2分"_s},
            {u"Norwegian"_s, u"Maks 2 poeng"_s},
            {u"Ukrainian"_s, u"Max 2 балла"_s},
            {u"Farsi"_s, u"حداکثر 2 امتیاز"_s},
            {u"Czech"_s, u"Max 2 body"_s}};
    QTest::newRow("TDM IDS_105") << u"TDM"_s << u"IDS_105"_s << u"Arm position"_s << LanguageTexts{
            {u"Dutch"_s, u"Arm Positie"_s},
            {u"French"_s, u"Position des bras"_s},
            {u"Spanish"_s, u"Posición de los brazos"_s},
            {u"Italian"_s, u"Posizione braccia"_s},
            {u"Croatian"_s, u"Položaj ruku"_s},
            {u"Turkish"_s, u"Kol pozisyonu"_s},
            {u"Danish"_s, u"Lander med armene over hovedet"_s},
            {u"Swedish"_s, u"Landar med armarna över huvudet"_s},
            {u"Russian"_s, u"Положение рук при входе в воду"_s},
            {u"Polish"_s, u"Położenie rąk"_s},
            {u"Chinese"_s, u"手臂位置"_s},
            {u"Norwegian"_s, u"Armene feilposisjonert i nedslag"_s},
            {u"Ukrainian"_s, u"Положение рук при входе в воду"_s},
            {u"Farsi"_s, u"حالت دست"_s},
            {u"Czech"_s, u"pozice s rukama"_s}};
    QTest::newRow("TDM IDS_106") << u"TDM"_s << u"IDS_106"_s << u"Max 4½ points"_s << LanguageTexts{
            {u"Dutch"_s, u"Max 4½ punten"_s},
            {u"French"_s, u"Note Max 4½"_s},
            {u"Spanish"_s, u"Maximo 4½ puntos"_s},
            {u"Italian"_s, u"Punteggio Massimo 4½"_s},
            {u"Croatian"_s, u"Maks 4½ boda"_s},
            {u"Turkish"_s, u"Maks 4½ puan"_s},
            {u"Danish"_s, u"Max 4½ point"_s},
            {u"Swedish"_s, u"Max 4½ point"_s},
            {u"Russian"_s, u"Max 4½ балла"_s},
            {u"Polish"_s, u"Max 4½ punkta"_s},
            {u"Chinese"_s, u"最高4½分"_s},
            {u"Norwegian"_s, u"Maks 4½ poeng"_s},
            {u"Ukrainian"_s, u"Max 4½ балла"_s},
            {u"Farsi"_s, u"حداکثر 4.5 امتیاز"_s},
            {u"Czech"_s, u"Max 4½ body"_s}};
    QTest::newRow("TfrmIndividual lblStart") << u"TfrmIndividual"_s << u"lblStart"_s << u"Diver:"_s << LanguageTexts{
            {u"Dutch"_s, u"Springer:"_s},
            {u"French"_s, u"Plongeur :"_s},
            {u"German"_s, u"Springer:"_s},
            {u"Spanish"_s, u"Saltador:"_s},
            {u"Italian"_s, u"Tuffatore:"_s},
            {u"Croatian"_s, u"Skakač:"_s},
            {u"Turkish"_s, u"Atlayıcı:"_s},
            {u"Danish"_s, u"Springer:"_s},
            {u"Swedish"_s, u"Hoppare:"_s},
            {u"Russian"_s, u"Прыгун:"_s},
            {u"Polish"_s, u"Zawodnik:"_s},
            {u"Chinese"_s, u"跳水选手:"_s},
            {u"Norwegian"_s, u"Stuper:"_s},
            {u"Hungarian"_s, u"Ugró:"_s},
            {u"Ukrainian"_s, u"Стрибун:"_s},
            {u"Farsi"_s, u"شیرجه رو:"_s},
            {u"Czech"_s, u"Skokan:"_s}};
    QTest::newRow("TfrmSynchro lblStart") << u"TfrmSynchro"_s << u"lblStart"_s << u"Team:"_s << LanguageTexts{
            {u"Dutch"_s, u"Team:"_s},
            {u"French"_s, u"Équipe :"_s},
            {u"German"_s, u"Mannschaft:"_s},
            {u"Spanish"_s, u"Equipo:"_s},
            {u"Italian"_s, u"Squadra:"_s},
            {u"Croatian"_s, u"Klub:"_s},
            {u"Turkish"_s, u"Takım:"_s},
            {u"Danish"_s, u"Team:"_s},
            {u"Swedish"_s, u"Hoppare:"_s},
            {u"Russian"_s, u"Команда:"_s},
            {u"Polish"_s, u"Klub:"_s},
            {u"Norwegian"_s, u"Lag:"_s},
            {u"Hungarian"_s, u"Egyesület:"_s},
            {u"Ukrainian"_s, u"Команда:"_s},
            {u"Farsi"_s, u"تیم:"_s},
            {u"Czech"_s, u"Team:"_s}};
    QTest::newRow("TfrmIndividual lblRound") << u"TfrmIndividual"_s << u"lblRound"_s << u"Round:"_s << LanguageTexts{
            {u"Dutch"_s, u"Ronde:"_s},
            {u"French"_s, u"Série :"_s},
            {u"German"_s, u"Runde:"_s},
            {u"Spanish"_s, u"Ronda:"_s},
            {u"Italian"_s, u"Turno:"_s},
            {u"Croatian"_s, u"Serija:"_s},
            {u"Turkish"_s, u"Tur:"_s},
            {u"Danish"_s, u"Runde:"_s},
            {u"Swedish"_s, u"Runda:"_s},
            {u"Russian"_s, u"Раунд:"_s},
            {u"Polish"_s, u"Runda:"_s},
            {u"Chinese"_s, u"回合:"_s},
            {u"Norwegian"_s, u"Rund:"_s},
            {u"Hungarian"_s, u"Sorozat:"_s},
            {u"Ukrainian"_s, u"Раунд:"_s},
            {u"Farsi"_s, u"دور:"_s},
            {u"Czech"_s, u"Řada:"_s}};
    QTest::newRow("TfrmSynchro lblRound") << u"TfrmSynchro"_s << u"lblRound"_s << u"Round:"_s << LanguageTexts{
            {u"Dutch"_s, u"Ronde:"_s},
            {u"French"_s, u"Série :"_s},
            {u"German"_s, u"Runde:"_s},
            {u"Spanish"_s, u"Ronda:"_s},
            {u"Italian"_s, u"Turno:"_s},
            {u"Croatian"_s, u"Serija:"_s},
            {u"Turkish"_s, u"Tur:"_s},
            {u"Danish"_s, u"Runde:"_s},
            {u"Swedish"_s, u"Runda:"_s},
            {u"Russian"_s, u"Раунд:"_s},
            {u"Polish"_s, u"Runda:"_s},
            {u"Chinese"_s, u"回合:"_s},
            {u"Norwegian"_s, u"Rund:"_s},
            {u"Hungarian"_s, u"Sorozat:"_s},
            {u"Ukrainian"_s, u"Раунд:"_s},
            {u"Farsi"_s, u"دور:"_s},
            {u"Czech"_s, u"Řada:"_s}};
    QTest::newRow("TfrmIndividual lblScore") << u"TfrmIndividual"_s << u"lblScore"_s << u"Score:"_s << LanguageTexts{
            {u"Dutch"_s, u"Score:"_s},
            {u"French"_s, u"Points :"_s},
            {u"German"_s, u"Punkte:"_s},
            {u"Spanish"_s, u"Puntos:"_s},
            {u"Italian"_s, u"Punti:"_s},
            {u"Croatian"_s, u"Bodovi:"_s},
            {u"Turkish"_s, u"Skor:"_s},
            {u"Danish"_s, u"Point:"_s},
            {u"Swedish"_s, u"Poäng:"_s},
            {u"Russian"_s, u"Баллы:"_s},
            {u"Polish"_s, u"Punkty:"_s},
            {u"Norwegian"_s, u"Poeng:"_s},
            {u"Hungarian"_s, u"Eredmény:"_s},
            {u"Ukrainian"_s, u"Бали:"_s},
            {u"Farsi"_s, u"امتیاز:"_s},
            {u"Czech"_s, u"Skóre:"_s}};
    QTest::newRow("TfrmSynchro lblScore") << u"TfrmSynchro"_s << u"lblScore"_s << u"Score:"_s << LanguageTexts{
            {u"Dutch"_s, u"Score:"_s},
            {u"French"_s, u"Points :"_s},
            {u"German"_s, u"Punkte:"_s},
            {u"Spanish"_s, u"Puntos:"_s},
            {u"Italian"_s, u"Punti:"_s},
            {u"Croatian"_s, u"Bodovi:"_s},
            {u"Turkish"_s, u"Skor:"_s},
            {u"Danish"_s, u"Point:"_s},
            {u"Swedish"_s, u"Poäng:"_s},
            {u"Russian"_s, u"Баллы:"_s},
            {u"Polish"_s, u"Punkty:"_s},
            {u"Norwegian"_s, u"Poeng:"_s},
            {u"Hungarian"_s, u"Eredmény:"_s},
            {u"Ukrainian"_s, u"Бали:"_s},
            {u"Farsi"_s, u"امتیاز:"_s},
            {u"Czech"_s, u"Skóre:"_s}};
    QTest::newRow("TfrmIndividual lblTotal") << u"TfrmIndividual"_s << u"lblTotal"_s << u"Total:"_s << LanguageTexts{
            {u"Dutch"_s, u"Totaal:"_s},
            {u"French"_s, u"Cumul :"_s},
            {u"Spanish"_s, u"Total:"_s},
            {u"Italian"_s, u"Totale:"_s},
            {u"Croatian"_s, u"Ukupno:"_s},
            {u"Turkish"_s, u"Toplam:"_s},
            {u"Danish"_s, u"Point totalt:"_s},
            {u"Swedish"_s, u"Poäng totalt:"_s},
            {u"Russian"_s, u"Сумма:"_s},
            {u"Polish"_s, u"Suma:"_s},
            {u"Chinese"_s, u"总共:"_s},
            {u"Norwegian"_s, u"Totalt:"_s},
            {u"Hungarian"_s, u"Össz:"_s},
            {u"Ukrainian"_s, u"Сума:"_s},
            {u"Farsi"_s, u"مجموع:"_s},
            {u"Czech"_s, u"Total:"_s}};
    QTest::newRow("TfrmSynchro lblTotal") << u"TfrmSynchro"_s << u"lblTotal"_s << u"Total:"_s << LanguageTexts{
            {u"Dutch"_s, u"Totaal:"_s},
            {u"French"_s, u"Cumul :"_s},
            {u"Spanish"_s, u"Total:"_s},
            {u"Italian"_s, u"Totale:"_s},
            {u"Croatian"_s, u"Ukupno:"_s},
            {u"Turkish"_s, u"Toplam:"_s},
            {u"Danish"_s, u"Point totalt:"_s},
            {u"Swedish"_s, u"Poäng totalt:"_s},
            {u"Russian"_s, u"Сумма:"_s},
            {u"Polish"_s, u"Suma:"_s},
            {u"Chinese"_s, u"总共:"_s},
            {u"Norwegian"_s, u"Totalt:"_s},
            {u"Hungarian"_s, u"Össz:"_s},
            {u"Ukrainian"_s, u"Сума:"_s},
            {u"Farsi"_s, u"مجموع:"_s},
            {u"Czech"_s, u"Total:"_s}};
    QTest::newRow("TfrmSynchro lblExec") << u"TfrmSynchro"_s << u"lblExec"_s << u"E:"_s << LanguageTexts{
            {u"Dutch"_s, u"E:"_s},
            {u"French"_s, u"E :"_s},
            {u"Spanish"_s, u"E:"_s},
            {u"Italian"_s, u"E:"_s},
            {u"Croatian"_s, u"T:"_s},
            {u"Turkish"_s, u"T:"_s},
            {u"Danish"_s, u"U:"_s},
            {u"Swedish"_s, u"E:"_s},
            {u"Russian"_s, u"E:"_s},
            {u"Polish"_s, u"E:"_s},
            {u"Chinese"_s, u"E:"_s},
            {u"Norwegian"_s, u"E:"_s},
            {u"Hungarian"_s, u"E:"_s},
            {u"Ukrainian"_s, u"T:"_s},
            {u"Farsi"_s, u"E:"_s},
            {u"Czech"_s, u"E:"_s}};
    QTest::newRow("TfrmSynchro lblSynch") << u"TfrmSynchro"_s << u"lblSynch"_s << u"S:"_s << LanguageTexts{
            {u"Dutch"_s, u"S:"_s},
            {u"French"_s, u"S :"_s},
            {u"Spanish"_s, u"S:"_s},
            {u"Italian"_s, u"S:"_s},
            {u"Croatian"_s, u"S:"_s},
            {u"Turkish"_s, u"S:"_s},
            {u"Danish"_s, u"S:"_s},
            {u"Swedish"_s, u"S:"_s},
            {u"Russian"_s, u"S:"_s},
            {u"Polish"_s, u"S:"_s},
            {u"Chinese"_s, u"S:"_s},
            {u"Norwegian"_s, u"S:"_s},
            {u"Hungarian"_s, u"S:"_s},
            {u"Ukrainian"_s, u"C:"_s},
            {u"Farsi"_s, u"S:"_s},
            {u"Czech"_s, u"S:"_s}};
    QTest::newRow("TfrmStart lblStartList") << u"TfrmStart"_s << u"lblStartList"_s << u"Start List"_s << LanguageTexts{
            {u"Dutch"_s, u"Start lijst"_s},
            {u"French"_s, u"Ordre de départ"_s},
            {u"German"_s, u"Startliste"_s},
            {u"Spanish"_s, u"Lista de Inicio"_s},
            {u"Italian"_s, u"Ordine di partenza"_s},
            {u"Croatian"_s, u"Startna lista"_s},
            {u"Turkish"_s, u"Başlama Listesi"_s},
            {u"Danish"_s, u"Startliste"_s},
            {u"Swedish"_s, u"Startlista"_s},
            {u"Russian"_s, u"Стартовый список"_s},
            {u"Polish"_s, u"Lista startowa"_s},
            {u"Norwegian"_s, u"Startliste"_s},
            {u"Ukrainian"_s, u"Стартовий список"_s},
            {u"Farsi"_s, u"لیست شروع"_s},
            {u"Czech"_s, u"Startovní listina"_s}};
    QTest::newRow("TfrmResult lblRankList") << u"TfrmResult"_s << u"lblRankList"_s << u"Ranking"_s << LanguageTexts{
            {u"Dutch"_s, u"Plaats"_s},
            {u"French"_s, u"Classement"_s},
            {u"German"_s, u"Rangliste"_s},
            {u"Spanish"_s, u"Ranking"_s},
            {u"Italian"_s, u"Classifica"_s},
            {u"Croatian"_s, u"Poredak"_s},
            {u"Turkish"_s, u"Sıralama"_s},
            {u"Danish"_s, u"Placering"_s},
            {u"Swedish"_s, u"Placering"_s},
            {u"Russian"_s, u"Ранжир"_s},
            {u"Polish"_s, u"Lista rankingowa"_s},
            {u"Norwegian"_s, u"Plassering"_s},
            {u"Hungarian"_s, u"Eredmények"_s},
            {u"Ukrainian"_s, u"Ранжир"_s},
            {u"Farsi"_s, u"رتبه بندی"_s},
            {u"Czech"_s, u"Místo"_s}};
    QTest::newRow("TfrmJudges lblJudgePanel") << u"TfrmJudges"_s << u"lblJudgePanel"_s << u"Judging Panel"_s << LanguageTexts{
            {u"Dutch"_s, u"Jury panel"_s},
            {u"French"_s, u"Jurys"_s},
            {u"Spanish"_s, u"Jurado"_s},
            {u"Italian"_s, u"Pannelli Giudici"_s},
            {u"Croatian"_s, u"Popis sudaca"_s},
            {u"Turkish"_s, u"Jüri Paneli"_s},
            {u"Danish"_s, u"Dommer panel"_s},
            {u"Swedish"_s, u"Domar Panel"_s},
            {u"Russian"_s, u"Судейская панель"_s},
            {u"Polish"_s, u"Sędziowie"_s},
            {u"Chinese"_s, u"裁判"_s},
            {u"Norwegian"_s, u"Dommer panel"_s},
            {u"Ukrainian"_s, u"Суддівська панель"_s},
            {u"Farsi"_s, u"پنل داوری"_s},
            {u"Czech"_s, u"Panel Rozhodčích"_s}};
}

void tst_BuiltInTranslations::onAirTexts()
{
    QFETCH(QString, component);
    QFETCH(QString, item);
    QFETCH(QString, english);
    QFETCH(LanguageTexts, texts);
    const TranslationRow *row = m_tables.find(component, item);
    QVERIFY(row);
    QCOMPARE(row->kind, TextKind::OnAir);
    QCOMPARE(row->texts.at(0), english);
    QStringList expected(LanguageList::Count, QString());
    expected[0] = english;
    for (const auto &[language, text] : texts) {
        const int number = numberOf(language);
        QVERIFY2(number > 1, qPrintable(language));
        expected[number - 1] = text;
    }
    for (int number = 2; number <= LanguageList::Count; ++number) {
        const QString language = LanguageList::info(number).tableName;
        QVERIFY2(row->texts.at(number - 1) == expected.at(number - 1),
                 qPrintable(u"%1: \"%2\" instead of \"%3\""_s.arg(language, row->texts.at(number - 1), expected.at(number - 1))));
        const QString shown = expected.at(number - 1).isEmpty() ? english : expected.at(number - 1);
        QCOMPARE(m_tables.text(component, item, number), shown);
    }
}

void tst_BuiltInTranslations::ourTexts_data()
{
    QTest::addColumn<QString>("component");
    QTest::addColumn<QString>("item");
    for (const TranslationRow &row : m_tables.rows()) {
        if (row.kind == TextKind::Ours)
            QTest::newRow(qPrintable(row.component + u' ' + row.item)) << row.component << row.item;
    }
}

void tst_BuiltInTranslations::ourTexts()
{
    QFETCH(QString, component);
    QFETCH(QString, item);
    const TranslationRow *row = m_tables.find(component, item);
    QVERIFY(row);
    const qsizetype accelerators = row->texts.at(0).count(u'&');
    for (int number = 1; number <= LanguageList::Count; ++number) {
        const QString &text = row->texts.at(number - 1);
        const QString language = LanguageList::info(number).tableName;
        QVERIFY2(!text.isEmpty(), qPrintable(language + u" has no text"_s));
        QVERIFY2(text == text.trimmed(), qPrintable(language + u" has blanks around its text"_s));
        QVERIFY2(text.count(u'&') == accelerators,
                 qPrintable(u"%1 \"%2\" marks another number of accelerators than English"_s.arg(language, text)));
        // Each place the program fills in is there once, in whatever order.
        QVERIFY2(placeholders(text) == placeholders(row->texts.at(0)),
                 qPrintable(u"%1 \"%2\" has other places to fill in than English"_s.arg(language, text)));
    }
    // Persian spelling, not the Arabic letters yeh and kaf.
    const QString &farsi = row->texts.at(LanguageList::Farsi - 1);
    QVERIFY2(!farsi.contains(QChar(0x064A)) && !farsi.contains(QChar(0x0643)), qPrintable(farsi));
}

void tst_BuiltInTranslations::togglesStayEnglish_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("english");
    QTest::newRow("cbStart") << u"cbStart"_s << u"TW Start List"_s;
    QTest::newRow("cbRank") << u"cbRank"_s << u"TW Rank List"_s;
    QTest::newRow("cbJudges") << u"cbJudges"_s << u"TW Judge Panel"_s;
}

void tst_BuiltInTranslations::togglesStayEnglish()
{
    QFETCH(QString, item);
    QFETCH(QString, english);
    const TranslationRow *row = m_tables.find(u"TfrmMain"_s, item);
    QVERIFY(row);
    QCOMPARE(row->kind, TextKind::EnglishOnly);
    for (int number = 1; number <= LanguageList::Count; ++number)
        QCOMPARE(m_tables.text(u"TfrmMain"_s, item, number), english);
}

QTEST_GUILESS_MAIN(tst_BuiltInTranslations)
#include "tst_builtintranslations.moc"
