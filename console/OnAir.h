#pragma once

#include "update/OnAirModel.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <array>

class ConsoleContext;
class Mirroring;
class MonitorSizing;
class QFrame;
class QLabel;
class QPushButton;
class TranslationComponent;

// The operator's On-air window: a row per broadcast graphic with its tally,
// its mode and the buttons that take, clear, release (auto) or hold it, and
// page the lists; "Clear all" below. The keys act while the window has the
// keyboard: 1 to 6 choose a row, T C A H N F act on it, Shift+C clears all.
// It only calls the on-air model's operations and follows its changes. Its
// place is kept in the settings' own section; the first time it opens
// beside the main window.
class TfrmOnAir : public QWidget
{
    Q_OBJECT
public:
    static inline const QString Section = QStringLiteral("OnAir");
    // What the model logs as the origin of every action from here.
    static inline const QString Source = QStringLiteral("console");
    using Graphic = OnAirModel::Graphic;
    using Action = OnAirModel::Action;

    // `owner`: the main window, which it stays in front of and opens beside.
    TfrmOnAir(ConsoleContext &dm, QWidget *owner);
    // Writes its place.
    ~TfrmOnAir() override;

    // The row the action keys act on.
    Graphic chosen() const { return m_chosen; }
    void choose(Graphic graphic);
    // A button's or a key's action on `graphic` (choosing its row), or on
    // the chosen row; nothing for a paging action of a graphic without pages.
    void act(Graphic graphic, Action action);
    void act(Action action) { act(m_chosen, action); }
    void clearAll();

    bool isMirrored() const;

    // The tally's colours: on air, and off air.
    static const QColor &onAirColour();
    static const QColor &offAirColour();

private:
    struct Row
    {
        QLabel *key = nullptr;
        QLabel *name = nullptr;
        QLabel *tally = nullptr;
        QLabel *mode = nullptr;
        QLabel *page = nullptr;
        // Indexed by Action; null where the action does not apply.
        std::array<QPushButton *, OnAirModel::Actions.size()> buttons{};
    };

    // A key of the legend and what it does, both in the active language.
    struct LegendEntry
    {
        QLabel *key = nullptr;
        QString keyText; // printed on the key; else the table's `keyItem`
        QString keyItem;
        QLabel *meaning = nullptr;
        QString meaningItem;
    };

    void FormCreate();
    void FormDestroy();
    void FormAfterMonitorDpiChanged();
    void buildRows();
    void buildLegend();
    void addKeys();
    void bindTexts();
    void placeAtCreation();
    void refresh(Graphic graphic);
    void refreshAll();
    void SiLangRTOnAirLanguageChanging(int language);

    Row &row(Graphic graphic) { return m_rows[static_cast<int>(graphic)]; }

    ConsoleContext &m_dm;
    OnAirModel &m_model;
    MonitorSizing *m_sizing = nullptr;
    Mirroring *m_mirroring = nullptr;
    TranslationComponent *m_translations = nullptr;
    std::array<Row, OnAirModel::GraphicCount> m_rows;
    QList<LegendEntry> m_legend;
    QFrame *m_chosenFrame = nullptr;
    QPushButton *m_clearAll = nullptr;
    Graphic m_chosen = Graphic::Dive;
};
