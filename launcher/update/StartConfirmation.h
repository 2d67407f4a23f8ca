#pragma once

#include "window/WindowClosingListener.h"

#include <QString>
#include <QStringList>

#include <optional>

class UpdateTrial;
class UpdaterStartHold;

// A launcher of a version on trial confirms its start once its window shows a page: the first
// main-frame load that ends while the window is shown, of any page but the launcher's loader page and
// its crash page (a portal page, or the offline page when no server answers: the launcher works, the
// network does not; a renderer that keeps crashing proves nothing). Outside a trial nothing happens.
// Until then the updater's start is held: the updater that installed this version still runs and
// holds the updater's lock.
class StartConfirmation : public WindowClosingListener
{
public:
    enum class Window { Shown, NotShown };

    // provingNothing: the addresses of the launcher's pages that confirm nothing (the loader page, the
    // crash page). On a trial run the updater's start is held at once and released, on the main thread,
    // once the confirmation has been made.
    StartConfirmation(UpdateTrial &trial, QStringList provingNothing, UpdaterStartHold &updaterStart);

    // Every main-frame load end, as the engine reports it (empty: the browser had no main frame).
    void onPageLoadFinished(const std::optional<QString> &mainFrameUrl, Window window);
    // The window is closing at its user's (or the desktop's) request. Before any page has shown, the
    // trial is told so: the close says nothing of whether the version works.
    void onWindowClosing() override;

    // Whether the URL is the local page's, however the engine spells it.
    static bool isSameLocalPage(const QString &url, const QString &pageUrl);

private:
    UpdateTrial &m_trial;
    const QStringList m_provingNothing;
    UpdaterStartHold &m_updaterStart;
    bool m_awaited = false; // a trial run, with the confirmation still to come
    bool m_sent = false; // confirmed, or closed before a page: nothing more to say
};
