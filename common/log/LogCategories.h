#pragma once

#include <QLoggingCategory>

// One category per area, so QT_LOGGING_RULES can quiet or widen each ("zav.selection.info=false").
// Decisions go out at info, failures at warning.
Q_DECLARE_LOGGING_CATEGORY(logStartup)     // zav.startup: start-up, recovery, settings
Q_DECLARE_LOGGING_CATEGORY(logSelection)   // zav.selection: the portal probes and the chosen base
Q_DECLARE_LOGGING_CATEGORY(logNavigation)  // zav.navigation: which sites open in the window, failed loads
Q_DECLARE_LOGGING_CATEGORY(logPrint)       // zav.print: document hand-offs
Q_DECLARE_LOGGING_CATEGORY(logView)        // zav.view: the page's zoom and find in the page
Q_DECLARE_LOGGING_CATEGORY(logPolicy)      // zav.policy: the administrator's policy file
Q_DECLARE_LOGGING_CATEGORY(logProxy)       // zav.proxy: where requests find their proxy, the PAC file
Q_DECLARE_LOGGING_CATEGORY(logSignIn)      // zav.signin: servers asking for a login, single sign-on hosts
Q_DECLARE_LOGGING_CATEGORY(logCertificate) // zav.certificate: client certificates servers ask for
Q_DECLARE_LOGGING_CATEGORY(logPermission)  // zav.permission: what pages may use (camera, notifications, ...)
Q_DECLARE_LOGGING_CATEGORY(logFileDownload) // zav.downloads: files the window's pages save, where and under which name
Q_DECLARE_LOGGING_CATEGORY(logUpdateCheck) // update.check: the manifest and the versions compared
Q_DECLARE_LOGGING_CATEGORY(logDownload)    // update.download: the package, its signature and its version
Q_DECLARE_LOGGING_CATEGORY(logInstall)     // update.install: the quit request, the install script, the relaunch, the trial
Q_DECLARE_LOGGING_CATEGORY(logReport)      // update.report: failed updates told to the administrator's report address
