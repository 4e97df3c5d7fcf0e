#pragma once

#include <QLoggingCategory>

// One category per layer, so a log answers which step dropped an update.
// Debug output is off unless the operator switches it on.
Q_DECLARE_LOGGING_CATEGORY(lcLink)
Q_DECLARE_LOGGING_CATEGORY(lcImport)
Q_DECLARE_LOGGING_CATEGORY(lcStore)
Q_DECLARE_LOGGING_CATEGORY(lcWeb)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
Q_DECLARE_LOGGING_CATEGORY(lcOnAir)
Q_DECLARE_LOGGING_CATEGORY(lcArchive)
