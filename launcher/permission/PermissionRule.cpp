/*
 * Decides from the host, the access and earlier answers, without asking anyone itself. decide()
 * returns AskUser when a trusted host has no stored answer; the caller then puts the question and
 * hands the result to remember(), after which decide() answers from m_answers.
 */
#include "permission/PermissionRule.h"

namespace {
QString answerKey(const QString &host, PermissionRule::Access access)
{
    // Lower case makes one host of differing spellings. Camera, microphone and the two together
    // have their own numbers (2, 3, 4), so an answer for one does not cover another.
    return host.toLower() + QLatin1Char('\n') + QString::number(int(access));
}
} // namespace

PermissionRule::PermissionRule(TrustCheck trusts) : m_trusts(std::move(trusts)) {}

PermissionRule::Decision PermissionRule::decide(const QString &host, Access access) const
{
    // Trust comes first, so a stored grant counts for nothing while the host is not trusted.
    // Without a check no host is trusted.
    if (host.isEmpty() || !m_trusts || !m_trusts(host))
        return Decision::Deny;
    switch (access) {
    case Access::Notifications:
    case Access::Clipboard:
        return Decision::Grant;
    case Access::Camera:
    case Access::Microphone:
    case Access::CameraAndMicrophone:
    case Access::ScreenSharing:
    case Access::Location: {
        const auto answer = m_answers.constFind(answerKey(host, access));
        if (answer == m_answers.cend())
            return Decision::AskUser;
        return *answer == Answer::Granted ? Decision::Grant : Decision::Deny;
    }
    case Access::Other:
        return Decision::Deny;
    }
    return Decision::Deny;
}

void PermissionRule::remember(const QString &host, Access access, Answer answer)
{
    // A repeated answer replaces the earlier one.
    if (!host.isEmpty())
        m_answers.insert(answerKey(host, access), answer);
}

bool PermissionRule::clipboardForPageOf(const QString &host) const
{
    return decide(host, Access::Clipboard) == Decision::Grant;
}

QString PermissionRule::name(Access access)
{
    switch (access) {
    case Access::Notifications: return QStringLiteral("notifications");
    case Access::Clipboard: return QStringLiteral("the clipboard");
    case Access::Camera: return QStringLiteral("the camera");
    case Access::Microphone: return QStringLiteral("the microphone");
    case Access::CameraAndMicrophone: return QStringLiteral("the camera and microphone");
    case Access::ScreenSharing: return QStringLiteral("screen sharing");
    case Access::Location: return QStringLiteral("the location");
    case Access::Other: return QStringLiteral("another feature");
    }
    return QString();
}
