#pragma once

#include "signin/LoginPromptRule.h"

// The proxy's logins are decided by proxy host, with the login the proxy variables carry for a host
// as the one the launcher was given. A cancel stands for the run: nothing forgets it.
using ProxyLoginRule = LoginPromptRule;
