/*
 * Keeps one state per lower-cased site and picks Answer, Ask or Refuse from it. Ask sets
 * prompting, so promptEnded must follow or the site stays refused.
 */
#include "signin/LoginPromptRule.h"

LoginPromptRule::LoginPromptRule(std::function<ProxyLogin(const QString &site)> givenLogin)
    : m_givenLogin(std::move(givenLogin))
{
}

LoginPromptRule::Decision LoginPromptRule::onRequest(const QString &site, const QString &requestUrl)
{
    SiteState &state = m_sites[site.toLower()];
    if (state.cancelled || state.prompting)
        return {Action::Refuse, {}};
    const ProxyLogin known = state.userAnswered ? state.userLogin
                                                : (m_givenLogin ? m_givenLogin(site) : ProxyLogin());
    // With a login known, URL A's first request gives Answer and its second gives Ask; a first
    // request for B in between gives Answer too.
    if (!known.isEmpty() && !state.answered.contains(requestUrl)) {
        state.answered.insert(requestUrl);
        return {Action::Answer, known};
    }
    state.prompting = true;
    return {Action::Ask, {}};
}

void LoginPromptRule::promptEnded(const QString &site, const QString &requestUrl, const ProxyLogin &answer)
{
    SiteState &state = m_sites[site.toLower()];
    state.prompting = false;
    if (answer.isEmpty()) {
        state.cancelled = true;
        return;
    }
    state.userAnswered = true;
    state.userLogin = answer;
    // A new login: only the request it answered has tried it.
    state.answered = {requestUrl};
}

void LoginPromptRule::forgetCancels()
{
    // Leaves prompting alone, so a prompt still open keeps its site refused until it ends.
    for (SiteState &state : m_sites)
        state.cancelled = false;
}
