#pragma once

#include <QHash>
#include <QString>

#include <functional>

// What a page may use of the desk. The portal's own hosts (the navigation policy's trusted hosts) may
// show notifications and use the clipboard; the camera, the microphone, the screen and the location
// are the user's to give, asked once per host and thing for the run (a page that asks on every load
// would otherwise ask all day). Every other host gets nothing and the user is not bothered: a question
// from a site the user never chose to open is one to refuse, not to ask.
class PermissionRule
{
public:
    enum class Access {
        Notifications,
        Clipboard,
        Camera,
        Microphone,
        CameraAndMicrophone,
        ScreenSharing,
        Location,
        Other, // anything else a page may ask for (pointer lock, fonts, ...)
    };
    enum class Decision { Grant, Deny, AskUser };
    enum class Answer { Granted, Denied };

    using TrustCheck = std::function<bool(const QString &host)>;
    explicit PermissionRule(TrustCheck trusts);

    Decision decide(const QString &host, Access access) const;
    // The user's answer to AskUser: it holds for the rest of the run.
    void remember(const QString &host, Access access, Answer answer);

    // The page-wide clipboard switches (where the engine has no per-host clipboard permission): only a
    // trusted host's page gets them.
    bool clipboardForPageOf(const QString &host) const;

    // For the log.
    static QString name(Access access);

private:
    TrustCheck m_trusts;
    QHash<QString, Answer> m_answers; // "host\nAccess"
};
