#pragma once

#include "update/DisplayDispatch.h"
#include "update/PageState.h"
#include "update/UpdateState.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <Qt>

class FeedStatus;
class RelayStatus;
class LanguageDispatcher;
class OnAirModel;
class ScoreStore;
struct OperatorSettings;

// The state the overlay pages show; of it they change only what is on air, through its model.
class PageContext
{
public:
    virtual const ScoreStore &store() const = 0;
    virtual LanguageDispatcher &languages() = 0;
    virtual Qt::LayoutDirection readingOrder() const = 0;
    // The colours and the list switches.
    virtual const OperatorSettings &Settings() const = 0;
    virtual const UpdateState &Update() const = 0;
    virtual const PageState &Page() const = 0;
    virtual const QStringList &PenaltyTexts() const = 0;
    virtual QChar LocalDecimalSeparator() const = 0;
    // The code page an update file without a byte-order mark is read in.
    virtual int ansiCodePage() const = 0;
    virtual DisplayDispatch::Range listRange() const = 0;
    // What the feed from the hosts did last.
    virtual const FeedStatus &feed() const = 0;
    // The relay to a broker, when there is one.
    virtual const RelayStatus &relay() const = 0;
    // The data folder, ending in a slash: the operator's templates are in its Pages folder.
    virtual const QString &DataDir() const = 0;
    // The archive's day files, ending in a slash.
    virtual QString ArchiveDir() const = 0;
    // What each broadcast graphic puts on air; the control routes change it.
    virtual OnAirModel &onAir() = 0;

protected:
    ~PageContext() = default;
};
