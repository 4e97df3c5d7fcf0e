#pragma once

#include "core/OperatorSettings.h"

#include <QString>
#include <Qt>

#include <cstdint>

class FeedStatus;
class LanguageDispatcher;
class OnAirModel;
class RelayStatus;
class SettingsFile;

// What the operator's windows read, and the operations their controls call.
class ConsoleContext
{
public:
    virtual const OperatorSettings &Settings() const = 0;
    virtual void setColour(OverlayColour which, std::int32_t windowsColour) = 0;
    virtual void setShowStartList(bool on) = 0;
    virtual void setShowRankList(bool on) = 0;
    virtual void setShowJudgePanel(bool on) = 0;
    virtual void setLanguageNumber(std::int32_t number) = 0;

    virtual LanguageDispatcher &languages() = 0;
    // What each broadcast graphic puts on air; the On-air window changes it.
    virtual OnAirModel &onAir() = 0;
    // Where the On-air window keeps its place; null when start-up did not get that far.
    virtual SettingsFile *settingsFile() const = 0;
    virtual Qt::LayoutDirection readingOrder() const = 0;
    virtual const QString &VersionText() const = 0;
    // The program's folder, where the help pages are; ends in a slash.
    virtual const QString &ExeDir() const = 0;

    // First Page and Page Down.
    virtual void TopOfList() = 0;
    virtual void NextPageOfList() = 0;

    // What the feed from the hosts did last, for the status strip.
    virtual const FeedStatus &feed() const = 0;
    // The relay to a broker, when there is one.
    virtual const RelayStatus &relay() const = 0;

protected:
    ~ConsoleContext() = default;
};
