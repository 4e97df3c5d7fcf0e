// The pages draw the windows from layout.json: every control of it must sit
// where the window has it, aligned the same way, and every window's size,
// caption and translation table must agree.
#include "support/OverlayPagesFixture.h"

#include "overlays/BoundLabel.h"
#include "overlays/Individual.h"
#include "overlays/ListGrid.h"
#include "overlays/Synchro.h"
#include "web/OverlayLayout.h"

#include <QJsonArray>
#include <QLabel>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QRect rectOf(const QJsonValue &value)
{
    const QJsonArray rect = value.toArray();
    return {rect[0].toInt(), rect[1].toInt(), rect[2].toInt(), rect[3].toInt()};
}

QString alignmentName(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignRight)
        return u"right"_s;
    if (alignment & Qt::AlignHCenter)
        return u"center"_s;
    return u"left"_s;
}

} // namespace

class tst_OverlayLayout : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void controlsSitWhereTheWindowHasThem_data();
    void controlsSitWhereTheWindowHasThem();
    void everyPageNamesItsWindows();

private:
    std::unique_ptr<OverlayPagesFixture> m_f;
};

void tst_OverlayLayout::init()
{
    m_f = std::make_unique<OverlayPagesFixture>();
    QVERIFY(m_f->dm().startedUp());
}

void tst_OverlayLayout::cleanup()
{
    m_f.reset();
}

void tst_OverlayLayout::controlsSitWhereTheWindowHasThem_data()
{
    QTest::addColumn<QString>("key");
    for (const QString &key : {u"dive-individual"_s, u"dive-synchro"_s, u"start"_s, u"rank"_s, u"judges"_s})
        QTest::newRow(qPrintable(key)) << key;
}

void tst_OverlayLayout::controlsSitWhereTheWindowHasThem()
{
    QFETCH(QString, key);
    const QJsonObject design = OverlayLayout::windows().value(key).toObject();
    QVERIFY(!design.isEmpty());

    TfrmIndividual individual(m_f->dm());
    TfrmSynchro synchro(m_f->dm());
    // Rows in every grid, so their columns are laid out.
    m_f->dm().setShowJudgePanel(true);
    m_f->import(OverlayPagesFixture::listRecord(7, 3, 1));
    m_f->import(OverlayPagesFixture::listRecord(1, 3, 1));
    const std::pair<QString, OverlayWindow *> windows[] = {
        {u"dive-individual"_s, &individual}, {u"dive-synchro"_s, &synchro}, {u"start"_s, &m_f->startList()},
        {u"rank"_s, &m_f->rankList()},       {u"judges"_s, &m_f->judgePanel()}};
    OverlayWindow *window = nullptr;
    for (const auto &[name, candidate] : windows)
        if (name == key)
            window = candidate;
    QVERIFY(window);

    QCOMPARE(design.value(u"caption").toString(), window->design().caption);
    QCOMPARE(design.value(u"table").toString(), window->design().table);
    const QJsonArray client = design.value(u"client").toArray();
    QCOMPARE(QSize(client[0].toInt(), client[1].toInt()), window->design().clientSize);

    QStringList named;
    for (const QJsonValue &value : design.value(u"controls").toArray()) {
        const QJsonObject control = value.toObject();
        const QString name = control.value(u"name").toString();
        const QString kind = control.value(u"kind").toString();
        const QRect rect = rectOf(control.value(u"rect"));
        named << name;
        QWidget *widget = window->findChild<QWidget *>(name);
        QVERIFY2(widget, qPrintable(name));
        if (kind == u"grid") {
            auto *grid = qobject_cast<ListGrid *>(widget);
            QVERIFY2(grid, qPrintable(name));
            QCOMPARE(grid->geometry(), rect);
            const QJsonArray columns = control.value(u"columns").toArray();
            QCOMPARE(grid->model()->columnCount(), columns.size());
            for (int column = 0; column < columns.size(); ++column)
                QCOMPARE(grid->columnWidth(column), columns[column].toObject().value(u"width").toInt());
            continue;
        }
        auto *label = qobject_cast<QLabel *>(widget);
        QVERIFY2(label, qPrintable(name));
        QCOMPARE(alignmentName(label->alignment()), control.value(u"align").toString());
        if (kind == u"caption") {
            // Sized to its text: only the kept edge, the top and the height are designed.
            const int kept = control.value(u"align").toString() == u"right" ? label->x() + label->width() : label->x();
            QCOMPARE(kept, control.value(u"align").toString() == u"right" ? rect.right() + 1 : rect.left());
            QCOMPARE(label->y(), rect.y());
            QCOMPARE(label->height(), rect.height());
        } else {
            QCOMPARE(label->geometry(), rect);
        }
        if (kind == u"bound")
            QCOMPARE(QString(ScoreTables::column(static_cast<BoundLabel *>(label)->field()).name),
                     control.value(u"field").toString());
    }
    // Nothing the window draws is missing from the page.
    const auto labels = window->findChildren<QLabel *>();
    for (const QLabel *label : labels)
        QVERIFY2(named.contains(label->objectName()), qPrintable(key + u": "_s + label->objectName()));
}

void tst_OverlayLayout::everyPageNamesItsWindows()
{
    const QJsonObject windows = OverlayLayout::windows();
    const QJsonArray pages = OverlayLayout::document().value(u"pages").toArray();
    QStringList paths;
    for (const QJsonValue &page : pages) {
        paths << page.toObject().value(u"path").toString();
        for (const QJsonValue &window : page.toObject().value(u"windows").toArray())
            QVERIFY2(windows.contains(window.toString()), qPrintable(window.toString()));
    }
    QCOMPARE(paths, QStringList({u"/dive"_s, u"/start"_s, u"/rank"_s, u"/judges"_s, u"/broadcast/dive"_s,
                                 u"/broadcast/rank"_s, u"/broadcast/start"_s, u"/broadcast/judges"_s,
                                 u"/broadcast/leaderboard"_s, u"/broadcast/history"_s}));
}

QTEST_MAIN(tst_OverlayLayout)
#include "tst_overlaylayout.moc"
