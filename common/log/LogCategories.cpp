/*
 * Defines logging categories under the names that QT_LOGGING_RULES matches; without a level
 * argument, messages from debug up are enabled by default.
 */
#include "log/LogCategories.h"

Q_LOGGING_CATEGORY(logStartup, "zav.startup")
Q_LOGGING_CATEGORY(logSelection, "zav.selection")
Q_LOGGING_CATEGORY(logNavigation, "zav.navigation")
Q_LOGGING_CATEGORY(logPrint, "zav.print")
Q_LOGGING_CATEGORY(logView, "zav.view")
Q_LOGGING_CATEGORY(logPolicy, "zav.policy")
Q_LOGGING_CATEGORY(logUpdateCheck, "update.check")
Q_LOGGING_CATEGORY(logDownload, "update.download")
Q_LOGGING_CATEGORY(logInstall, "update.install")
