/*
 * Finds the running launcher's window by its caption and activates it, polling the desktop until a
 * window turns up or the time is spent. Both endings return 0, so the caller cannot tell them
 * apart.
 */
#include "startup/RunningLauncher.h"

#include "LauncherTexts.h"
#include "desktop/X11Desktop.h"

#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

namespace {
constexpr int searchMs = 5000;
constexpr int searchIntervalMs = 100;
} // namespace

int RunningLauncher::bringToFront()
{
    std::fprintf(stderr, "zav: a launcher already runs from this folder; its window is brought to the front\n");
    X11Desktop desktop;
    // Every caption the main window carries: the version and connect captions share the prefix.
    const QString captions[] = {Rendezvous::launcherTitlePrefix, LauncherTexts::initializingCaption,
                                LauncherTexts::noConnectionCaption};
    QElapsedTimer searched;
    searched.start();
    for (;;) {
        for (const QString &caption : captions) {
            if (const Desktop::WindowId window = desktop.findWindowByTitle(caption)) {
                desktop.activate(window);
                return 0;
            }
        }
        // Checked after a full pass, so each caption is tried at least once; with 100 ms pauses,
        // about 50 passes fit in 5000 ms.
        if (searched.elapsed() >= searchMs)
            return 0;
        QThread::msleep(searchIntervalMs);
    }
}
