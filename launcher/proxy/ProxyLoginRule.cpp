/*
 * Decides by proxy host, in lower case, whether a login request is answered, refused or put to the
 * user. onRequest marks the host as prompting when it returns Ask, and promptEnded must follow to
 * record a login or a cancel.
 */
#include "proxy/ProxyLoginRule.h"

ProxyLoginRule::ProxyLoginRule(std::function<ProxyLogin(const QString &proxyHost)> loginInVariables)
    : m_loginInVariables(std::move(loginInVariables))
{
}

ProxyLoginRule::Decision ProxyLoginRule::onRequest(const QString &proxyHost, const QString &requestUrl)
{
    HostState &state = m_hosts[proxyHost.toLower()];
    if (state.cancelled || state.prompting)
        return {Action::Refuse, {}};
    const ProxyLogin known = state.userAnswered ? state.userLogin
                                                : (m_loginInVariables ? m_loginInVariables(proxyHost) : ProxyLogin());
    if (!known.isEmpty() && !state.answered.contains(requestUrl)) {
        state.answered.insert(requestUrl);
        return {Action::Answer, known};
    }
    state.prompting = true;
    return {Action::Ask, {}};
}

void ProxyLoginRule::promptEnded(const QString &proxyHost, const QString &requestUrl, const ProxyLogin &answer)
{
    HostState &state = m_hosts[proxyHost.toLower()];
    state.prompting = false;
    if (answer.isEmpty()) {
        state.cancelled = true;
        return;
    }
    // From here the user's login replaces the one from m_loginInVariables for the host's later
    // requests, whatever their URL.
    state.userAnswered = true;
    state.userLogin = answer;
    // A new login: only the request it answered has tried it.
    state.answered = {requestUrl};
}
