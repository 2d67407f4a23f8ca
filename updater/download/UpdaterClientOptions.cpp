#include "download/UpdaterClientOptions.h"

HttpClientOptions updaterClientOptions()
{
    HttpClientOptions options;
    options.redirects = HttpClientOptions::Redirects::Refuse;
    options.statusCheck = HttpClientOptions::StatusCheck::Require2xx;
    // A stalled update server must not keep a hidden updater alive for ever.
    options.connectTimeoutMs = 60000;
    options.idleTimeoutMs = 60000;
    // Larger reads: some 2 receive and 2 poll calls per MiB of the package, where curl -o makes 10 of each.
    options.receiveBufferBytes = 512 * 1024;
    return options;
}
