#pragma once

#include <QString>

// The end of the page's renderer process while the browser runs (not its close). Each arrives as one
// queued call on the main thread.
class RendererEvents
{
public:
    // How the renderer ended, as the engine tells it.
    enum class Ending { Normal, Abnormal, Crashed, Killed };

    virtual ~RendererEvents() = default;
    // pageUrl: the main frame's address when it ended.
    virtual void onRendererEnded(Ending ending, int exitCode, const QString &pageUrl) = 0;
};
