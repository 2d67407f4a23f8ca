#pragma once

#include <QString>

// What the launcher and the updater must agree on: the titles by which each finds the other's window,
// the private message that asks a program to quit, the settings file and its version entries.
namespace Rendezvous {
// The updater's window title, searched for by the launcher.
inline const QString updaterWindowTitle = QStringLiteral("ZAV Updator");
// The start of every launcher window title ("ZAV Launcher 1.0", "ZAV Launcher :: Connect"), searched
// for by the updater.
inline const QString launcherTitlePrefix = QStringLiteral("ZAV Launcher");
// The X11 atom of the quit request; the message carries no data and gets no answer.
inline constexpr const char *quitRequestAtom = "_ZAV_QUIT_REQUEST";
// Both programs' names, used for titles of message boxes and as the user agent of the portal probes.
inline const QString launcherApplicationName = QStringLiteral("Kelmora Launcher");
inline const QString updaterApplicationName = QStringLiteral("update");

// One run of each program per program folder: the lock files each holds while it runs (see
// FolderLock). Never part of an update package: a replaced lock file would let a second run in.
inline const QString launcherLockFileName = QStringLiteral(".zav.lock");
inline const QString updaterLockFileName = QStringLiteral(".update.lock");

// What an install (the updater's install steps, started through the install script unzip.sh) leaves
// for the programs: the backup folder of an install not yet
// settled, its mark while the new version is on trial (one line: "<deadline, seconds since the epoch>
// <version>"), and the version a trial rolled back, which the updater does not offer again. The
// launcher of a version on trial adds the mark "closed-early" when its user closes the window before
// any page has shown: the rollback then counts the version as failed only the second time.
inline const QString installScriptName = QStringLiteral("unzip.sh");
inline const QString installBackupFolderName = QStringLiteral(".update-backup");
inline const QString installTrialMarkName = QStringLiteral(".update-backup/trial");
inline const QString installClosedEarlyMarkName = QStringLiteral(".update-backup/closed-early");
inline const QString failedVersionFileName = QStringLiteral(".update-failed");

inline const QString settingsFileName = QStringLiteral("settings.ini");
inline const QString versionSection = QStringLiteral("program");
inline const QString versionMajorKey = QStringLiteral("version_major");
inline const QString versionMinorKey = QStringLiteral("version_minor");
} // namespace Rendezvous
