#include "UpdaterClientOptions.h"

HttpClientOptions updaterClientOptions()
{
    HttpClientOptions options;
    options.redirects = HttpClientOptions::Redirects::Refuse;
    options.statusCheck = HttpClientOptions::StatusCheck::Require2xx;
    // A stalled update server must not keep a hidden updater alive for ever.
    options.connectTimeoutMs = 60000;
    options.idleTimeoutMs = 60000;
    // Larger pieces from libcurl: fewer hand-overs to the thread that writes and hashes the package.
    options.receiveBufferBytes = 512 * 1024;
    return options;
}
