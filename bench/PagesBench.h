#pragma once

// What the benchmarks of the pages in headless Chromium start with: the
// program in this process serving its pages on a free port, and a browser.
#include "bench/BenchSupport.h"
#include "core/QuorvaneProgram.h"
#include "tools/browser/HeadlessChromium.h"
#include "web/OverlayServer.h"

#include <QTemporaryDir>

#include <memory>

namespace BenchSupport {

struct ProgramAndBrowser
{
    QTemporaryDir data;
    QuietDialogs dialogs;
    std::unique_ptr<QuorvaneProgram> program;
    HeadlessChromium browser;

    // Empty when both run, else why not; `networkProblem` is why the
    // benchmark has no network of its own, empty when it has one.
    QString start(const QString &networkProblem)
    {
        if (!networkProblem.isEmpty())
            return networkProblem;
        if (!HeadlessChromium::available())
            return QStringLiteral("chromium is not installed");
        program = std::make_unique<QuorvaneProgram>(seamsFor(data.path(), dialogs), 0);
        if (!program->startedUp() || !program->overlayServer() || !program->overlayServer()->isListening())
            return QStringLiteral("start-up failed");
        if (!browser.start())
            return browser.errorText();
        return {};
    }

    TDM &dm() { return program->dm(); }
    OverlayServer &server() { return *program->overlayServer(); }
};

} // namespace BenchSupport
