#pragma once

#include "support/OverlayFixture.h"
#include "support/RecordBuilder.h"

#include "core/DiveDM.h"
#include "overlays/Judges.h"
#include "overlays/OverlayDisplay.h"
#include "overlays/Result.h"
#include "overlays/Start.h"
#include "web/OverlayState.h"
#include "web/ScoreDisplayFanOut.h"
#include "web/StateDocument.h"

#include <QFile>
#include <QJsonDocument>
#include <QWidget>

#include <algorithm>
#include <memory>

// The overlay windows and the pages' state side by side, wired as the
// program wires them: the display step reaches the state, then the windows
// (or, to show that the order does not matter, the windows first).
class OverlayPagesFixture
{
public:
    enum class Order { WindowsFirst, StateFirst };

    explicit OverlayPagesFixture(Order order = Order::StateFirst)
    {
        TDM &dm = m_data.dm();
        m_owner = std::make_unique<QWidget>();
        m_rank = std::make_unique<TfrmResult>(dm, m_owner.get());
        m_rank->show();
        m_start = std::make_unique<TfrmStart>(dm, m_owner.get());
        m_start->show();
        m_judges = std::make_unique<TfrmJudges>(dm, m_owner.get());
        m_judges->show();
        m_display = std::make_unique<OverlayDisplay>(dm, m_owner.get(), *m_rank, *m_start, *m_judges);
        m_state = std::make_unique<OverlayState>(dm);
        QList<ScoreDisplay *> displays{m_display.get(), m_state.get()};
        if (order == Order::StateFirst)
            std::reverse(displays.begin(), displays.end());
        m_fanOut = std::make_unique<ScoreDisplayFanOut>(displays);
        dm.dispatch().setDisplay(m_fanOut.get());
    }

    ~OverlayPagesFixture()
    {
        m_data.dm().dispatch().setDisplay(nullptr);
        m_fanOut.reset();
        m_state.reset();
        m_display.reset();
        m_judges.reset();
        m_start.reset();
        m_rank.reset();
        m_owner.reset();
    }

    TDM &dm() { return m_data.dm(); }
    OverlayFixture &data() { return m_data; }
    OverlayDisplay &display() { return *m_display; }
    OverlayState &state() { return *m_state; }
    TfrmResult &rankList() { return *m_rank; }
    TfrmStart &startList() { return *m_start; }
    TfrmJudges &judgePanel() { return *m_judges; }

    // The real road of a record: UpdateFile written, imported, displayed.
    void import(const RecordBuilder &record) { importBytes(updateFile(record.utf8())); }
    void importLine(const QString &line) { importBytes(updateFile(line.toUtf8() + "\r\n")); }
    // UTF-8 as the hosts send it, with a byte-order mark.
    static QByteArray updateFile(const QByteArray &utf8) { return "\xEF\xBB\xBF" + utf8; }
    void importBytes(const QByteArray &bytes)
    {
        QFile file(dm().UpdateFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        dm().DoUpdate();
    }

    // A list record of `mode` with `entries` divers named "Diver NN", in
    // start order, the best score last; every entry of round `round`.
    static RecordBuilder listRecord(int mode, int entries, int round, const QString &title = QStringLiteral("Women 1m"))
    {
        RecordBuilder record;
        record.set(QStringLiteral("SBMode"), QString::number(mode)).set(QStringLiteral("EventTitle"), title);
        for (int i = 1; i <= entries; ++i) {
            record.entry(QString::number(entries + 1 - i), QStringLiteral("%1.50").arg(100 + i), QString::number(round),
                         QStringLiteral("Diver %1").arg(i, 2, 10, QLatin1Char('0')), QString::number(i),
                         QStringLiteral("C%1").arg(i));
        }
        return record;
    }

    // As the pages receive it.
    QJsonObject sent() { return QJsonDocument::fromJson(StateDocument::write(dm(), state())).object(); }

private:
    OverlayFixture m_data;
    std::unique_ptr<QWidget> m_owner;
    std::unique_ptr<TfrmResult> m_rank;
    std::unique_ptr<TfrmStart> m_start;
    std::unique_ptr<TfrmJudges> m_judges;
    std::unique_ptr<OverlayDisplay> m_display;
    std::unique_ptr<OverlayState> m_state;
    std::unique_ptr<ScoreDisplayFanOut> m_fanOut;
};
