#pragma once

// What the proxy login tells the window's rules: the updater takes a login from its environment at
// its start, so its start waits while the user is being asked. Main thread only.
class ProxyLoginEvents
{
public:
    enum class ProxyLoginAnswer { LoginGiven, Cancelled };

    virtual ~ProxyLoginEvents() = default;
    // The login dialog opens for the user.
    virtual void onProxyLoginAsked() = 0;
    // The user's answer to it.
    virtual void onProxyLoginAnswered(ProxyLoginAnswer answer) = 0;
};
