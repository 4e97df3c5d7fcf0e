#include "core/LogCategories.h"

Q_LOGGING_CATEGORY(lcLink, "quorvane.link", QtInfoMsg)
Q_LOGGING_CATEGORY(lcImport, "quorvane.import", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStore, "quorvane.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWeb, "quorvane.web", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUi, "quorvane.ui", QtInfoMsg)
Q_LOGGING_CATEGORY(lcOnAir, "quorvane.onair", QtInfoMsg)
Q_LOGGING_CATEGORY(lcArchive, "quorvane.archive", QtInfoMsg)
