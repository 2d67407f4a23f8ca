#pragma once

#include <QString>

#include <functional>
#include <optional>

class UpdateTrial;

// A launcher of a version on trial confirms its start once its window shows a page: the first
// main-frame load that ends while the window is shown, of any page but the launcher's own loader
// page (a portal page, or the offline page when no server answers: the launcher works, the network
// does not). Outside a trial nothing happens.
class StartConfirmation
{
public:
    enum class Window { Shown, NotShown };

    // loaderPageUrl: LauncherController::loaderPageUrl(). settled: runs once, on the main thread, when
    // the confirmation has been made; never outside a trial.
    StartConfirmation(UpdateTrial &trial, QString loaderPageUrl, std::function<void()> settled);

    // Asked once, at start: whether this run is a trial run and the confirmation still to come.
    bool awaited() const { return m_awaited; }

    // Every main-frame load end, as the engine reports it (empty: the browser had no main frame).
    void onPageLoadFinished(const std::optional<QString> &mainFrameUrl, Window window);
    // The window is closing at its user's (or the desktop's) request. Before any page has shown, the
    // trial is told so: the close says nothing of whether the version works.
    void onWindowClosing();

    // Whether the URL is the loader page's, however the engine spells it.
    static bool isLoaderPage(const QString &url, const QString &loaderPageUrl);

private:
    UpdateTrial &m_trial;
    const QString m_loaderPageUrl;
    std::function<void()> m_settled;
    bool m_awaited = false;
    bool m_sent = false; // confirmed, or closed before a page: nothing more to say
};
