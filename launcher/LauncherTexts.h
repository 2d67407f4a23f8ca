#pragma once

#include "Rendezvous.h"

#include <QString>

// Texts the launcher shows or requests in more than one place.
namespace LauncherTexts {
// The window's caption until the selection starts.
inline const QString initializingCaption = QStringLiteral("Initializing browser. Please wait...");
// The caption while the portal servers are probed.
inline const QString connectCaption = Rendezvous::launcherTitlePrefix + QStringLiteral(" :: Connect");
// The caption when the run-type document is unusable, and while the offline page shows; it lacks the
// text the updater searches for.
inline const QString noConnectionCaption = QStringLiteral("Невозможно соединиться с сервером!");
// The caption after each finished load: "ZAV Launcher 1.0".
inline QString versionCaption(int versionMajor, int versionMinor)
{
    return QStringLiteral("%1 %2.%3").arg(Rendezvous::launcherTitlePrefix).arg(versionMajor).arg(versionMinor);
}
// The viewer login page, below the chosen portal base.
inline const QString viewerLoginPath = QStringLiteral("/viewer2/login_v/index.php");
} // namespace LauncherTexts
