#pragma once

#include "update/DisplayDispatch.h"

#include <QChar>
#include <QStringList>

class LanguageDispatcher;
class ScoreStore;
class SettingsFile;
struct OperatorSettings;

// What the overlay windows read, and the one operation they call.
class OverlayContext
{
public:
    // Where each window keeps its position; null when start-up did not get that far.
    virtual SettingsFile *settingsFile() const = 0;
    // The colours.
    virtual const OperatorSettings &Settings() const = 0;
    virtual const ScoreStore &store() const = 0;
    virtual LanguageDispatcher &languages() = 0;
    // The penalty banner texts in the active language, indexed by the record's Penalty.
    virtual const QStringList &PenaltyTexts() const = 0;
    virtual QChar LocalDecimalSeparator() const = 0;
    // The rows the start and rank lists show now.
    virtual DisplayDispatch::Range listRange() const = 0;
    // Back to the first page, as a list shown anew starts there.
    virtual void TopOfList() = 0;

protected:
    ~OverlayContext() = default;
};
