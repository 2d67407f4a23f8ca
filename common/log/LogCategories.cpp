#include "log/LogCategories.h"

Q_LOGGING_CATEGORY(logStartup, "zav.startup")
Q_LOGGING_CATEGORY(logSelection, "zav.selection")
Q_LOGGING_CATEGORY(logNavigation, "zav.navigation")
Q_LOGGING_CATEGORY(logPrint, "zav.print")
Q_LOGGING_CATEGORY(logPolicy, "zav.policy")
Q_LOGGING_CATEGORY(logSignIn, "zav.signin")
Q_LOGGING_CATEGORY(logCertificate, "zav.certificate")
Q_LOGGING_CATEGORY(logPermission, "zav.permission")
Q_LOGGING_CATEGORY(logFileDownload, "zav.downloads")
Q_LOGGING_CATEGORY(logUpdateCheck, "update.check")
Q_LOGGING_CATEGORY(logDownload, "update.download")
Q_LOGGING_CATEGORY(logInstall, "update.install")
