#pragma once

#include "net/HttpClient.h"

// How the updater asks the update server, for the manifest and the package alike: no redirect is
// followed (the address is the manifest's or ours, never a third party's), only a 2xx answer counts,
// and a stalled server ends the request instead of keeping a hidden updater alive.
HttpClientOptions updaterClientOptions();
