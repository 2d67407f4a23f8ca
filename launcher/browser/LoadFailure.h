#pragma once

#include <QWebEngineLoadingInfo>

// Which failed loads mean that no server could be reached (refused, unreachable, name not resolved,
// timed out, no answer at all, a failed TLS handshake or certificate), as opposed to a server's error
// answer or a load the launcher or the user stopped. The codes are the engine's network error codes.
class LoadFailure
{
public:
    static bool isNetworkFailure(QWebEngineLoadingInfo::ErrorDomain domain, int code);
    // A load that failed without any error: the engine ends it so when the page's renderer went away
    // while it loaded. Nothing was shown; the renderer's recovery decides what comes next.
    static bool isRendererGone(QWebEngineLoadingInfo::ErrorDomain domain, int code);
};
