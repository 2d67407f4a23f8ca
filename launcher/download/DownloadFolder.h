#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

// Where downloaded files go: the folder the administrator's policy names ([browser] download_folder),
// else the desktop's download folder (XDG_DOWNLOAD_DIR in user-dirs.dirs), else ~/Downloads.
class DownloadFolder
{
public:
    enum class Source { Policy, UserDirs, Fallback };
    struct Choice
    {
        QString path; // absolute and clean, without a trailing "/"
        Source source = Source::Fallback;
        // Why a value was passed over, for the log; empty when none was.
        QString note;
    };

    // policyValue: "/abs/path", "$HOME/..." or "~/..."; userDirs: the text of user-dirs.dirs.
    static Choice choose(const std::optional<QString> &policyValue, const QString &home, const QByteArray &userDirs);

    // The choice for this user: the policy's value, $HOME and ${XDG_CONFIG_HOME:-~/.config}/user-dirs.dirs.
    static Choice forUser(const std::optional<QString> &policyValue,
                          const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

    // XDG_DOWNLOAD_DIR's value as the shell would read it from user-dirs.dirs, $HOME not yet replaced;
    // nothing when the file does not set it.
    static std::optional<QString> userDirsValue(const QByteArray &userDirs);
};
